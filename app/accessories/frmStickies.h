#pragma once
// A sticky note: a small borderless window with a title strip (drag to move, double click to
// rename, a close box whose right click toggles always on top), a rich-text body, and a format
// toolbar with a resize grip that shows when the pointer reaches the bottom edge. Notes can be
// saved to and opened from ".stk" files and printed. Every note is its own window; the last one
// closed leaves its place, size and always-on-top state for the next.
#include <string>

#include "platform/commctl/ImageList.h"
#include "platform/commctl/Toolbar.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/richtext/RichText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class frmStickies : public platform::ui::Form {
 public:
  frmStickies();

  platform::ui::Label lblTrap{*this};               // bottom strip that calls up the toolbar
  platform::richtext::RichTextBox txtStick{*this};  // the body
  platform::ui::Shape shpBorder{*this};
  platform::ui::Shape shpTop{*this};
  platform::ui::Label lblTitle{*this};
  platform::ui::TextBox txtTitle{*this};            // title editor, shown while editing
  platform::ui::Image Image1{*this};                // the close box
  platform::commctl::ImageList imlStick;
  platform::commctl::Toolbar tlbFormat{*this};
  platform::ui::PictureBox pctNW{*this};            // the resize grip, at the toolbar's right end
  platform::richtext::RichTextDocument PrintBox;
  platform::dialogs::CommonDialog Comm;

  bool OnTop = false;      // the note stays above other windows
  bool Dragging = false;   // the title is held down
  float DragX = 0, DragY = 0;
  bool Resizing = false;   // the grip is held down

  // The body's background, which is also the window's.
  long NoteColour() const { return txtStick.BackColor(); }
  void SetNoteColour(long colour);

  void LayOutControls();
  void ToggleOnTop();
  void SetToolbarShown(bool shown);
  void BeginTitleEdit();
  void EndTitleEdit();
  // Writes the note to a file; false (and the message shown) when it could not be written.
  bool SaveToFile(const std::string& path);
  // Reads a sticky file into the note; false when it is none ("Invalid sticky file" shown).
  bool OpenFromFile(const std::string& path);
  void SaveNote();
  void OpenNote();
  void PrintNote();
  // The header a printed note starts with.
  static std::string PrintHeader(const std::string& title, const std::string& when);

  void lblTitle_MouseDown(int button, int shift, float x, float y);
  void lblTitle_MouseMove(int button, int shift, float x, float y);
  void lblTitle_MouseUp(int button, int shift, float x, float y);
  void Image1_MouseUp(int button, int shift, float x, float y);
  void pctNW_MouseDown(int button, int shift, float x, float y);
  void pctNW_MouseMove(int button, int shift, float x, float y);
  void pctNW_MouseUp(int button, int shift, float x, float y);
  void txtStick_SelChange();
  void tlbFormat_ButtonClick(platform::commctl::ToolbarButton& button);

  static constexpr long kYellow = 8454143;
  static constexpr int kMinimumSize = 1500;

 protected:
  void Form_Load() override;
  void Form_Activate() override;
  void Form_Resize() override;
  void Form_Unload(int& cancel) override;

 private:
  void BuildToolbar();
};

// The New Sticky command: a new note titled "New Sticky", shown.
frmStickies& NewSticky();
