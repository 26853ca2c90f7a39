/*
 * Runs a form's life over a Qt main window: load, layout, show, modal loop, unload and delayed
 * deletion. Qt events enter through a filter on the window and its client widget and come out as
 * Form_ handlers. A handler may resize, hide, unload or destroy the form, so several steps set
 * their flags before calling one and check again afterwards. Bounds are kept in twips as the
 * program set them; those set while minimised or maximised wait in normal_ until the window is
 * normal. A list of living forms guards stored Form pointers.
 */
#include "platform/ui/Form.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QIcon>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMargins>
#include <QMainWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

#include "platform/dialogs/Prompter.h"
#include "platform/text/Text.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Units.h"

namespace platform::ui {
namespace {

const char* kFormProperty = "orvaneForm";

std::vector<Form*>& AllForms() {
  static std::vector<Form*> forms;
  return forms;
}

Form* g_activeForm = nullptr;

float TwipsX(int px) { return float(px) * float(TwipsPerPixelX()); }
float TwipsY(int px) { return float(px) * float(TwipsPerPixelY()); }

// Compares the pointer and never reads through it, so it can be asked about a form already
// destroyed. Null gives false.
bool IsAlive(Form* f) {
  auto& all = AllForms();
  return f && std::find(all.begin(), all.end(), f) != all.end();
}

}  // namespace

// The top-level Qt window of a form.
class FormWindow : public QMainWindow {
 public:
  explicit FormWindow(Form* form) : form_(form) {}
  Form* form_;

 protected:
  // Qt never closes the window itself: the event is refused, and Unload hides the window if no
  // handler cancels. form_ is null once the form's destructor has detached it.
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    if (!form_ || form_->unloading_) return;
    form_->Unload(vbFormControlMenu);
  }
};

// Window and client-area events of a form.
class FormEventFilter : public QObject {
 public:
  explicit FormEventFilter(Form* form) : form_(form) {}
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Key(QKeyEvent* e);
  bool HoldUpdate();
  Form* form_;
  // Set by a double click and cleared by the next release, which then raises Form_MouseUp but no
  // second Form_Click.
  bool afterDoubleClick_ = false;
  // The window's last paint, and whether a paint waits for its turn.
  QElapsedTimer painted_;
  bool updateHeld_ = false;
  bool releasing_ = false;
};

// A window repaints at most every kPaintInterval ms: work that changes it many times a second
// (a check, message by message) never waits for the drawing, and what it changed meanwhile is
// drawn in one paint. The held request is sent when its turn comes.
constexpr int kPaintInterval = 40;

// Returns true to swallow an update request, false to let Qt paint. With a paint at 0 ms and a
// request at 10 ms, the timer is set for 40 - 10 = 30 ms, and it stands for all further requests
// until then. releasing_ lets the held request through even if the timer fires a little early.
bool FormEventFilter::HoldUpdate() {
  if (releasing_ || !painted_.isValid() || painted_.elapsed() >= kPaintInterval) {
    painted_.start();
    return false;
  }
  if (!updateHeld_) {
    updateHeld_ = true;
    // The filter is the timer's context: deleting it in the form's destructor cancels the call, so
    // form_ is not used after that.
    QTimer::singleShot(int(kPaintInterval - painted_.elapsed()), this, [this] {
      updateHeld_ = false;
      releasing_ = true;
      QEvent update(QEvent::UpdateRequest);
      QCoreApplication::sendEvent(form_->window_, &update);
      releasing_ = false;
    });
  }
  return true;
}

// Raises the form's key handlers when no control has the focus, in the order KeyDown, KeyPress,
// default or cancel button. Returning true ends the event; false lets Qt go on with it.
bool FormEventFilter::Key(QKeyEvent* e) {
  QWidget* focus = QApplication::focusWidget();
  if (focus && Control::FromWidget(focus)) return false;  // the control's own handling ran
  if (detail::KeyAlreadyHandled(e)) return false;
  detail::MarkKeyHandled(e);
  int shift = ShiftFromQtModifiers(int(e->modifiers()));
  int code = KeyCodeFromQtKey(e->key());
  bool press = e->type() == QEvent::KeyPress;
  if (code != 0) {
    if (press) form_->Form_KeyDown(code, shift);
    else form_->Form_KeyUp(code, shift);
    // A handler that sets the code to 0 swallows the key: no KeyPress follows and no button is
    // pressed.
    if (code == 0) return true;
  }
  if (!press) return false;
  QString text = e->text();
  if (!text.isEmpty()) {
    // The first character as a code point, not as a UTF-8 byte: an e with an acute accent gives
    // 233.
    int ascii = int(text.toUcs4().value(0));
    if (ascii != 0) {
      form_->Form_KeyPress(ascii);
      if (ascii == 0) return true;
    }
  }
  if (e->modifiers() == Qt::NoModifier) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && form_->PressDefaultButton()) return true;
    if (e->key() == Qt::Key_Escape && form_->PressCancelButton()) return true;
  }
  return false;
}

bool FormEventFilter::eventFilter(QObject* watched, QEvent* event) {
  Form* f = form_;
  if (watched == f->window_) {
    switch (event->type()) {
      case QEvent::WindowActivate:
        f->WindowActivated();
        break;
      case QEvent::WindowStateChange:
        f->WindowStateChanged();
        break;
      case QEvent::Resize:
      case QEvent::Move:
        // normal_ follows the window only in its normal state. While normalPending_ is set it
        // holds bounds still to be applied, which the live ones must not overwrite.
        if (f->window_->windowState() == Qt::WindowNoState && !f->normalPending_) f->normal_ = f->LiveBounds();
        if (event->type() == QEvent::Resize) {
          // The window's layout places the client area (and the bars docked in it) only after
          // this: the Resize handler reads them at the new size.
          if (QLayout* layout = f->window_->layout(); layout && f->window_->isVisible())
            layout->setGeometry(f->window_->rect());
          f->RaiseResize(false);
        }
        break;
      case QEvent::FocusIn:
        f->Form_GotFocus();
        break;
      case QEvent::FocusOut:
        f->Form_LostFocus();
        break;
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return Key(static_cast<QKeyEvent*>(event));
      case QEvent::UpdateRequest:
        return HoldUpdate();
      default:
        break;
    }
    return false;
  }
  if (watched == f->client_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove:
      case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        QPoint p = e->position().toPoint();
        if (f->client_->childAt(p)) return false;  // over a control
        int shift = ShiftFromQtModifiers(int(e->modifiers()));
        if (event->type() == QEvent::MouseButtonPress) {
          f->Form_MouseDown(ButtonFromQtButtons(int(e->button())), shift, TwipsX(p.x()), TwipsY(p.y()));
        } else if (event->type() == QEvent::MouseMove) {
          f->Form_MouseMove(ButtonFromQtButtons(int(e->buttons())), shift, TwipsX(p.x()), TwipsY(p.y()));
        } else if (event->type() == QEvent::MouseButtonRelease) {
          f->Form_MouseUp(ButtonFromQtButtons(int(e->button())), shift, TwipsX(p.x()), TwipsY(p.y()));
          // Qt sends the double click in place of the second press, followed by a second release.
          // The flag marks that release, so the handlers see MouseDown, MouseUp, Click, DblClick,
          // MouseUp.
          bool second = afterDoubleClick_;
          afterDoubleClick_ = false;
          if (!second && e->button() == Qt::LeftButton) f->Form_Click();
        } else if (e->button() == Qt::LeftButton) {
          afterDoubleClick_ = true;
          f->Form_DblClick();
        }
        return false;
      }
      default:
        return false;
    }
  }
  return false;
}

Form::Form() {
  // The session's end is the program's to handle (platform/session), not each form's.
  window_ = new FormWindow(this);
  window_->setProperty(kFormProperty, QVariant::fromValue(static_cast<void*>(this)));
  window_->setAttribute(Qt::WA_DeleteOnClose, false);
  client_ = new QWidget(window_);
  client_->setMouseTracking(true);
  window_->setCentralWidget(client_);
  filter_ = new FormEventFilter(this);
  window_->installEventFilter(filter_);
  client_->installEventFilter(filter_);
  window_->resize(PixelsFromTwipsX(4800), PixelsFromTwipsY(3600));
  normal_ = LiveBounds();
  AllForms().push_back(this);
}

Form::~Form() {
  auto& all = AllForms();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  if (g_activeForm == this) g_activeForm = nullptr;
  // Lets RunModalLoop return; its QPointer tells it that the window is gone, and it touches no
  // member.
  if (modalLoop_) modalLoop_->quit();
  // No window events reach a form that is half destroyed.
  delete filter_;
  filter_ = nullptr;
  if (window_) {
    // From here the window no longer leads to this form: closeEvent finds null and FromWidget
    // finds no property.
    window_->form_ = nullptr;
    window_->setProperty(kFormProperty, QVariant());
    // Windows this one owns belong to their own forms: they must outlive it.
    for (QObject* child : window_->children()) {
      auto* owned = dynamic_cast<FormWindow*>(child);
      if (owned) owned->setParent(nullptr, owned->windowFlags());
    }
  }
  // Controls (members of the derived class) are gone already; their widgets with them.
  delete window_;
}

QWidget* Form::ContainerWidget() const { return client_; }
QMainWindow* Form::Window() const { return window_; }

// Goes up to the top-level window and reads the property the constructor set. A window that is not
// a form's gives nullptr, as does a form no longer in the list.
Form* Form::FromWidget(const QWidget* widget) {
  if (!widget) return nullptr;
  const QWidget* w = widget->window();
  QVariant v = w ? w->property(kFormProperty) : QVariant();
  if (!v.isValid()) return nullptr;
  auto* f = static_cast<Form*>(v.value<void*>());
  return IsAlive(f) ? f : nullptr;
}

// Runs once in the form's life, however often it is loaded. The flag is set first, so a
// Form_Initialize that calls Load does not start it again.
void Form::Initialize() {
  if (initialized_) return;
  initialized_ = true;
  designing_ = false;
  Form_Initialize();
}

void Form::Load() {
  Initialize();
  if (loaded_) return;
  // The size the window class gave it, before Form_Load restores a stored one.
  designWidth_ = Width();
  designHeight_ = Height();
  // Set before Form_Load: a Load from inside the handler returns at once, sizes set there can
  // raise Form_Resize, and an Unload there takes effect, which Show then notices.
  loaded_ = true;
  shownSinceLoad_ = false;
  Form_Load();
}

void Form::Show(int modal) {
  Load();
  if (!loaded_) return;  // Form_Load unloaded it
  if (modal == vbModal) {
    platform::dialogs::CurrentPrompter().ShowModal(*this);
    return;
  }
  ShowWindow();
}

void Form::Show(int modal, Form& owner) {
  Load();
  if (!loaded_) return;
  // An owned window stays above its owner; a Qt window with a parent does that.
  if (window_->parentWidget() != owner.window_) {
    // Qt::Window keeps it a window of its own; with a parent but without that flag it would become
    // a widget inside the owner. setParent also hides it, and Show brings it back.
    Qt::WindowFlags flags = window_->windowFlags();
    window_->setParent(owner.window_, flags | Qt::Window);
    ApplyWindowFlags();
  }
  Show(modal);
}

void Form::ShowWindow() {
  bool first = !shownSinceLoad_;
  shownSinceLoad_ = true;
  if (first) {
    // A window shown the first time after loading lays itself out once, also at its design
    // size; before it appears, so that its captions can then get their room and the window be
    // made to hold its controls. One shown minimised or maximised is laid out at its normal
    // bounds first: restored, it has its room.
    const int state = pendingState_;
    if (state != vbNormal) {
      // While a minimised or maximised state is pending, SetBounds only stores into normal_.
      // Clearing it lets the layout below really size the window; it is put back at the end of
      // this block.
      pendingState_ = vbNormal;
      if (normalPending_) {
        normalPending_ = false;
        ApplyBounds(normal_);
      }
    }
    // Kept once noted: on a later load the controls stand where the last layout left them, which
    // must not pass for the design.
    if (places_.empty()) NoteDesignPlaces();
    LayOutAsOpened();
    BringOntoWorkArea();
    Form_Placing();
    BringOntoWorkArea();
    if (state != vbNormal) {
      // The laid-out bounds become the ones to restore; WindowStateChanged applies them when the
      // window returns to normal.
      normal_ = LiveBounds();
      normalPending_ = true;
      pendingState_ = state;
    }
  }
  switch (pendingState_) {
    case vbMinimized: window_->setWindowState(Qt::WindowMinimized); break;
    case vbMaximized: window_->setWindowState(Qt::WindowMaximized); break;
    default: break;
  }
  window_->show();
  window_->raise();
  window_->activateWindow();
}

// The order matters: the Resize handler places its controls, the layout is fitted, the form's wish
// for room is met, and only then are the places noted, since RestoreDesignPlaces compares against
// them.
void Form::LayOutAsOpened() {
  RaiseResize(true);
  // One the user can resize keeps a size smaller than its design (a size restored from the
  // settings), grown only by what a larger font takes.
  bool sizable = borderStyle_ == vbSizable || borderStyle_ == vbSizableToolWindow;
  // Chosen for each direction by itself. A sizable form designed 6000 wide and opened at 5000 gets
  // Added across; at 6000 or more, or with a fixed border, it gets Whole.
  auto growth = [&](int now, int design) {
    return !sizable || now >= design ? detail::Growth::Whole : detail::Growth::Added;
  };
  FitLayout(growth(Width(), designWidth_), growth(Height(), designHeight_));
  int roomW = 0, roomH = 0;
  Form_Room(roomW, roomH);
  // The wish is cut to the work area and never shrinks the window: a wish of 9000 in a work area
  // of 8000 widens a form of 7000 to 8000 and leaves one of 8500 as it is.
  roomW = std::min(roomW, WorkAreaWidth());
  roomH = std::min(roomH, WorkAreaHeight());
  if (roomW > Width() || roomH > Height())
    Move(Left(), Top(), std::max(roomW, Width()), std::max(roomH, Height()));
  NoteLaidPlaces();
}

namespace {
// A control's geometry as the layout reads and sets it: a line by its points.
void ReadPlace(Control* c, int out[4]) {
  if (auto* line = dynamic_cast<Line*>(c)) {
    out[0] = line->X1(), out[1] = line->Y1(), out[2] = line->X2(), out[3] = line->Y2();
    return;
  }
  out[0] = c->Left(), out[1] = c->Top(), out[2] = c->Width(), out[3] = c->Height();
}

// Null for a widget that is only an inner part of a control and for a control with an Align, so
// neither gets a place note.
Control* OwnControlOf(QWidget* w) {
  Control* c = Control::FromWidget(w);
  return c && c->Widget() == w && c->Align() == vbAlignNone ? c : nullptr;
}
}  // namespace

void Form::NoteDesignPlaces() {
  places_.clear();
  for (QWidget* w : client_->findChildren<QWidget*>()) {
    Control* c = OwnControlOf(w);
    if (!c || w->isWindow()) continue;
    PlaceNote n;
    n.widget = w;
    ReadPlace(c, n.design);
    std::copy(std::begin(n.design), std::end(n.design), n.laid);
    places_.push_back(n);
  }
}

void Form::NoteLaidPlaces() {
  for (PlaceNote& n : places_)
    if (Control* c = n.widget ? OwnControlOf(n.widget) : nullptr) ReadPlace(c, n.laid);
}

// Puts controls back to their design, part by part, so that a new layout starts afresh. With a
// left designed as 100 and laid out at 130, a left still at 130 goes back to 100. One the program
// has since set to 400 stays, unless the Resize handler sets that left itself.
void Form::RestoreDesignPlaces() {
  for (PlaceNote& n : places_) {
    Control* c = n.widget ? OwnControlOf(n.widget) : nullptr;
    if (!c) continue;
    // One bit for each part in the order of ReadPlace: 1 for left or X1, 2 for top or Y1, 4 for
    // width or X2, 8 for height or Y2.
    int parts = 0;
    for (const detail::Placed& p : placedByResize_)
      if (p.widget == n.widget) parts |= p.parts;
    int now[4];
    ReadPlace(c, now);
    int back[4];
    bool changed = false;
    for (int k = 0; k < 4; ++k) {
      // What the Resize handler sets it sets again; what the program changed since stays.
      bool layouts = (parts & (1 << k)) || now[k] == n.laid[k];
      back[k] = layouts ? n.design[k] : now[k];
      changed = changed || back[k] != now[k];
    }
    if (!changed) continue;
    if (auto* line = dynamic_cast<Line*>(c)) line->SetPoints(back[0], back[1], back[2], back[3]);
    else c->Move(back[0], back[1], back[2], back[3]);
  }
}

// The design place in pixels, or a null rectangle for a widget without a note. A line may run
// upwards or to the left, so its rectangle is normalised.
QRect Form::DesignPlace(const QWidget* widget) const {
  for (const PlaceNote& n : places_) {
    if (n.widget != widget) continue;
    if (dynamic_cast<Line*>(Control::FromWidget(widget)))
      return QRect(QPoint(PixelsFromTwipsX(n.design[0]), PixelsFromTwipsY(n.design[1])),
                   QPoint(PixelsFromTwipsX(n.design[2]), PixelsFromTwipsY(n.design[3])))
          .normalized();
    return QRect(PixelsFromTwipsX(n.design[0]), PixelsFromTwipsY(n.design[1]), PixelsFromTwipsX(n.design[2]),
                 PixelsFromTwipsY(n.design[3]));
  }
  return QRect();
}

// Gathers requests into one refit run from the event loop. One font change among them makes the
// whole refit start from the design.
void Form::RefitSoon(bool fontChanged) {
  // A window not shown since it was loaded gets its whole layout when it is shown.
  if (!loaded_ || !shownSinceLoad_) return;
  refitFromDesign_ = refitFromDesign_ || fontChanged;
  if (refitPosted_) return;
  refitPosted_ = true;
  QTimer::singleShot(0, window_, [this] {
    // Cleared before the work, so that a request made during it posts a new refit.
    refitPosted_ = false;
    const bool fromDesign = refitFromDesign_;
    refitFromDesign_ = false;
    if (!loaded_ || !shownSinceLoad_) return;
    const int width = Width(), height = Height();
    if (fromDesign && !places_.empty() && WindowState() != vbMinimized) {
      // As the window would open in the new font: from its design. A start opens it at the size
      // it was left at, so one grown for the font is laid out again from that size.
      for (int pass = 0; pass < 3; ++pass) {
        const int w = Width(), h = Height();
        RestoreDesignPlaces();
        LayOutAsOpened();
        if (Width() == w && Height() == h) break;
      }
      // The client area of a window grown on the screen settles only after this: the Resize
      // handler places its controls again in what it then is.
      QTimer::singleShot(0, window_, [this] {
        if (loaded_ && Visible()) RaiseResize(true);
      });
    } else {
      FitLayout(detail::Growth::Added, detail::Growth::Added);
      NoteLaidPlaces();
    }
    // Grown down or across, it stays on the screen.
    if (WindowState() == vbNormal && (Width() > width || Height() > height)) BringOntoWorkArea();
  });
}

// placedByResize_ is filled by RaiseResize, so LayOutAsOpened runs the Resize handler before it
// comes here.
void Form::FitLayout(detail::Growth across, detail::Growth down) {
  ++layoutPasses_;
  // The Resize handler places again what the layout moved of what it places.
  if (detail::FitLayout(*this, placedByResize_, across, down)) RaiseResize(true);
}

// Also ends a modal show by quitting its loop. Form_Deactivate is raised only for the active form,
// and not while it is being unloaded.
void Form::Hide() {
  if (window_->isVisible()) window_->hide();
  if (g_activeForm == this) {
    g_activeForm = nullptr;
    if (!unloading_ && loaded_) Form_Deactivate();
  }
  if (modalLoop_) modalLoop_->quit();
}

bool Form::Visible() const { return window_->isVisible(); }

void Form::SetVisible(bool visible) {
  if (visible) Show(vbModeless);
  else Hide();
}

// Asks Form_QueryUnload, then Form_Unload; a nonzero cancel from either keeps the form loaded and
// returns false. The object stays and can be loaded again unless deleteOnUnload_ is set. A nested
// call from a handler returns true and leaves the work to the outer one.
bool Form::Unload(int unloadMode) {
  if (unloading_) return true;
  if (!loaded_) {
    Hide();
    return true;
  }
  unloading_ = true;
  int cancel = 0;
  Form_QueryUnload(cancel, unloadMode);
  if (cancel) {
    unloading_ = false;
    return false;
  }
  cancel = 0;
  Form_Unload(cancel);
  if (cancel) {
    unloading_ = false;
    return false;
  }
  Hide();
  loaded_ = false;
  shownSinceLoad_ = false;
  unloading_ = false;
  // Moved out first: a listener may load the form again or add listeners, which then wait for the
  // next unload.
  auto listeners = std::move(unloadListeners_);
  unloadListeners_.clear();
  for (auto& l : listeners) l();
  if (deleteOnUnload_) ScheduleDelete();
  return true;
}

// Unloads without asking: neither Form_QueryUnload nor Form_Unload runs, so nothing can cancel it.
// The unload listeners are still called.
void Form::Discard() {
  if (modalLoop_) modalLoop_->quit();
  Hide();
  if (!loaded_) return;
  loaded_ = false;
  shownSinceLoad_ = false;
  auto listeners = std::move(unloadListeners_);
  unloadListeners_.clear();
  for (auto& l : listeners) l();
  if (deleteOnUnload_) ScheduleDelete();
}

// The reaper's destroyed signal deletes the form. deleteScheduled_ prevents a second reaper, which
// would delete it twice.
void Form::ScheduleDelete() {
  if (deleteScheduled_) return;
  deleteScheduled_ = true;
  // Deleted from the event loop, never under a handler of its own that is still running.
  auto* reaper = new QObject();
  QObject::connect(reaper, &QObject::destroyed, [this] { delete this; });
  reaper->deleteLater();
}

// Shows the form and returns once Hide, Unload, Discard or the destructor has quit the loop. A
// form that was only hidden is still loaded then, so the caller can read what was entered.
void Form::RunModalLoop() {
  Load();
  if (!loaded_) return;
  Qt::WindowModality old = window_->windowModality();
  bool wasVisible = window_->isVisible();
  // Qt takes up a new modality only when the window is shown, so a visible one is hidden first.
  if (wasVisible) window_->hide();
  window_->setWindowModality(Qt::ApplicationModal);
  ShowWindow();
  QEventLoop loop;
  modalLoop_ = &loop;
  QPointer<QMainWindow> alive = window_;
  // Handlers run by ShowWindow may already have hidden or unloaded the form. modalLoop_ was not
  // set at that time, so nothing would be left to quit the loop.
  if (window_->isVisible() && loaded_) loop.exec(QEventLoop::DialogExec);
  if (!alive) return;
  modalLoop_ = nullptr;
  if (window_->isVisible()) window_->hide();
  window_->setWindowModality(old);
}

std::string Form::Caption() const { return text::FromQString(captionSet_ ? caption_ : window_->windowTitle()); }

namespace {
qint64 NowMs() {
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  return clock.elapsed();
}
}  // namespace

// Limits title changes of a visible window to one per kPaintInterval. With a title shown at 100
// ms, a caption set at 115 waits 100 + 40 - 115 = 25 ms. Captions set meanwhile only replace
// caption_, which Caption returns at once, and the timer shows the last one.
void Form::SetCaption(const std::string& caption) {
  caption_ = text::ToQString(caption);
  captionSet_ = true;
  if (titlePosted_) return;
  const qint64 now = NowMs();
  const qint64 wait = titleShownAt_ < 0 ? 0 : titleShownAt_ + kPaintInterval - now;
  if (!window_->isVisible() || wait <= 0) {
    titleShownAt_ = now;
    if (window_->windowTitle() != caption_) window_->setWindowTitle(caption_);
    return;
  }
  titlePosted_ = true;
  QTimer::singleShot(int(wait), window_, [this] {
    titlePosted_ = false;
    titleShownAt_ = NowMs();
    if (window_->windowTitle() != caption_) window_->setWindowTitle(caption_);
  });
}

// Gives back the twips the program set as long as the window still has the pixels they led to.
// Computed from pixels they would drift: where a pixel is 15 twips, a left of 1007 becomes pixel
// 67 and would read 1005.
Form::Bounds Form::LiveBounds() const {
  QPoint pos = window_->pos();
  QSize size = window_->size();
  if (bounds_.valid && bounds_.pos == pos && bounds_.size == size) return bounds_;
  // Not cached: the cache holds what the program set. A window the user only moved keeps the
  // size that was set, and one only resized keeps its position.
  Bounds b;
  bool samePos = bounds_.valid && bounds_.pos == pos;
  bool sameSize = bounds_.valid && bounds_.size == size;
  b.left = samePos ? bounds_.left : TwipsFromPixelsX(pos.x());
  b.top = samePos ? bounds_.top : TwipsFromPixelsY(pos.y());
  b.width = sameSize ? bounds_.width : TwipsFromPixelsX(size.width() + FrameWidthPixels());
  b.height = sameSize ? bounds_.height : TwipsFromPixelsY(size.height() + FrameHeightPixels());
  b.pos = pos;
  b.size = size;
  b.valid = true;
  return b;
}

void Form::ApplyBounds(const Bounds& wanted) {
  Bounds b = wanted;
  if (b.width < 0) b.width = 0;
  if (b.height < 0) b.height = 0;
  QPoint pos(PixelsFromTwipsX(b.left), PixelsFromTwipsY(b.top));
  // The wanted size counts the frame, Qt's does not: for vbSizable, 408 by 330 pixels leave 400 by
  // 300 for Qt. A size smaller than the frame gives 0.
  QSize size(std::max(0, PixelsFromTwipsX(b.width) - FrameWidthPixels()),
             std::max(0, PixelsFromTwipsY(b.height) - FrameHeightPixels()));
  // Cache first: the resize event runs Form_Resize at once, which may set the size again; what
  // it sets then is what stands.
  b.pos = pos;
  b.size = size;
  b.valid = true;
  bounds_ = b;
  normal_ = b;
  // Each run takes a new number. When a Resize handler sets bounds again, the nested call raises
  // it, and the outer one stops rather than undo the newer bounds.
  unsigned generation = ++boundsGeneration_;
  if (window_->pos() != pos) window_->move(pos);
  if (generation == boundsGeneration_ && window_->size() != size) window_->resize(size);
  if (generation != boundsGeneration_) return;
  // When the window takes other pixels (a minimum size), LiveBounds reads those instead.
  // A hidden window gets its resize event only when shown: the program sees it now.
  if (!window_->isVisible()) {
    LayOut();
    RaiseResize(false);
  }
}

void Form::SetBounds(const Bounds& b) {
  if (WindowState() != vbNormal) {
    normal_ = b;
    normal_.valid = true;
    normalPending_ = true;
    return;
  }
  ApplyBounds(b);
}

int Form::Left() const { return LiveBounds().left; }
int Form::Top() const { return LiveBounds().top; }
int Form::Width() const { return LiveBounds().width; }
int Form::Height() const { return LiveBounds().height; }
// These setters change one value of a whole set. Outside the normal state they start from normal_,
// so that values stored there earlier are not lost.
void Form::SetLeft(int t) { Bounds b = WindowState() == vbNormal ? LiveBounds() : normal_; b.left = t; SetBounds(b); }
void Form::SetTop(int t) { Bounds b = WindowState() == vbNormal ? LiveBounds() : normal_; b.top = t; SetBounds(b); }
void Form::SetWidth(int t) { Bounds b = WindowState() == vbNormal ? LiveBounds() : normal_; b.width = t; SetBounds(b); }
void Form::SetHeight(int t) { Bounds b = WindowState() == vbNormal ? LiveBounds() : normal_; b.height = t; SetBounds(b); }
void Form::Move(int left, int top, int width, int height) {
  Bounds b;
  b.left = left;
  b.top = top;
  b.width = width;
  b.height = height;
  SetBounds(b);
}

// The frame the platform counts in a window's size: borders and title bar by border style.
int Form::FrameWidthPixels() const {
  switch (borderStyle_) {
    case vbBSNone: return 0;
    case vbSizable: case vbSizableToolWindow: return 8;
    default: return 6;
  }
}

int Form::FrameHeightPixels() const {
  switch (borderStyle_) {
    case vbBSNone: return 0;
    case vbSizable: return 8 + 22;
    case vbSizableToolWindow: return 8 + 16;
    case vbFixedToolWindow: return 6 + 16;
    default: return 6 + 22;
  }
}

// A hidden window lays out its menu bar and client area only when asked; a resize while hidden
// does not tell its layout, so the layout is done again for the size it has now.
void Form::LayOut() const {
  QLayout* layout = window_->layout();
  if (!layout || window_->isVisible()) return;
  layout->invalidate();
  layout->activate();
}

int Form::ScaleWidth() const {
  LayOut();
  return TwipsFromPixelsX(client_->width());
}

int Form::ScaleHeight() const {
  LayOut();
  return TwipsFromPixelsY(client_->height());
}

// Live bounds count only in the normal state with nothing pending; otherwise normal_ holds what
// the window will return to.
int Form::NormalLeft() const { return WindowState() == vbNormal && !normalPending_ ? Left() : normal_.left; }
int Form::NormalTop() const { return WindowState() == vbNormal && !normalPending_ ? Top() : normal_.top; }
int Form::NormalWidth() const { return WindowState() == vbNormal && !normalPending_ ? Width() : normal_.width; }
int Form::NormalHeight() const { return WindowState() == vbNormal && !normalPending_ ? Height() : normal_.height; }

// Minimised is tested first, because Qt can keep the maximised flag beside it for the later
// restore. Full screen counts as maximised. A hidden window without these flags answers with the
// state it will be shown in.
int Form::WindowState() const {
  Qt::WindowStates s = window_->windowState();
  if (s & Qt::WindowMinimized) return vbMinimized;
  if (s & (Qt::WindowMaximized | Qt::WindowFullScreen)) return vbMaximized;
  if (!window_->isVisible()) return pendingState_;
  return vbNormal;
}

void Form::SetWindowState(int state) {
  if (state < vbNormal || state > vbMaximized) return;
  if (WindowState() == vbNormal && state != vbNormal) {
    normal_ = LiveBounds();
  }
  pendingState_ = state;
  Qt::WindowStates s = Qt::WindowNoState;
  if (state == vbMinimized) s = Qt::WindowMinimized;
  if (state == vbMaximized) s = Qt::WindowMaximized;
  if (!window_->isVisible()) {
    // Applied when shown; the program sees the state at once.
    if (state != vbNormal) normalPending_ = true;
    if (state == vbNormal && normalPending_) {
      normalPending_ = false;
      ApplyBounds(normal_);
    }
    if (state == vbMinimized) RaiseResize(true);
    return;
  }
  window_->setWindowState(s);
  WindowStateChanged();
}

void Form::WindowStateChanged() {
  int state = WindowState();
  if (window_->isVisible()) pendingState_ = state;
  if (state == vbNormal && normalPending_) {
    // Cleared before applying, so that the move and resize events this causes can update normal_
    // again.
    normalPending_ = false;
    ApplyBounds(normal_);
  }
  RaiseResize(true);
}

// Runs Form_Resize once for a new size; force runs it at an unchanged size too. The size is noted
// even while the form is not loaded, but the handler then does not run.
void Form::RaiseResize(bool force) {
  QSize size = window_->size();
  if (!force && size == lastResizeRaised_) return;
  lastResizeRaised_ = size;
  if (!loaded_) return;
  ++resizesRaised_;
  QPointer<QWidget> alive = client_;
  // Has to live across Form_Resize: it gathers what the handler places, for KeepPlacedControls to
  // pass into placedByResize_.
  detail::GeometryWrites writes;
  Form_Resize();
  // What the handler set of its controls is its own from now on.
  if (alive) detail::KeepPlacedControls(writes, placedByResize_);
}

// Only a change between the program's own forms counts; going to another program raises no
// Form_Deactivate here. g_activeForm is set before the handlers run and read again after the old
// form's, which may have activated yet another form.
void Form::WindowActivated() {
  if (g_activeForm == this) return;
  Form* old = g_activeForm;
  g_activeForm = this;
  if (IsAlive(old)) old->Form_Deactivate();
  if (g_activeForm == this && loaded_) Form_Activate();
}

void Form::SetMousePointer(int pointer) {
  mousePointer_ = pointer;
  int shape = QtCursorShapeFromPointer(pointer);
  if (shape < 0) window_->unsetCursor();
  else window_->setCursor(QCursor(Qt::CursorShape(shape)));
}

bool Form::Enabled() const { return window_->isEnabled(); }
void Form::SetEnabled(bool enabled) { window_->setEnabled(enabled); }

long Form::BackColor() const {
  // A negative value means that no colour was set; the palette's is given then.
  if (backColor_ >= 0) return backColor_;
  return ValueFromQColor(client_->palette().color(QPalette::Window));
}
void Form::SetBackColor(long colour) {
  backColor_ = colour;
  QPalette p = client_->palette();
  p.setColor(QPalette::Window, QColorFromValue(colour));
  client_->setPalette(p);
  client_->setAutoFillBackground(true);
}
long Form::ForeColor() const {
  if (foreColor_ >= 0) return foreColor_;
  return ValueFromQColor(client_->palette().color(QPalette::WindowText));
}
void Form::SetForeColor(long colour) {
  foreColor_ = colour;
  QPalette p = client_->palette();
  p.setColor(QPalette::WindowText, QColorFromValue(colour));
  client_->setPalette(p);
}

std::string Form::FontName() const { return text::FromQString(window_->font().family()); }
// Set on the window, from where Qt hands it down to widgets without a font of their own.
void Form::SetFontName(const std::string& name) { QFont f = window_->font(); f.setFamily(text::ToQString(name)); window_->setFont(f); }
double Form::FontSize() const { return window_->font().pointSizeF(); }
void Form::SetFontSize(double points) {
  if (points <= 0) return;
  QFont f = window_->font();
  f.setPointSizeF(points);
  window_->setFont(f);
}
bool Form::FontBold() const { return window_->font().bold(); }
void Form::SetFontBold(bool on) { QFont f = window_->font(); f.setBold(on); window_->setFont(f); }
bool Form::FontItalic() const { return window_->font().italic(); }
void Form::SetFontItalic(bool on) { QFont f = window_->font(); f.setItalic(on); window_->setFont(f); }
bool Form::FontUnderline() const { return window_->font().underline(); }
void Form::SetFontUnderline(bool on) { QFont f = window_->font(); f.setUnderline(on); window_->setFont(f); }

void Form::SetFocus() {
  if (!window_->isVisible()) return;
  window_->raise();
  window_->activateWindow();
}

Control* Form::ActiveControl() const {
  // The window's own focus widget, so an inactive form still tells which control had the focus.
  QWidget* focus = window_->focusWidget();
  if (!focus) return nullptr;
  return Control::FromWidget(focus);
}

// Builds the flags anew from the stored properties, so the setters may come in any order. Minimise
// and maximise buttons need the control box, and of the fixed borders only vbFixedSingle has them.
void Form::ApplyWindowFlags() {
  bool visible = window_->isVisible();
  Qt::WindowFlags flags = showInTaskbar_ ? Qt::Window : Qt::Tool;
  switch (borderStyle_) {
    case vbBSNone:
      flags |= Qt::FramelessWindowHint;
      break;
    case vbFixedSingle:
    case vbFixedDialog:
    case vbFixedToolWindow:
      flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
      if (controlBox_) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      if (borderStyle_ == vbFixedSingle && controlBox_) {
        if (minButton_) flags |= Qt::WindowMinimizeButtonHint;
        if (maxButton_) flags |= Qt::WindowMaximizeButtonHint;
      }
      break;
    default:
      flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
      if (controlBox_) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (minButton_) flags |= Qt::WindowMinimizeButtonHint;
        if (maxButton_) flags |= Qt::WindowMaximizeButtonHint;
      }
      break;
  }
  if (onTop_) flags |= Qt::WindowStaysOnTopHint;
  // Setting flags hides the window and can move it, so equal flags are left alone; otherwise place
  // and visibility are put back below.
  if (window_->windowFlags() == flags) return;
  QPoint pos = window_->pos();
  window_->setWindowFlags(flags);
  window_->move(pos);
  if (visible) window_->show();
}

void Form::SetAlwaysOnTop(bool on) { onTop_ = on; ApplyWindowFlags(); }
void Form::SetBorderStyle(int style) { borderStyle_ = style; ApplyWindowFlags(); }
void Form::SetShowInTaskbar(bool show) { showInTaskbar_ = show; ApplyWindowFlags(); }
void Form::SetControlBox(bool on) { controlBox_ = on; ApplyWindowFlags(); }
void Form::SetMinButton(bool on) { minButton_ = on; ApplyWindowFlags(); }
void Form::SetMaxButton(bool on) { maxButton_ = on; ApplyWindowFlags(); }

// Centres in the primary screen's whole area, not its work area. On a screen 28800 twips wide that
// starts at 0, a form of 4800 gets a left of (28800 - 4800) / 2 = 12000.
void Form::CenterOnScreen() {
  QScreen* screen = QGuiApplication::primaryScreen();
  QRect r = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  int sw = TwipsFromPixelsX(r.width());
  int sh = TwipsFromPixelsY(r.height());
  Bounds b = WindowState() == vbNormal ? LiveBounds() : normal_;
  b.left = TwipsFromPixelsX(r.x()) + (sw - b.width) / 2;
  b.top = TwipsFromPixelsY(r.y()) + (sh - b.height) / 2;
  SetBounds(b);
}

namespace {
QRect WorkAreaOf(const QWidget* window) {
  QScreen* screen = window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}
}  // namespace

int Form::WorkAreaWidth() const { return TwipsFromPixelsX(WorkAreaOf(window_).width()); }
int Form::WorkAreaHeight() const { return TwipsFromPixelsY(WorkAreaOf(window_).height()); }

QMargins Form::FrameMargins() const {
  // Estimated: the sides share the frame's width, the title bar takes the rest of its height.
  const int side = FrameWidthPixels() / 2;
  // For vbSizable, 8 wide and 30 high give sides of 4, a top of 26 and a bottom of 4.
  QMargins m(side, FrameHeightPixels() - side, side, side);
  if (borderStyle_ == vbBSNone) return m;
  auto told = [](const QWidget* w) {
    QRect frame = w->frameGeometry(), client = w->geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
  };
  QMargins real = window_->isVisible() ? told(window_) : QMargins();
  // A hidden window has no frame to measure, so a visible form with the same border style lends
  // its own. If there is none, the estimate stands.
  if (real.isNull()) {
    for (Form* f : AllForms()) {
      if (f == this || !f->window_ || !f->window_->isVisible() || f->borderStyle_ != borderStyle_) continue;
      real = told(f->window_);
      if (!real.isNull()) break;
    }
  }
  return QMargins(std::max(m.left(), real.left()), std::max(m.top(), real.top()), std::max(m.right(), real.right()),
                  std::max(m.bottom(), real.bottom()));
}

// Moves the window, frame included, into the work area of the screen under its centre, and shrinks
// it only where it is larger than that area.
void Form::BringOntoWorkArea() {
  Bounds b = LiveBounds();
  // The window's place is its frame's; its size counted here is the client area's and the frame
  // around it.
  const QMargins m = FrameMargins();
  const QSize client(std::max(0, PixelsFromTwipsX(b.width) - FrameWidthPixels()),
                     std::max(0, PixelsFromTwipsY(b.height) - FrameHeightPixels()));
  QRect frame(PixelsFromTwipsX(b.left), PixelsFromTwipsY(b.top), client.width() + m.left() + m.right(),
              client.height() + m.top() + m.bottom());
  QScreen* screen = QGuiApplication::screenAt(frame.center());
  if (!screen) screen = window_->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  if (area.isEmpty() || area.contains(frame)) return;
  QRect onto = frame;
  onto.setWidth(std::min(frame.width(), area.width()));
  onto.setHeight(std::min(frame.height(), area.height()));
  // In an area from 0 to 1920, a frame 400 wide at 1800 moves to 1920 - 400 = 1520. The width was
  // cut to the area before, so clamp's upper limit is never below its lower one.
  onto.moveLeft(std::clamp(frame.left(), area.left(), area.left() + area.width() - onto.width()));
  onto.moveTop(std::clamp(frame.top(), area.top(), area.top() + area.height() - onto.height()));
  if (onto == frame) return;
  // The real frame may take more than Width counts. With 400 counted and 408 real the extra is 8,
  // and a cut to 300 sets 292. A side that was not cut keeps its twips, free of rounding.
  const int extraW = frame.width() - PixelsFromTwipsX(b.width), extraH = frame.height() - PixelsFromTwipsY(b.height);
  Move(TwipsFromPixelsX(onto.left()), TwipsFromPixelsY(onto.top()),
       onto.width() == frame.width() ? b.width : TwipsFromPixelsX(onto.width() - extraW),
       onto.height() == frame.height() ? b.height : TwipsFromPixelsY(onto.height() - extraH));
}

void Form::CenterOn(const Form& other) {
  Bounds b = WindowState() == vbNormal ? LiveBounds() : normal_;
  b.left = other.Left() + (other.Width() - b.width) / 2;
  b.top = other.Top() + (other.Height() - b.height) / 2;
  SetBounds(b);
}

// Qt creates the menu bar when it is first asked for.
QMenuBar* Form::MenuBar() { return window_->menuBar(); }

std::vector<Menu*> Form::MenuTitles() const {
  std::vector<Menu*> out;
  for (Menu* m : titles_)
    if (m->Action()) out.push_back(m);
  return out;
}

namespace {
// Searches all levels below m, not m itself. A disabled item's shortcut does not count, though the
// items below it are still searched. A key that only begins a longer sequence is no match.
bool MenuHasShortcut(const Menu* m, const QKeySequence& keys) {
  for (Menu* item : m->Items()) {
    if (item->Action() && item->Action()->isEnabled() && !item->Action()->shortcut().isEmpty() &&
        item->Action()->shortcut().matches(keys) == QKeySequence::ExactMatch)
      return true;
    if (MenuHasShortcut(item, keys)) return true;
  }
  return false;
}
}  // namespace

bool Form::HasMenuShortcut(const QKeySequence& keys) const {
  for (Menu* title : titles_)
    if (MenuHasShortcut(title, keys)) return true;
  return false;
}

void Form::AddMenuTitle(Menu* title) { titles_.push_back(title); }
void Form::RemoveMenuTitle(Menu* title) { titles_.erase(std::remove(titles_.begin(), titles_.end(), title), titles_.end()); }

void Form::SetIcon(const QPixmap& icon) { window_->setWindowIcon(QIcon(icon)); }

void Form::PopupMenu(Menu& menu, int flags) { PopupAt(menu, QCursor::pos()); }

void Form::PopupMenu(Menu& menu, int flags, float x, float y) {
  QPoint px(PixelsFromTwipsX(int(x)), PixelsFromTwipsY(int(y)));
  PopupAt(menu, client_->mapToGlobal(px));
}

void Form::PopupAt(Menu& menu, const QPoint& globalPixels) { ShowPopupMenu(menu, globalPixels.x(), globalPixels.y()); }

void Form::SetDefaultButton(CommandButton* button) { defaultButton_ = button; }
void Form::SetCancelButton(CommandButton* button) { cancelButton_ = button; }

// Tells whether the button was pressed; if not, Key lets the key go on. Qt's isVisible is also
// false for a button in a hidden container.
bool Form::PressDefaultButton() {
  CommandButton* b = defaultButton_;
  if (!b || !b->Widget() || !b->Widget()->isVisible() || !b->Widget()->isEnabled()) return false;
  b->Press();
  return true;
}

bool Form::PressCancelButton() {
  CommandButton* b = cancelButton_;
  if (!b || !b->Widget() || !b->Widget()->isVisible() || !b->Widget()->isEnabled()) return false;
  b->Press();
  return true;
}

// Returns a copy, so callers can walk it while handlers load or destroy forms, checking IsAlive
// before each use.
std::vector<Form*> Form::LoadedForms() {
  std::vector<Form*> out;
  for (Form* f : AllForms())
    if (f->loaded_) out.push_back(f);
  return out;
}

Form* Form::ActiveForm() { return IsAlive(g_activeForm) ? g_activeForm : nullptr; }

// Asks the loaded forms even after one has cancelled, and unloads none. True means that some form
// cancelled, the reverse of what Unload returns.
bool Form::QueryUnloadAll(int unloadMode) {
  bool cancelled = false;
  for (Form* f : LoadedForms()) {
    if (!IsAlive(f)) continue;
    int cancel = 0;
    f->Form_QueryUnload(cancel, unloadMode);
    if (cancel) cancelled = true;
  }
  return cancelled;
}

void Form::DiscardAll() {
  for (Form* f : LoadedForms())
    if (IsAlive(f)) f->Discard();
  // Runs the deletions ScheduleDelete posted without waiting for the event loop to come round.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace platform::ui
