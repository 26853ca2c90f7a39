#pragma once
// The screen, the clipboard and window placement, as the program sees them.
#include <string>
#include <vector>

namespace platform::ui {

class Form;

// Screen: size of the primary screen in twips, twips per pixel, installed fonts, the pointer
// shown over every window of the program.
class ScreenObject {
 public:
  int Width() const;
  int Height() const;
  int TwipsPerPixelX() const;
  int TwipsPerPixelY() const;
  // Installed font families as the desktop's font chooser names them: the family alone, without
  // the foundry Qt adds in brackets when two foundries offer it, each once, sorted without
  // regard to case (FontFamilyNames below).
  int FontCount() const;
  std::string Fonts(int index) const;
  std::vector<std::string> FontList() const;
  // The installed family the system draws a font name with (the name itself when installed,
  // else the substitute the font matching picks).
  std::string ResolvedFont(const std::string& name) const;
  // Whether at least `margin` twips across and down of the rectangle (twips, desktop
  // coordinates) lie on one of the screens, so the user can reach it.
  bool MeetsAnyScreen(int left, int top, int width, int height, int margin) const;
  // Program-wide pointer (vbDefault 0 puts every window's own back).
  int MousePointer() const { return mousePointer_; }
  void SetMousePointer(int pointer);
  Form* ActiveForm() const;

 private:
  int mousePointer_ = 0;
};
extern ScreenObject Screen;

// The family names of a list as Qt gives them ("Nimbus Sans [urw]", "Nimbus Sans [UKWN]"): each
// family once without its foundry, letter case ignored, sorted without regard to case.
std::vector<std::string> FontFamilyNames(const std::vector<std::string>& families);

class ClipboardObject {
 public:
  std::string GetText() const;
  void SetText(const std::string& text);
  void Clear();
  // vbCFText, vbCFFiles (DragDrop.h).
  bool GetFormat(int format) const;
};
extern ClipboardObject Clipboard;

// SetWindowPos for a form: insertAfter HWND_TOPMOST (-1) makes it stay on top, HWND_NOTOPMOST
// (-2) ends that; x, y, cx, cy are pixels; flags as the platform numbers them.
inline constexpr int HWND_TOP = 0;
inline constexpr int HWND_BOTTOM = 1;
inline constexpr int HWND_TOPMOST = -1;
inline constexpr int HWND_NOTOPMOST = -2;
inline constexpr int SWP_NOSIZE = 0x0001;
inline constexpr int SWP_NOMOVE = 0x0002;
inline constexpr int SWP_NOZORDER = 0x0004;
inline constexpr int SWP_NOACTIVATE = 0x0010;
inline constexpr int SWP_SHOWWINDOW = 0x0040;
inline constexpr int SWP_HIDEWINDOW = 0x0080;
bool SetWindowPos(Form& form, int insertAfter, int x, int y, int cx, int cy, int flags);

}  // namespace platform::ui
