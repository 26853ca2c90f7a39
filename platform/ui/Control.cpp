/*
 * Gives a Qt widget the properties, units and events of the platform's controls. A control
 * registers itself in a live set, marks its widget with a pointer back to itself and puts an event
 * filter on it. Qt events pass through that filter, which raises the control's events and decides
 * whether the widget still sees the original. Keys go to the form's preview first, then to the
 * control, then to the default and cancel buttons. Sizes and positions are kept in twips beside
 * the pixel rectangle they produced, so rounding does not show when they are read back.
 */
#include "platform/ui/Control.h"

#include <unordered_set>

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>

#include "platform/text/Text.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/Form.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Units.h"

namespace platform::ui {
namespace {

// SetWidget stores the control's address under this property, and FromWidget finds the way back
// from a widget through it.
const char* kControlProperty = "orvaneControl";

// Raw control addresses travel in widget properties and in drag data, where they can outlive the
// control. They are looked up here before being dereferenced. The function-local static exists
// from the first call on, so even a control built during static initialisation can register.
std::unordered_set<Control*>& LiveControls() {
  static std::unordered_set<Control*> live;
  return live;
}

float TwipsX(int px) { return float(px) * float(TwipsPerPixelX()); }
float TwipsY(int px) { return float(px) * float(TwipsPerPixelY()); }

// The last key event a control handled: a key a child control ignored travels on to its
// parents, which must not handle it a second time.
struct KeyMark {
  const QKeyEvent* event = nullptr;
  int type = 0;
  int key = 0;
  QString text;
};
// One mark shared by the filters of all controls, since the same event object may pass through
// several of them on its way up the parents.
KeyMark g_keyMark;

}  // namespace

namespace detail {
bool KeyAlreadyHandled(const QKeyEvent* e) {
  // The address alone does not identify an event, because a later one may occupy the same memory.
  // Type, key and text must match as well.
  return e == g_keyMark.event && int(e->type()) == g_keyMark.type && e->key() == g_keyMark.key &&
         e->text() == g_keyMark.text;
}
void MarkKeyHandled(const QKeyEvent* e) { g_keyMark = {e, int(e->type()), e->key(), e->text()}; }
}  // namespace detail

// Turns the Qt events of a control's widgets into the control's events.
class ControlEventFilter : public QObject {
 public:
  explicit ControlEventFilter(Control* control) : QObject(nullptr), control_(control) {}
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointF ToControl(QObject* watched, const QPointF& pos) const;
  bool Key(QObject* watched, QKeyEvent* e);
 public:
  // The widgets this filter is installed on. InstallFilter uses the list to avoid repeats, and Key
  // uses it to tell whether the focus widget reports its own keys.
  QList<QObject*> watched_;
 private:
  // Not owned: the control deletes this filter in its destructor, so the pointer is valid for as
  // long as the filter exists.
  Control* control_;
  QPoint pressPos_;
  // Set by a press and cleared by the release or by the start of a drag, so one press starts at
  // most one automatic drag.
  bool pressed_ = false;
  // Qt sends press, release, double click, release. This flag marks the second release, which must
  // not raise another Click.
  bool afterDoubleClick_ = false;
  // True while Key sends its substitute character, so that event goes straight to the widget
  // without raising KeyPress again.
  bool resending_ = false;
};

QPointF ControlEventFilter::ToControl(QObject* watched, const QPointF& pos) const {
  auto* w = qobject_cast<QWidget*>(watched);
  QWidget* main = control_->Widget();
  // A position from an inner widget is shifted into the main widget's coordinates. In a viewport
  // placed at (2, 2), the point (5, 5) becomes (7, 7). Widgets outside the main one, such as a
  // watched parent, keep their own coordinates, since mapTo needs an ancestor.
  if (w && main && w != main && main->isAncestorOf(w)) return QPointF(w->mapTo(main, pos.toPoint()));
  return pos;
}

bool ControlEventFilter::Key(QObject* watched, QKeyEvent* e) {
  if (resending_) return false;
  // Keys go to the focus widget; a parent control sees them only when a child ignored them.
  QWidget* focus = QApplication::focusWidget();
  Control* focused = focus ? Control::FromWidget(focus) : nullptr;
  if (focused && focused != control_) return false;
  // Lets exactly one watched widget report a key. Normally that is the focus widget; the main
  // widget stands in when focus is on an inner widget the filter does not watch. Without this, a
  // key ignored by a viewport and passed up to the main widget would raise KeyDown twice.
  if (focused && watched != focus && !(watched == control_->Widget() && !watched_.contains(focus))) return false;
  // With focus in no control, the key climbs through the parents, and the first control to see it
  // marks it so that the outer ones skip it.
  if (!focused && detail::KeyAlreadyHandled(e)) return false;
  detail::MarkKeyHandled(e);
  Form* form = control_->ParentForm();
  int shift = ShiftFromQtModifiers(int(e->modifiers()));
  bool press = e->type() == QEvent::KeyPress;
  int code = KeyCodeFromQtKey(e->key());
  // A key without a platform code skips KeyDown and KeyUp but can still produce KeyPress below.
  // When the form's preview sets the code to 0, the control's own event is not raised, and a 0
  // from either place swallows the key.
  if (code != 0) {
    if (press) {
      if (form && form->KeyPreview()) form->PreviewKeyDown(code, shift);
      if (code != 0) Raise(control_->KeyDown, code, shift);
    } else {
      if (form && form->KeyPreview()) form->PreviewKeyUp(code, shift);
      if (code != 0) Raise(control_->KeyUp, code, shift);
    }
    if (code == 0) return true;
  }
  if (!press) return false;
  QString text = e->text();
  bool controlChar = text.size() == 1 && text[0].unicode() < 32;
  // Text typed with Ctrl or Alt is no KeyPress unless it is a control character. Ctrl+A arriving
  // as character 1 raises KeyPress with 1, while Alt+F arriving as "f" raises none and is left to
  // menus and the widget.
  if (!text.isEmpty() && (controlChar || !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))) {
    // Decoding to UCS-4 makes a surrogate pair one character. Only the first character of the text
    // is offered to the handlers.
    char32_t ch = text.isEmpty() ? 0 : text.toUcs4().value(0);
    int ascii = int(ch);
    int original = ascii;
    if (ascii != 0) {
      if (form && form->KeyPreview()) form->PreviewKeyPress(ascii);
      if (ascii != 0) Raise(control_->KeyPress, ascii);
      if (ascii == 0) return true;
      if (ascii != original) {
        // Type the character the handler chose instead.
        QString replacement = QString::fromUcs4(reinterpret_cast<const char32_t*>(&ascii), 1);
        // If a handler turns 97 (a) into 65 (A), a new key event carrying the text "A" goes to the
        // widget and the original is consumed. Its key is 0, so the widget has only the text to
        // act on.
        QKeyEvent other(QEvent::KeyPress, 0, e->modifiers(), replacement);
        resending_ = true;
        QCoreApplication::sendEvent(control_->Widget(), &other);
        resending_ = false;
        return true;
      }
    }
  }
  // Reached only when KeyPress did not swallow or replace the character, so a handler that sets 13
  // to 0 also stops the default button. For Enter, a control that wants the key keeps it;
  // otherwise the control may press itself, and only then is the form's default button tried. If
  // nothing acts, the key goes on to the widget.
  if (form && e->modifiers() == Qt::NoModifier) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !control_->WantsReturn()) {
      if (control_->PressOnReturn()) return true;
      if (form->PressDefaultButton()) return true;
    }
    if (e->key() == Qt::Key_Escape) {
      if (form->PressCancelButton()) return true;
    }
  }
  return false;
}

bool ControlEventFilter::eventFilter(QObject* watched, QEvent* event) {
  Control* c = control_;
  QWidget* main = c->Widget();
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      // A mouse event a child control ignored travels on to its container: not the container's.
      QPointF p = ToControl(watched, static_cast<QMouseEvent*>(event)->position());
      // The innermost child under the pointer decides. FromWidget climbs from it, so a plain inner
      // widget such as a viewport still counts as this control, while a control placed inside a
      // frame does not count as the frame.
      QWidget* hit = main ? main->childAt(p.toPoint()) : nullptr;
      if (hit && Control::FromWidget(hit) != c) return false;
      break;
    }
    default:
      break;
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      QPointF p = ToControl(watched, e->position());
      pressed_ = true;
      pressPos_ = p.toPoint();
      Raise(c->MouseDown, ButtonFromQtButtons(int(e->button())), ShiftFromQtModifiers(int(e->modifiers())),
            TwipsX(p.toPoint().x()), TwipsY(p.toPoint().y()));
      // In automatic drag mode the left press itself starts the drag, after MouseDown. The press
      // is consumed, so the widget never begins a click or a selection, and clearing pressed_
      // keeps a later move from starting a data drag too.
      if (c->dragMode_ == vbAutomatic && e->button() == Qt::LeftButton) {
        pressed_ = false;
        c->Drag();
        return true;
      }
      return false;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      QPointF p = ToControl(watched, e->position());
      // A move reports the buttons being held, whereas press and release report the single button
      // that changed.
      Raise(c->MouseMove, ButtonFromQtButtons(int(e->buttons())), ShiftFromQtModifiers(int(e->modifiers())),
            TwipsX(p.toPoint().x()), TwipsY(p.toPoint().y()));
      // The pointer must travel the desktop's drag distance first, so a slightly shaky click stays
      // a click. With a distance of 10, a move of 6 across and 4 down starts the drag, and 5
      // across and 4 down does not.
      if (pressed_ && c->oleDragMode_ == vbOLEDragAutomatic && (e->buttons() & Qt::LeftButton) &&
          (p.toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
        pressed_ = false;
        c->OLEDrag();
        return true;
      }
      return false;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(event);
      QPointF p = ToControl(watched, e->position());
      pressed_ = false;
      // A MouseUp handler may destroy the control, and its destructor deletes this filter too. The
      // guarded pointer lives on the stack, so it can be tested afterwards without touching any
      // member.
      QPointer<QWidget> alive = main;
      Raise(c->MouseUp, ButtonFromQtButtons(int(e->button())), ShiftFromQtModifiers(int(e->modifiers())),
            TwipsX(p.toPoint().x()), TwipsY(p.toPoint().y()));
      if (!alive) return true;
      bool second = afterDoubleClick_;
      afterDoubleClick_ = false;
      // Click follows MouseUp, for the left button only, and only if the release is still inside
      // the control. Dragging off before letting go therefore cancels it.
      if (!second && e->button() == Qt::LeftButton && c->ClickOnMouseUp() && main &&
          main->rect().contains(p.toPoint()))
        Raise(c->Click);
      return false;
    }
    case QEvent::MouseButtonDblClick: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() == Qt::LeftButton) {
        afterDoubleClick_ = true;
        Raise(c->DblClick);
      }
      return false;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      return Key(watched, static_cast<QKeyEvent*>(event));
    case QEvent::ShortcutOverride: {
      // The form's menu shortcuts come before a text box's own Ctrl and Alt keys (Ctrl+A is the
      // menu's, not select-all); plain editing keys such as Delete stay with the box.
      auto* e = static_cast<QKeyEvent*>(event);
      bool function = e->key() >= Qt::Key_F1 && e->key() <= Qt::Key_F35;
      if (!function && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) return false;
      Form* form = c->ParentForm();
      if (form && form->HasMenuShortcut(QKeySequence(e->keyCombination()))) {
        // An override left unaccepted makes Qt deliver the key as a shortcut. Returning true keeps
        // the widget from accepting it first and taking the key for itself.
        e->ignore();
        return true;
      }
      return false;
    }
    case QEvent::FocusIn:
      // Opening a popup such as a context menu moves the focus only for a while, so neither that
      // loss nor the return counts as a focus change.
      if (watched == main && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) Raise(c->GotFocus);
      return false;
    case QEvent::FocusOut:
      if (watched == main && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) Raise(c->LostFocus);
      return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // Drops happen only where the program asked for them (a drop mode, or a DragDrop
      // handler for drags of its own controls); the widgets' own drop handling never runs.
      auto* e = static_cast<QDragMoveEvent*>(event);
      const QMimeData* mime = e->mimeData();
      bool control = mime && mime->hasFormat(kControlDragMime);
      // The two kinds of drag are judged separately: one of the program's own controls needs a
      // DragDrop handler here, and other data needs the manual drop mode.
      if ((control && c->DragDrop) || (!control && c->oleDropMode_ == vbOLEDropManual)) e->acceptProposedAction();
      else e->ignore();
      return true;
    }
    case QEvent::Drop: {
      auto* e = static_cast<QDropEvent*>(event);
      const QMimeData* mime = e->mimeData();
      if (!mime) return false;
      QPointF p = ToControl(watched, e->position());
      if (mime->hasFormat(kControlDragMime)) {
        bool ok = false;
        auto id = mime->data(kControlDragMime).toULongLong(&ok);
        auto* source = reinterpret_cast<Control*>(static_cast<quintptr>(id));
        // The drag data holds the source's address as a decimal number, written by Drag. The
        // source may have been destroyed since the drag began, so it is checked against the live
        // set before it is used.
        if (ok && LiveControls().count(source) && c->DragDrop) {
          e->acceptProposedAction();
          Raise(c->DragDrop, *source, TwipsX(p.toPoint().x()), TwipsY(p.toPoint().y()));
        }
        return true;
      }
      if (c->oleDropMode_ != vbOLEDropManual) {
        e->ignore();
        return true;
      }
      DataObject data = DataObject::FromMimeData(*mime);
      // The effect starts from the action the drag proposes. The handler receives it by reference,
      // and what it leaves there chooses between move and copy for the source.
      int effect = (e->proposedAction() == Qt::MoveAction) ? vbDropEffectMove : vbDropEffectCopy;
      Raise(c->OLEDragDrop, data, effect, ButtonFromQtButtons(int(e->buttons())),
            ShiftFromQtModifiers(int(e->modifiers())), TwipsX(p.toPoint().x()), TwipsY(p.toPoint().y()));
      e->setDropAction(effect == vbDropEffectMove ? Qt::MoveAction : Qt::CopyAction);
      e->accept();
      return true;
    }
    case QEvent::Resize:
      // SetAlign puts this filter on the parent as well, so a resize of the container arrives here
      // and docks the control again. The control's own resize is left alone.
      if (watched != main && c->align_ != vbAlignNone) c->ApplyAlign();
      return false;
    default:
      return false;
  }
}

Control::Control(QWidget* widget) : widget_(nullptr) {
  LiveControls().insert(this);
  SetWidget(widget);
}

Control::Control(Container& container, QWidget* widget) : widget_(nullptr) {
  LiveControls().insert(this);
  // Moving a widget to another parent hides it, and a child added to a window already on screen
  // starts hidden too, hence the show() at the end. On a form not yet shown, the widget appears
  // together with the form.
  if (widget && widget->parentWidget() != container.ContainerWidget()) widget->setParent(container.ContainerWidget());
  SetWidget(widget);
  if (widget) widget->show();
}

// The order matters. Leaving the live set first makes FromWidget and pending drops stop finding
// this control; the filter goes next, so the events sent while the widget is deleted reach no
// handler. The guarded widget pointer is null if a parent widget was destroyed earlier, which
// prevents a second delete.
Control::~Control() {
  LiveControls().erase(this);
  // No events or signals reach a control that is half destroyed.
  delete filter_;
  filter_ = nullptr;
  // The widget belongs to this control; a parent that went first has deleted it already.
  if (widget_) {
    widget_->setProperty(kControlProperty, QVariant());
    widget_->blockSignals(true);
    delete widget_.data();
  }
}

// Does not delete a widget set earlier; ReplaceWidget does that. With null the control has no
// widget, and its properties read as defaults.
void Control::SetWidget(QWidget* widget) {
  widget_ = widget;
  if (!widget) return;
  widget->setProperty(kControlProperty, QVariant::fromValue(static_cast<void*>(this)));
  InstallFilter(widget);
  // Qt sends drag events only to widgets that accept drops. Whether a drop is really allowed is
  // decided in the filter.
  widget->setAcceptDrops(true);
  // MouseMove comes also while no button is held (hover), as the platform sends it.
  widget->setMouseTracking(true);
  // In a scroll area the viewport, not the area itself, receives mouse and drop events, so it
  // needs the same setup.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
    InstallFilter(area->viewport());
    area->viewport()->setAcceptDrops(true);
    area->viewport()->setMouseTracking(true);
  }
}

// Creates the control's single filter on first use. A widget already watched is skipped, so
// calling SetAlign repeatedly is harmless.
void Control::InstallFilter(QWidget* w) {
  if (!w) return;
  if (!filter_) filter_ = new ControlEventFilter(this);
  auto* f = static_cast<ControlEventFilter*>(filter_);
  if (f->watched_.contains(w)) return;
  f->watched_.append(w);
  w->installEventFilter(filter_);
}

namespace {
const char* kGraphicProperty = "orvaneGraphic";
}

// A parent's child list runs from the bottom of the stack to the top, so the first unmarked
// sibling is the lowest windowed one. With label A, a text box and new label B, B moves under the
// box and the order becomes A, B, box: above earlier graphics, below windowed controls. Without a
// windowed sibling the widget stays on top, where it was created.
void Control::StackAsGraphic() {
  QWidget* w = widget_;
  if (!w || !w->parentWidget()) return;
  w->setProperty(kGraphicProperty, true);
  for (QObject* o : w->parentWidget()->children()) {
    auto* sibling = qobject_cast<QWidget*>(o);
    if (!sibling || sibling == w || sibling->isWindow()) continue;
    if (!sibling->property(kGraphicProperty).toBool()) {
      w->stackUnder(sibling);  // the lowest windowed sibling
      return;
    }
  }
}

void Control::WatchChild(QWidget* child) {
  InstallFilter(child);
  if (child) child->setMouseTracking(true);
}

void Control::ReplaceWidget(QWidget* widget) {
  QWidget* old = widget_;
  if (old && widget) {
    widget->setParent(old->parentWidget());
    widget->setGeometry(old->geometry());
    // isHidden is the widget's own flag. isVisible would be false for any control on a form not
    // yet shown, and the replacement would then stay hidden.
    widget->setVisible(!old->isHidden());
    widget->setEnabled(old->isEnabled());
    widget->setToolTip(old->toolTip());
    widget->setFont(old->font());
    widget->setPalette(old->palette());
    widget->setAutoFillBackground(old->autoFillBackground());
    widget->setAcceptDrops(old->acceptDrops());
    // Only a cursor set on the old widget itself is copied; an inherited one must go on following
    // the parent.
    if (old->testAttribute(Qt::WA_SetCursor)) widget->setCursor(old->cursor());
    widget->stackUnder(old);
    old->setProperty(kControlProperty, QVariant());
  }
  SetWidget(widget);
  // The new widget may settle on another pixel size. Recording that size with the old twips keeps
  // Left, Width and the rest reading back unchanged.
  if (widget && geometry_.valid) geometry_.pixels = widget->geometry();
  if (old) {
    // Deletion can still send the old widget events, such as a loss of focus, and these must not
    // raise the control's events.
    old->removeEventFilter(filter_);
    old->blockSignals(true);
  }
  delete old;
}

Form* Control::ParentForm() const { return widget_ ? Form::FromWidget(widget_) : nullptr; }

void Control::NoteCaption(const QString& widgetText) {
  Form* form = ParentForm();
  // A control not yet in a form's window has no form, so its caption still counts as a design one.
  if (!form || form->Designing()) designCaption_ = widgetText;
}

// Climbs from the widget to the nearest ancestor marked by a live control, and stops after the
// enclosing window. A mark whose control is gone is passed over and the climb continues.
Control* Control::FromWidget(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    QVariant v = w->property(kControlProperty);
    if (v.isValid()) {
      auto* c = static_cast<Control*>(v.value<void*>());
      if (c && LiveControls().count(c)) return c;
    }
    if (w->isWindow()) break;
  }
  return nullptr;
}

Control::TwipsGeometry Control::CurrentGeometry() const {
  QRect px = widget_ ? widget_->geometry() : QRect();
  // Twips are finer than pixels, so converting back would lose what was set. At 15 twips to a
  // pixel, a Left of 100 would come back as a multiple of 15. The stored twips hold while the
  // pixel rectangle is unchanged; once something else moves the widget, they are worked out anew
  // and stored.
  if (geometry_.valid && geometry_.pixels == px) return geometry_;
  TwipsGeometry g;
  g.left = TwipsFromPixelsX(px.x());
  g.top = TwipsFromPixelsY(px.y());
  g.width = TwipsFromPixelsX(px.width());
  g.height = TwipsFromPixelsY(px.height());
  g.pixels = px;
  g.valid = true;
  geometry_ = g;
  return g;
}

void Control::ApplyGeometry(const TwipsGeometry& wanted, int parts) {
  TwipsGeometry g = wanted;
  // A negative size becomes 0; negative positions are kept, since a control may lie partly outside
  // its container.
  if (g.width < 0) g.width = 0;
  if (g.height < 0) g.height = 0;
  QRect px(PixelsFromTwipsX(g.left), PixelsFromTwipsY(g.top), PixelsFromTwipsX(g.width), PixelsFromTwipsY(g.height));
  if (widget_) {
    widget_->setGeometry(px);
    px = widget_->geometry();  // the widget may refuse a size (minimums)
    detail::GeometryWrites::Note(widget_, parts);
  }
  // Stores the rectangle the widget really took beside the twips asked for. If 20 pixels were
  // asked for and the minimum is 30, the 30 is recorded, and Width still returns the value that
  // was set.
  g.pixels = px;
  g.valid = true;
  geometry_ = g;
}

void Control::ShowCut(const QRect& pixels) {
  if (!widget_) return;
  // Must be read before the widget is resized. Afterwards the rectangles would differ and the
  // twips would be worked out from the cut size.
  TwipsGeometry g = CurrentGeometry();
  widget_->setGeometry(pixels);
  g.pixels = widget_->geometry();
  geometry_ = g;
}

int Control::Left() const { return CurrentGeometry().left; }
int Control::Top() const { return CurrentGeometry().top; }
int Control::Width() const { return CurrentGeometry().width; }
int Control::Height() const { return CurrentGeometry().height; }

// Starting from the current geometry keeps the other three values exact instead of rounding them
// again.
void Control::SetLeft(int twips) { auto g = CurrentGeometry(); g.left = twips; ApplyGeometry(g, detail::kSetLeft); }
void Control::SetTop(int twips) { auto g = CurrentGeometry(); g.top = twips; ApplyGeometry(g, detail::kSetTop); }
void Control::SetWidth(int twips) {
  auto g = CurrentGeometry();
  g.width = twips;
  ApplyGeometry(g, detail::kSetWidth);
  // A docked control takes its stretched side back from the container: with vbAlignTop the new
  // width is overridden at once, while a new height stays.
  ApplyAlign();
}
void Control::SetHeight(int twips) {
  auto g = CurrentGeometry();
  g.height = twips;
  ApplyGeometry(g, detail::kSetHeight);
  ApplyAlign();
}
void Control::Move(int left, int top, int width, int height) {
  TwipsGeometry g;
  g.left = left;
  g.top = top;
  g.width = width;
  g.height = height;
  ApplyGeometry(g, detail::kSetAll);
}

bool Control::Enabled() const { return widget_ && widget_->isEnabled(); }
void Control::SetEnabled(bool enabled) { if (widget_) widget_->setEnabled(enabled); }
bool Control::Visible() const { return widget_ && !widget_->isHidden(); }
void Control::SetVisible(bool visible) { if (widget_) widget_->setVisible(visible); }

std::string Control::ToolTipText() const { return widget_ ? text::FromQString(widget_->toolTip()) : std::string(); }
void Control::SetToolTipText(const std::string& t) { if (widget_) widget_->setToolTip(text::ToQString(t)); }

namespace {
// Boxes and lists paint their content in the Base/Text roles, not in their background role: a
// colour read must look where the control actually paints, or a form's colour that Qt's palette
// passes down reads as the control's own and a caller skips setting it.
bool PaintsOnBase(const QWidget* w) {
  return qobject_cast<const QAbstractScrollArea*>(w) || qobject_cast<const QLineEdit*>(w) ||
         qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w);
}
}  // namespace

long Control::ForeColor() const {
  // A negative stored colour means none was set, and the colour is then read from the palette role
  // the widget paints with. Without a widget the answer is black, and BackColor gives white.
  if (foreColor_ >= 0 || !widget_) return foreColor_ < 0 ? 0 : foreColor_;
  QPalette::ColorRole role = PaintsOnBase(widget_) ? QPalette::Text : widget_->foregroundRole();
  return ValueFromQColor(widget_->palette().color(role));
}
void Control::SetForeColor(long colour) {
  foreColor_ = colour;
  if (!widget_) return;
  QPalette p = widget_->palette();
  QColor c = QColorFromValue(colour);
  // Different widgets draw their text in different roles, so all three are set.
  p.setColor(QPalette::WindowText, c);
  p.setColor(QPalette::Text, c);
  p.setColor(QPalette::ButtonText, c);
  widget_->setPalette(p);
}
long Control::BackColor() const {
  if (backColor_ >= 0 || !widget_) return backColor_ < 0 ? 0xFFFFFF : backColor_;
  QPalette::ColorRole role = PaintsOnBase(widget_) ? QPalette::Base : widget_->backgroundRole();
  return ValueFromQColor(widget_->palette().color(role));
}
void Control::SetBackColor(long colour) {
  backColor_ = colour;
  if (!widget_) return;
  QPalette p = widget_->palette();
  QColor c = QColorFromValue(colour);
  p.setColor(QPalette::Window, c);
  p.setColor(QPalette::Base, c);
  p.setColor(QPalette::Button, c);
  widget_->setPalette(p);
  // Plain widgets such as labels do not fill their background by default, so the colour would not
  // show without this.
  widget_->setAutoFillBackground(true);
}

std::string Control::FontName() const { return widget_ ? text::FromQString(widget_->font().family()) : std::string(); }
void Control::SetFontName(const std::string& name) {
  if (!widget_) return;
  QFont f = widget_->font();
  f.setFamily(text::ToQString(name));
  SetWidgetFont(f);
}
double Control::FontSize() const { return widget_ ? widget_->font().pointSizeF() : 0.0; }
void Control::SetFontSize(double points) {
  // Qt accepts only point sizes above zero, so other values leave the font as it is.
  if (!widget_ || points <= 0) return;
  QFont f = widget_->font();
  f.setPointSizeF(points);
  SetWidgetFont(f);
}
bool Control::FontBold() const { return widget_ && widget_->font().bold(); }
void Control::SetFontBold(bool on) { if (widget_) { QFont f = widget_->font(); f.setBold(on); SetWidgetFont(f); } }
bool Control::FontItalic() const { return widget_ && widget_->font().italic(); }
void Control::SetFontItalic(bool on) { if (widget_) { QFont f = widget_->font(); f.setItalic(on); SetWidgetFont(f); } }
bool Control::FontUnderline() const { return widget_ && widget_->font().underline(); }
void Control::SetFontUnderline(bool on) { if (widget_) { QFont f = widget_->font(); f.setUnderline(on); SetWidgetFont(f); } }

// Needs a widget; the font setters check for one before calling.
void Control::SetWidgetFont(const QFont& font) {
  widget_->setFont(font);
  // Controls of a window on the screen get the room the new font needs.
  if (Form* form = ParentForm()) form->RefitSoon(true);
}

void Control::SetFocus() { if (widget_) widget_->setFocus(Qt::OtherFocusReason); }
bool Control::HasFocus() const { return widget_ && widget_->hasFocus(); }

void Control::SetMousePointer(int pointer) {
  mousePointer_ = pointer;
  if (!widget_) return;
  int shape = QtCursorShapeFromPointer(pointer);
  // Without a cursor of its own the widget shows its parent's.
  if (shape < 0) widget_->unsetCursor();
  else widget_->setCursor(QCursor(Qt::CursorShape(shape)));
}

void Control::SetAlign(int align) {
  align_ = align;
  if (!widget_ || !widget_->parentWidget()) return;
  InstallFilter(widget_->parentWidget());
  ApplyAlign();
}

// Only the side along the edge is stretched. In a container of 400 by 300, a control 100 by 40
// docked at the bottom gets y = 300 - 40 = 260 and a width of 400. The pixels are set directly, so
// the next geometry read works out new twips.
void Control::ApplyAlign() {
  if (align_ == vbAlignNone || !widget_ || !widget_->parentWidget()) return;
  QSize area = widget_->parentWidget()->size();
  QRect r = widget_->geometry();
  switch (align_) {
    case vbAlignTop: r = QRect(0, 0, area.width(), r.height()); break;
    case vbAlignBottom: r = QRect(0, area.height() - r.height(), area.width(), r.height()); break;
    case vbAlignLeft: r = QRect(0, 0, r.width(), area.height()); break;
    case vbAlignRight: r = QRect(area.width() - r.width(), 0, r.width(), area.height()); break;
    default: return;
  }
  if (r != widget_->geometry()) widget_->setGeometry(r);
}

void Control::ZOrder(int position) {
  if (!widget_) return;
  if (position == 0) widget_->raise();
  else widget_->lower();
}

void Control::SetOLEDropMode(int mode) { oleDropMode_ = mode; }

void Control::SetOLEDragMode(int mode) { oleDragMode_ = mode; }

void Control::FillDragData(DataObject&) const {}

void Control::OLEDrag() {
  DataObject data;
  // The control's own data goes in first, so the OLEStartDrag handler can change or extend it. If
  // no text, files or bitmap are present afterwards, no drag starts.
  FillDragData(data);
  int allowed = vbDropEffectCopy | vbDropEffectMove;
  Raise(OLEStartDrag, data, allowed);
  if (!data.GetFormat(vbCFText) && !data.GetFormat(vbCFFiles) && !data.GetFormat(vbCFBitmap)) return;
  ExecuteDrag(widget_, data.ToMimeData(), allowed);
}

void Control::SetDragMode(int mode) { dragMode_ = mode; }

void Control::Drag() {
  auto mime = std::make_unique<QMimeData>();
  // The address means something only within this process. The target's filter turns it back into a
  // control on the drop.
  mime->setData(kControlDragMime, QByteArray::number(static_cast<qulonglong>(reinterpret_cast<quintptr>(this))));
  ExecuteDrag(widget_, std::move(mime), vbDropEffectMove);
}

void Control::CopyDesignFrom(const Control& other) {
  if (!widget_ || !other.widget_) return;
  Move(other.Left(), other.Top(), other.Width(), other.Height());
  widget_->setFont(other.widget_->font());
  widget_->setEnabled(other.widget_->isEnabled());
  widget_->setToolTip(other.widget_->toolTip());
  // Only colours set explicitly are copied, so an element without its own keeps following the
  // palette it inherits. Index and the event handlers are not copied.
  if (other.foreColor_ >= 0) SetForeColor(other.foreColor_);
  if (other.backColor_ >= 0) SetBackColor(other.backColor_);
  SetMousePointer(other.mousePointer_);
  SetOLEDropMode(other.oleDropMode_);
  oleDragMode_ = other.oleDragMode_;
  dragMode_ = other.dragMode_;
  Tag = other.Tag;
  Name = other.Name;
  designCaption_ = other.designCaption_;
}

}  // namespace platform::ui
