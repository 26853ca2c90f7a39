#pragma once
// A window of the program. A window class derives from Form, declares its controls and menus
// as members (named as the window's design names them), assigns their events in its
// constructor and overrides the Form_... event methods it needs:
//
//   class frmPassword : public platform::ui::Form {
//    public:
//     frmPassword() { cmdOK.Click = [this] { cmdOK_Click(); }; cmdOK.SetDefault(true); }
//     platform::ui::TextBox txtPass{*this};
//     platform::ui::CommandButton cmdOK{*this, "&Okay"};
//    protected:
//     void Form_Load() override;
//     void Form_QueryUnload(int& cancel, int unloadMode) override;
//   };
//
// Life of a form: constructed (its controls exist with their design values) -> Initialize (once
// per object) -> Load (Form_Load; also on Show and on any accessor that loads it) -> shown and
// hidden any number of times -> Unload (Form_QueryUnload, then Form_Unload; either may cancel)
// -> loaded again on the next Load, or destroyed when the form was made by an accessor below.
//
// Two ways windows are reached:
//  - Single-instance windows: SingleInstance<frmOptions>() creates, initialises and loads the
//    window on first touch and returns the same object until it unloads; after that the next
//    touch makes a fresh one. IsSingleInstanceLoaded<frmOptions>() asks without loading.
//  - Per-use windows: NewForm<frmSend>() creates, initialises and loads a new window each time;
//    it is destroyed (later, from the event loop) when it unloads.
// A form object owned some other way (a member, a test's local) is hidden on unload and can be
// loaded again; its controls keep their values.
//
// Show(vbModal) hands the form to the prompter in force (platform/dialogs): the real prompter
// runs RunModalLoop(), a nested event loop (timers and sockets go on) that ends when the form
// is hidden or unloaded; tests answer modal forms through their scripted prompter.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "platform/ui/Control.h"
#include "platform/ui/Layout.h"

class QMainWindow;
class QMargins;
class QMenuBar;
class QEventLoop;
class QKeyEvent;
class QPixmap;
class QKeySequence;

namespace platform::ui {

class Menu;
class CommandButton;
class FormWindow;

// Why a form is being unloaded (the unloadMode of Form_QueryUnload).
enum QueryUnloadConstants : int {
  vbFormControlMenu = 0,  // the user's close box
  vbFormCode = 1,         // Unload in code
  vbAppWindows = 2,       // the session ends
  vbAppTaskManager = 3,   // the task manager (a terminate request) closes the program
};
enum FormShowConstants : int { vbModeless = 0, vbModal = 1 };
enum WindowStateConstants : int { vbNormal = 0, vbMinimized = 1, vbMaximized = 2 };
enum FormBorderStyleConstants : int {
  vbBSNone = 0, vbFixedSingle = 1, vbSizable = 2, vbFixedDialog = 3, vbFixedToolWindow = 4, vbSizableToolWindow = 5,
};
// PopupMenu flags.
enum PopupMenuConstants : int { vbPopupMenuLeftButton = 0, vbPopupMenuRightButton = 2 };

class Form : public Container {
 public:
  Form();
  ~Form() override;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // The client area, where controls are placed (below the menu bar).
  QWidget* ContainerWidget() const override;
  QMainWindow* Window() const;
  static Form* FromWidget(const QWidget* widget);

  std::string Name;
  std::string Tag;

  // Life.
  void Initialize();  // runs Form_Initialize once per object
  void Load();        // Initialize, then Form_Load unless loaded
  bool IsLoaded() const { return loaded_; }
  // Whether the form is still being built: true until it is first initialised. The captions
  // set meanwhile are its controls' design captions.
  bool Designing() const { return designing_; }
  void Show(int modal = vbModeless);
  // Shows the form owned by another: it stays above its owner.
  void Show(int modal, Form& owner);
  void Hide();
  bool Visible() const;
  void SetVisible(bool visible);
  // QueryUnload and Unload, then hides (and, for forms made by the accessors, destroys) the
  // form. Returns false when a handler cancelled. Unloading a form that is being unloaded
  // already does nothing and returns true.
  bool Unload(int unloadMode = vbFormCode);
  // Unload statement inside a window's code: Unload(*this), Unload(otherForm).
  static bool Unload(Form& form) { return form.Unload(vbFormCode); }
  // Ends the form without its close steps (no QueryUnload, no Unload), as the program's end
  // does: hidden, no longer loaded, and destroyed when an accessor made it.
  void Discard();
  // The modal loop: shows the form application-modal and returns when it is hidden or unloaded.
  void RunModalLoop();
  bool IsModal() const { return modalLoop_ != nullptr; }

  std::string Caption() const;
  void SetCaption(const std::string& caption);

  // Geometry in twips: Left and Top of the window; Width and Height of the whole window as the
  // platform counts them: the inside (menu bar and client area) plus a frame of the border
  // style's size (8 pixels of borders across, 30 pixels of borders and title bar down for a
  // sizable window; nothing for a borderless one), so layouts written for the platform's
  // outer sizes fit. What was set reads back exactly. While the window is minimised or
  // maximised, setting them changes the normal bounds, which the window takes on restore.
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int twips);
  void SetTop(int twips);
  void SetWidth(int twips);
  void SetHeight(int twips);
  void Move(int left, int top, int width, int height);
  // Size of the client area below the menu bar, in twips.
  int ScaleWidth() const;
  int ScaleHeight() const;
  // The bounds the window has in the normal state (kept while minimised or maximised).
  int NormalLeft() const;
  int NormalTop() const;
  int NormalWidth() const;
  int NormalHeight() const;

  int WindowState() const;
  void SetWindowState(int state);

  int MousePointer() const { return mousePointer_; }
  void SetMousePointer(int pointer);

  bool Enabled() const;
  void SetEnabled(bool enabled);
  long BackColor() const;
  void SetBackColor(long colour);
  long ForeColor() const;
  void SetForeColor(long colour);
  std::string FontName() const;
  void SetFontName(const std::string& name);
  double FontSize() const;
  void SetFontSize(double points);
  bool FontBold() const;
  void SetFontBold(bool on);
  bool FontItalic() const;
  void SetFontItalic(bool on);
  bool FontUnderline() const;
  void SetFontUnderline(bool on);

  // Makes the window the active one.
  void SetFocus();
  // The control that has (or, while the window is inactive, last had) the focus.
  Control* ActiveControl() const;

  // Window styles.
  bool AlwaysOnTop() const { return onTop_; }
  void SetAlwaysOnTop(bool on);
  int BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(int style);
  bool ShowInTaskbar() const { return showInTaskbar_; }
  void SetShowInTaskbar(bool show);
  bool ControlBox() const { return controlBox_; }
  void SetControlBox(bool on);
  bool MinButton() const { return minButton_; }
  void SetMinButton(bool on);
  bool MaxButton() const { return maxButton_; }
  void SetMaxButton(bool on);
  void CenterOnScreen();
  void CenterOn(const Form& other);
  // The work area (twips) of the window's screen: the screen less its panels.
  int WorkAreaWidth() const;
  int WorkAreaHeight() const;

  // The form sees key presses before its controls (Form_KeyDown, Form_KeyPress, Form_KeyUp).
  bool KeyPreview() const { return keyPreview_; }
  void SetKeyPreview(bool on) { keyPreview_ = on; }

  // Shows a menu's items as a popup at the mouse position, or at x, y (twips in the client
  // area); also for a menu whose title is hidden or disabled. Returns after the chosen item's
  // Click has run.
  void PopupMenu(Menu& menu, int flags = 0);
  void PopupMenu(Menu& menu, int flags, float x, float y);

  QMenuBar* MenuBar();
  // The titles of the menu bar, in order (GetSubMenu(GetMenu(form), i) is MenuTitles()[i]).
  std::vector<Menu*> MenuTitles() const;
  // Whether an enabled item of the form's menus has this shortcut.
  bool HasMenuShortcut(const QKeySequence& keys) const;
  void AddMenuTitle(Menu* title);
  void RemoveMenuTitle(Menu* title);

  // The window's icon (a picture's pixmap).
  void SetIcon(const QPixmap& icon);

  // The buttons Enter and Esc press (CommandButton::SetDefault / SetCancel set them).
  void SetDefaultButton(CommandButton* button);
  void SetCancelButton(CommandButton* button);
  CommandButton* DefaultButton() const { return defaultButton_; }
  CommandButton* CancelButton() const { return cancelButton_; }

  // Gives the controls of a window that has been shown room for fonts changed since (and a list
  // box for an entry wider than it), once, from the event loop: many changes in a row make one
  // pass. Captions set at run time never ask for it. After a font change the window is laid out
  // again from its design, as it would be opened in that font: what the layout moved or sized
  // for the old font goes back first (what the program set itself since stays).
  void RefitSoon(bool fontChanged = false);
  // Test hook: where a control was (pixels in its container) before the window's first layout;
  // an empty rectangle when the window has not been laid out or the control came later.
  QRect DesignPlace(const QWidget* widget) const;
  // Test hook: how many layout passes the window has run.
  int LayoutPasses() const { return layoutPasses_; }

  // Used by the accessors: destroy the object when it unloads.
  void SetDeleteOnUnload(bool on) { deleteOnUnload_ = on; }
  // Called after the form has unloaded (accessors forget their instance here).
  void AddUnloadListener(std::function<void()> listener) { unloadListeners_.push_back(std::move(listener)); }

  // Used by the controls' key handling.
  void PreviewKeyDown(int& keyCode, int shift) { Form_KeyDown(keyCode, shift); }
  void PreviewKeyUp(int& keyCode, int shift) { Form_KeyUp(keyCode, shift); }
  void PreviewKeyPress(int& keyAscii) { Form_KeyPress(keyAscii); }
  bool PressDefaultButton();
  bool PressCancelButton();

  // Every loaded form, in the order they were loaded.
  static std::vector<Form*> LoadedForms();
  // The form that is the program's active window (nullptr when none).
  static Form* ActiveForm();
  // Raises QueryUnload with `unloadMode` on every loaded form; true when one cancelled.
  static bool QueryUnloadAll(int unloadMode);
  // Discards every loaded form and destroys at once those the accessors made, so that nothing
  // of one test's windows reaches the next.
  static void DiscardAll();

 protected:
  virtual void Form_Initialize() {}
  virtual void Form_Load() {}
  virtual void Form_Activate() {}
  virtual void Form_Deactivate() {}
  virtual void Form_GotFocus() {}
  virtual void Form_LostFocus() {}
  virtual void Form_Resize() {}
  // The least size (twips) the window needs, when it opens, for the controls its Resize handler
  // sizes from the window's size; 0 for none. It is given that size, within the work area,
  // whatever size it had.
  virtual void Form_Room(int& width, int& height) {}
  // Once, when the window first opens, after it got its size and was brought onto the work
  // area, before it appears: the window may move itself (away from another window of its kind);
  // it is then brought onto the work area again.
  virtual void Form_Placing() {}
  virtual void Form_QueryUnload(int& cancel, int unloadMode) {}
  virtual void Form_Unload(int& cancel) {}
  virtual void Form_KeyDown(int& keyCode, int shift) {}
  virtual void Form_KeyUp(int& keyCode, int shift) {}
  virtual void Form_KeyPress(int& keyAscii) {}
  virtual void Form_Click() {}
  virtual void Form_DblClick() {}
  virtual void Form_MouseDown(int button, int shift, float x, float y) {}
  virtual void Form_MouseMove(int button, int shift, float x, float y) {}
  virtual void Form_MouseUp(int button, int shift, float x, float y) {}
  // Moves the window onto the work area of its screen, its frame counted, when it lies partly
  // off it, keeping its size where that fits.
  void BringOntoWorkArea();

 private:
  friend class FormWindow;
  friend class FormEventFilter;
  struct Bounds {
    int left = 0, top = 0, width = 0, height = 0;
    QPoint pos;
    QSize size;
    bool valid = false;
  };
  Bounds LiveBounds() const;
  int FrameWidthPixels() const;
  void LayOut() const;
  int FrameHeightPixels() const;
  void ApplyBounds(const Bounds& b);
  void SetBounds(const Bounds& b);
  void ShowWindow();
  void RaiseResize(bool force);
  void FitLayout(detail::Growth across, detail::Growth down);
  // The layout a window gets when it opens: its Resize handler, room for every caption, and the
  // window grown for what its controls and its handler need.
  void LayOutAsOpened();
  void NoteDesignPlaces();
  void NoteLaidPlaces();
  void RestoreDesignPlaces();
  void WindowActivated();
  void WindowStateChanged();
  void ApplyWindowFlags();
  void PopupAt(Menu& menu, const QPoint& globalPixels);
  void ScheduleDelete();
  // The window frame's widths (pixels) around the client area: the platform's where it told
  // them (this window's or another shown one's), else the estimate by border style.
  QMargins FrameMargins() const;

  FormWindow* window_ = nullptr;
  QWidget* client_ = nullptr;
  QObject* filter_ = nullptr;
  mutable Bounds bounds_;
  unsigned boundsGeneration_ = 0;
  Bounds normal_;
  bool normalPending_ = false;
  bool initialized_ = false;
  bool loaded_ = false;
  bool unloading_ = false;
  bool shownSinceLoad_ = false;
  bool designing_ = true;
  bool deleteOnUnload_ = false;
  bool deleteScheduled_ = false;
  bool keyPreview_ = false;
  bool refitPosted_ = false;
  bool refitFromDesign_ = false;
  // The caption as the program set it; a shown window's title follows it at most every few
  // dozen milliseconds, so a caption changed per message costs no round trip to the display.
  QString caption_;
  bool captionSet_ = false;
  bool titlePosted_ = false;
  qint64 titleShownAt_ = -1;
  int layoutPasses_ = 0;
  bool onTop_ = false;
  bool showInTaskbar_ = true;
  bool controlBox_ = true;
  bool minButton_ = true;
  bool maxButton_ = true;
  int borderStyle_ = vbSizable;
  int mousePointer_ = 0;
  int pendingState_ = vbNormal;
  long foreColor_ = -1;
  long backColor_ = -1;
  QSize lastResizeRaised_;
  unsigned resizesRaised_ = 0;
  QEventLoop* modalLoop_ = nullptr;
  CommandButton* defaultButton_ = nullptr;
  CommandButton* cancelButton_ = nullptr;
  std::vector<std::function<void()>> unloadListeners_;
  std::vector<Menu*> titles_;
  int designWidth_ = 0;
  int designHeight_ = 0;
  // Controls the form's Resize handler places itself.
  std::vector<detail::Placed> placedByResize_;
  // Each control's geometry (twips; a line's points) before the first layout, and as the last
  // layout left it.
  struct PlaceNote {
    QPointer<QWidget> widget;
    int design[4] = {0, 0, 0, 0};
    int laid[4] = {0, 0, 0, 0};
  };
  std::vector<PlaceNote> places_;
};

// Unload statement: Unload(frm).
inline bool Unload(Form& form) { return form.Unload(vbFormCode); }

namespace detail {
template <class T>
struct SingleInstanceSlot {
  static inline T* instance = nullptr;
};
}  // namespace detail

// The one instance of a single-instance window, created and loaded on first touch.
template <class T>
T& SingleInstance() {
  T*& slot = detail::SingleInstanceSlot<T>::instance;
  if (slot) return *slot;
  T* created = new T();
  slot = created;
  created->SetDeleteOnUnload(true);
  created->AddUnloadListener([] { detail::SingleInstanceSlot<T>::instance = nullptr; });
  created->Load();  // a Form_Load that unloads the window leaves it to be destroyed later
  return *created;
}

// Whether the single instance exists (is loaded), without loading it.
template <class T>
bool IsSingleInstanceLoaded() {
  return detail::SingleInstanceSlot<T>::instance != nullptr;
}

// A new per-use window, loaded; destroyed when it unloads.
template <class T, class... Args>
T& NewForm(Args&&... args) {
  T* form = new T(std::forward<Args>(args)...);
  form->SetDeleteOnUnload(true);
  form->Load();
  return *form;
}

namespace detail {
// A key event already handled by a control is not handled again by its form.
bool KeyAlreadyHandled(const QKeyEvent* event);
void MarkKeyHandled(const QKeyEvent* event);
}  // namespace detail

}  // namespace platform::ui
