#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>

#include "platform/richtext/RichText.h"
#include "platform/richtext/Rtf.h"
#include "platform/richtext/TextChars.h"
#include "platform/text/Text.h"
#include "platform/ui/Units.h"

namespace platform::richtext {
using platform::ui::Event;
using platform::ui::Raise;
namespace {

int ShiftOf(Qt::KeyboardModifiers m) {
  int s = 0;
  if (m & Qt::ShiftModifier) s |= vbShiftMask;
  if (m & Qt::ControlModifier) s |= vbCtrlMask;
  if (m & Qt::AltModifier) s |= vbAltMask;
  return s;
}

int ButtonOf(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton: return vbLeftButton;
    case Qt::RightButton: return vbRightButton;
    case Qt::MiddleButton: return vbMiddleButton;
    default: return 0;
  }
}

int ButtonsOf(Qt::MouseButtons b) {
  int v = 0;
  if (b & Qt::LeftButton) v |= vbLeftButton;
  if (b & Qt::RightButton) v |= vbRightButton;
  if (b & Qt::MiddleButton) v |= vbMiddleButton;
  return v;
}

// The platform's virtual-key code of a Qt key (0 when it has none).
int KeyCodeOf(const QKeyEvent* e) {
  int k = e->key();
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 0x70 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
  }
}

}  // namespace

class RichTextBox::EditWidget : public QTextEdit {
 public:
  EditWidget(RichTextBox* box, QWidget* parent) : QTextEdit(parent), box_(box) {
    setContextMenuPolicy(Qt::NoContextMenu);  // the forms pop up their own menus on MouseUp
  }
  RichTextBox* box_;

 protected:
  QPoint BoxPoint(const QPoint& viewportPoint) const { return viewport()->mapTo(this, viewportPoint); }
  void RaiseMouse(const Event<int, int, float, float>& ev, int button, QMouseEvent* e) {
    QPoint p = BoxPoint(e->position().toPoint());
    Raise(ev, button, ShiftOf(e->modifiers()), float(platform::ui::TwipsFromPixelsX(p.x())),
          float(platform::ui::TwipsFromPixelsY(p.y())));
  }

  void mousePressEvent(QMouseEvent* e) override {
    QTextEdit::mousePressEvent(e);
    if (box_) RaiseMouse(box_->MouseDown, ButtonOf(e->button()), e);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    QTextEdit::mouseReleaseEvent(e);
    if (!box_) return;
    RaiseMouse(box_->MouseUp, ButtonOf(e->button()), e);
    if (box_ && e->button() == Qt::LeftButton && viewport()->rect().contains(e->position().toPoint()))
      Raise(box_->Click);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    QTextEdit::mouseMoveEvent(e);
    if (box_) RaiseMouse(box_->MouseMove, ButtonsOf(e->buttons()), e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    QTextEdit::mouseDoubleClickEvent(e);
    if (box_) Raise(box_->DblClick);
  }

  void keyPressEvent(QKeyEvent* e) override {
    if (!box_) return QTextEdit::keyPressEvent(e);
    int code = KeyCodeOf(e);
    if (code) {
      Raise(box_->KeyDown, code, ShiftOf(e->modifiers()));
      if (!box_) return;
      if (code == 0) {
        e->accept();
        return;
      }
    }
    QString text = e->text();
    if (!text.isEmpty() && (text.at(0).unicode() >= 0x20 || text.at(0) == u'\r' || text.at(0) == u'\b' ||
                            text.at(0) == u'\t' || text.at(0) == u'\x1b')) {
      int ascii = text.at(0).unicode();
      const int original = ascii;
      Raise(box_->KeyPress, ascii);
      if (!box_) return;
      if (ascii == 0) {
        e->accept();
        return;
      }
      if (ascii != original) {
        // The handler replaced the key: type the character it asked for instead.
        if (!isReadOnly()) {
          QTextCursor c = textCursor();
          if (ascii == 13) c.insertBlock();
          else if (ascii == 8) c.deletePreviousChar();
          else if (ascii >= 0x20 && ascii < 0x10000) c.insertText(QString(QChar(char16_t(ascii))));
          setTextCursor(c);
        }
        e->accept();
        return;
      }
    }
    QTextEdit::keyPressEvent(e);
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    if (box_) {
      int code = KeyCodeOf(e);
      if (code) {
        Raise(box_->KeyUp, code, ShiftOf(e->modifiers()));
        if (code == 0) {
          e->accept();
          return;
        }
      }
    }
    QTextEdit::keyReleaseEvent(e);
  }

  // The clipboard and drops carry our RTF and plain text; other rich formats come in as text,
  // so the document only ever holds what the writer can write.
  QMimeData* createMimeDataFromSelection() const override {
    auto* data = new QMimeData;
    QTextCursor c = textCursor();
    QString plain = c.selectedText();
    plain.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    plain.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
    data->setText(plain);
    std::string rtf = WriteRtf(*document(), c.selectionStart(), c.selectionEnd());
    data->setData(QStringLiteral("text/rtf"), QByteArray(rtf.data(), qsizetype(rtf.size())));
    return data;
  }
  bool canInsertFromMimeData(const QMimeData* source) const override {
    return source->hasFormat(QStringLiteral("text/rtf")) || source->hasFormat(QStringLiteral("application/rtf")) ||
           source->hasText();
  }
  void insertFromMimeData(const QMimeData* source) override {
    QTextCursor c = textCursor();
    QByteArray rtf = source->data(QStringLiteral("text/rtf"));
    if (rtf.isEmpty()) rtf = source->data(QStringLiteral("application/rtf"));
    if (rtf.isEmpty() || !InsertRtf(std::string_view(rtf.constData(), std::size_t(rtf.size())), c)) {
      if (!source->hasText()) return;
      c.insertText(detail::SanitizePlainText(source->text(), true));
    }
    setTextCursor(c);
    ensureCursorVisible();
  }
};

RichTextBox::RichTextBox(QWidget* parent) : Control(nullptr), ownDocument_(std::make_unique<QTextDocument>()) {
  edit_ = new EditWidget(this, parent);
  SetWidget(edit_);
  edit_->setDocument(ownDocument_.get());
  ownDocument_->setDefaultFont(edit_->font());
  edit_->setAcceptRichText(true);
  edit_->setTabChangesFocus(false);
  fallbackCursor_ = QTextCursor(ownDocument_.get());
  Attach(ownDocument_.get(), true);
  connections_.push_back(QObject::connect(edit_, &QTextEdit::cursorPositionChanged, edit_, [this] { SelectionMoved(); }));
  connections_.push_back(QObject::connect(edit_, &QTextEdit::selectionChanged, edit_, [this] { SelectionMoved(); }));
  lastSelStart_ = 0;
  lastSelLength_ = 0;
}

RichTextBox::~RichTextBox() {
  for (auto& c : connections_) QObject::disconnect(c);
  if (QWidget* w = Widget()) {
    static_cast<EditWidget*>(w)->box_ = nullptr;
    delete w;  // before the document it shows
  }
  fallbackCursor_ = QTextCursor();
  Detach();
}

QTextEdit* RichTextBox::Edit() const { return Widget() ? edit_ : nullptr; }

void RichTextBox::SetLocked(bool locked) {
  locked_ = locked;
  if (!Widget()) return;
  edit_->setReadOnly(locked);
  // A locked box still shows the caret and lets the user select and move with the keys.
  edit_->setTextInteractionFlags(locked ? (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)
                                        : Qt::TextEditorInteraction);
}

QTextCursor RichTextBox::Cursor() const { return Widget() ? edit_->textCursor() : fallbackCursor_; }

void RichTextBox::SetCursor(const QTextCursor& cursor) {
  if (Widget())
    edit_->setTextCursor(cursor);
  else
    fallbackCursor_ = cursor;
}

long RichTextBox::DefaultColour() const {
  if (!Widget()) return 0;
  return platform::ui::ValueFromQColor(edit_->palette().color(QPalette::Text));
}

void RichTextBox::AfterChange() { SelectionMoved(); }

void RichTextBox::TextChanged() { Raise(Change); }

void RichTextBox::SelectionMoved() {
  long start = SelStart(), length = SelLength();
  if (start == lastSelStart_ && length == lastSelLength_) return;
  lastSelStart_ = start;
  lastSelLength_ = length;
  Raise(SelChange);
}

}  // namespace platform::richtext
