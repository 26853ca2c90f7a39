#pragma once
// Base of every control: a thin object over one Qt widget that speaks the platform's names and
// units. Properties read as P() and are set with SetP(value); events are public Event<...>
// members that the owning form assigns (cmdOK.Click = [this] { cmdOK_Click(); }).
//
// Controls live in a Container (a Form, a Frame, a PictureBox): a window class declares them as
// members, after the containers they sit in, and passes the container to the constructor:
//   Frame fraSending{*this};
//   TextBox txtSmtp{fraSending};
// Mouse positions are twips within the control; Button and Shift are the platform's masks
// (Keys.h: vbLeftButton 1, vbRightButton 2, vbMiddleButton 4; vbShiftMask 1, vbCtrlMask 2,
// vbAltMask 4). KeyDown/KeyUp get the platform's key code (Keys.h) by reference: setting it to
// 0 swallows the key. KeyPress gets the character code by reference: 0 swallows it, another
// value types that character instead.
#include <functional>
#include <string>

#include <QPointer>
#include <QWidget>

namespace platform::ui {

class Form;
class Control;
class DataObject;

template <class... Args>
using Event = std::function<void(Args...)>;

// Raise an event if a handler is assigned.
template <class... Params, class... Args>
void Raise(const Event<Params...>& event, Args&&... args) {
  if (event) event(std::forward<Args>(args)...);
}

// Something controls can be placed in: a form's client area, a frame, a picture box.
class Container {
 public:
  virtual ~Container() = default;
  // The widget child controls are created in.
  virtual QWidget* ContainerWidget() const = 0;
};

// Alignment of a control docked to an edge of its container (the Align property).
enum AlignConstants : int { vbAlignNone = 0, vbAlignTop = 1, vbAlignBottom = 2, vbAlignLeft = 3, vbAlignRight = 4 };

// OLE drop and drag modes.
enum OLEModes : int { vbOLEDropNone = 0, vbOLEDropManual = 1, vbOLEDragManual = 0, vbOLEDragAutomatic = 1 };
// Drop effects.
enum OLEDropEffects : int { vbDropEffectNone = 0, vbDropEffectCopy = 1, vbDropEffectMove = 2 };
// Classic drag modes (DragMode / DragDrop between controls of the program).
enum DragModes : int { vbManual = 0, vbAutomatic = 1 };

class Control {
 public:
  explicit Control(QWidget* widget = nullptr);
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  QWidget* Widget() const { return widget_; }
  // The form this control is on (nullptr while it is in no form's window).
  Form* ParentForm() const;
  // The control that owns `widget` or one of its ancestors (nullptr when none).
  static Control* FromWidget(const QWidget* widget);

  std::string Name;  // the control's name, as the form declares it
  int Index = -1;    // position in a control array, -1 when not in one
  std::string Tag;

  // Geometry in twips relative to the container. What was set reads back exactly as long as
  // the widget has not been moved or resized by other means since.
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetLeft(int twips);
  void SetTop(int twips);
  void SetWidth(int twips);
  void SetHeight(int twips);
  void Move(int left, int top, int width, int height);

  // Used by the layout: the widget is shown in `pixels` (the control cut at its container's
  // edge) while the geometry reads back as it was set.
  void ShowCut(const QRect& pixels);

  bool Enabled() const;
  virtual void SetEnabled(bool enabled);
  // The control's own flag (true for a control on a hidden form unless hidden itself).
  bool Visible() const;
  virtual void SetVisible(bool visible);
  std::string ToolTipText() const;
  void SetToolTipText(const std::string& text);

  long ForeColor() const;
  virtual void SetForeColor(long colour);
  long BackColor() const;
  virtual void SetBackColor(long colour);

  std::string FontName() const;
  virtual void SetFontName(const std::string& name);
  double FontSize() const;
  virtual void SetFontSize(double points);
  bool FontBold() const;
  virtual void SetFontBold(bool on);
  bool FontItalic() const;
  virtual void SetFontItalic(bool on);
  bool FontUnderline() const;
  virtual void SetFontUnderline(bool on);

  void SetFocus();
  bool HasFocus() const;

  // Pointer shown over the control (Keys.h: vbDefault 0, vbArrow 1, vbHourglass 11, ...).
  int MousePointer() const { return mousePointer_; }
  void SetMousePointer(int pointer);

  // Docking to an edge of the container: the control then keeps the container's full width
  // (top, bottom) or height (left, right) as the container is resized.
  int Align() const { return align_; }
  void SetAlign(int align);

  // Brings the control in front of (0) or behind (1) its siblings.
  void ZOrder(int position = 0);

  // Drag and drop of data (text, file lists) with other controls and the desktop.
  int OLEDropMode() const { return oleDropMode_; }
  void SetOLEDropMode(int mode);
  int OLEDragMode() const { return oleDragMode_; }
  void SetOLEDragMode(int mode);
  // Starts a drag from this control now: raises OLEStartDrag to fill the data.
  void OLEDrag();
  // Classic drag of the control itself onto another control of the program (DragDrop there).
  int DragMode() const { return dragMode_; }
  void SetDragMode(int mode);
  void Drag();

  Event<> Click;
  Event<> DblClick;
  Event<int /*button*/, int /*shift*/, float /*x*/, float /*y*/> MouseDown;
  Event<int, int, float, float> MouseMove;
  Event<int, int, float, float> MouseUp;
  Event<int& /*keyCode*/, int /*shift*/> KeyDown;
  Event<int& /*keyCode*/, int /*shift*/> KeyUp;
  Event<int& /*keyAscii*/> KeyPress;
  Event<> GotFocus;
  Event<> LostFocus;
  // Data dropped on the control (OLEDropMode manual); `effect` may be changed by the handler.
  Event<DataObject& /*data*/, int& /*effect*/, int /*button*/, int /*shift*/, float /*x*/, float /*y*/> OLEDragDrop;
  // A drag from this control starts: the handler fills or changes `data`.
  Event<DataObject& /*data*/, int& /*allowedEffects*/> OLEStartDrag;
  // Another control of the program was dragged (DragMode) and dropped on this one.
  Event<Control& /*source*/, float /*x*/, float /*y*/> DragDrop;

  // Copies the design-time properties a control array gives a newly loaded element.
  virtual void CopyDesignFrom(const Control& other);

  // The caption the control was given while its form was being built, as its widget shows it.
  // The layout gives the control room for this one; a caption set later is shown within the
  // control's size.
  const QString& DesignCaption() const { return designCaption_; }

 protected:
  // A control created inside a container; the widget must be a child of the container's widget.
  Control(Container& container, QWidget* widget);
  // Controls whose widget is made after the base is constructed install it here.
  void SetWidget(QWidget* widget);
  // Replaces the widget by another one (a style that needs another Qt widget), keeping
  // geometry, visibility, enabled state, tool tip, font and colours. The old widget is deleted.
  void ReplaceWidget(QWidget* widget);
  // Graphical controls (labels, images, shapes, lines) lie beneath every windowed control of
  // their container, in the order they were made; the constructors of those controls call this.
  void StackAsGraphic();
  // Child widgets that receive the control's mouse and key events themselves (the viewport of
  // a list, the edit of a combo box).
  void WatchChild(QWidget* child);
  // Controls with a caption call this whenever it is set, with the text their widget is given.
  void NoteCaption(const QString& widgetText);

  // Whether a release of the left button over the control raises Click (false for controls
  // whose Click comes from their own widget: buttons, lists, ...).
  virtual bool ClickOnMouseUp() const { return true; }
  // Whether the control takes the Enter key itself (then the form's default button does not).
  virtual bool WantsReturn() const { return false; }
  // Enter on the focused control: true when the control acted on it (a button presses itself).
  virtual bool PressOnReturn() { return false; }
  // The data an automatic drag offers before OLEStartDrag changes it.
  virtual void FillDragData(DataObject& data) const;

 private:
  friend class ControlEventFilter;
  void SetWidgetFont(const QFont& font);
  struct TwipsGeometry {
    int left = 0, top = 0, width = 0, height = 0;
    QRect pixels;  // the widget geometry these twips were set for
    bool valid = false;
  };
  TwipsGeometry CurrentGeometry() const;
  void ApplyGeometry(const TwipsGeometry& g, int parts);  // parts: the detail::kSet... that were set
  void InstallFilter(QWidget* w);
  void ApplyAlign();

  QPointer<QWidget> widget_;
  mutable TwipsGeometry geometry_;
  QString designCaption_;
  long foreColor_ = -1;
  long backColor_ = -1;
  int mousePointer_ = 0;
  int align_ = 0;
  int oleDropMode_ = 0;
  int oleDragMode_ = 0;
  int dragMode_ = 0;
  QObject* filter_ = nullptr;
};

}  // namespace platform::ui
