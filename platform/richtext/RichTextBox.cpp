/*
 * Shows a document that the box owns in a Qt editor widget and lets the shared rich-text
 * properties work on it through the widget's cursor. Property calls come in by Cursor() and
 * SetCursor(); while no widget exists, a spare cursor on the same document takes its place. Moves
 * by the user arrive as editor signals and moves by code through AfterChange(), and both end in
 * SelectionMoved(), which raises SelChange when the byte positions differ from the last ones. Copy
 * and paste go through the RTF writer and reader.
 */
#include <QMimeData>
#include <QMouseEvent>
#include <QTextDocument>
#include <QTextEdit>

#include "platform/richtext/RichText.h"
#include "platform/richtext/Rtf.h"
#include "platform/richtext/TextChars.h"
#include "platform/ui/Units.h"

namespace platform::richtext {
using platform::ui::Raise;

// The clipboard carries our RTF and plain text; other rich formats come in as text, so the
// document only ever holds what the writer can write.
class RichTextBox::EditWidget : public QTextEdit {
 public:
  explicit EditWidget(QWidget* parent) : QTextEdit(parent) {
    setContextMenuPolicy(Qt::NoContextMenu);  // the forms pop up their own menus on MouseUp
  }

 protected:
  // Mouse events end here: one the editor leaves unused (a right click) would otherwise travel
  // on from the viewport to the box and be reported twice.
  void mousePressEvent(QMouseEvent* e) override {
    QTextEdit::mousePressEvent(e);
    e->accept();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    QTextEdit::mouseReleaseEvent(e);
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    QTextEdit::mouseMoveEvent(e);
    e->accept();
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    QTextEdit::mouseDoubleClickEvent(e);
    e->accept();
  }

  // selectedText() gives U+2029 for a paragraph end and U+2028 for a \line break; both become \n
  // in the plain text. The caller owns the returned data.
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
  // Must accept the same formats insertFromMimeData reads: Qt asks here before it offers a paste
  // or a drop.
  bool canInsertFromMimeData(const QMimeData* source) const override {
    return source->hasFormat(QStringLiteral("text/rtf")) || source->hasFormat(QStringLiteral("application/rtf")) ||
           source->hasText();
  }
  void insertFromMimeData(const QMimeData* source) override {
    QTextCursor c = textCursor();
    QByteArray rtf = source->data(QStringLiteral("text/rtf"));
    if (rtf.isEmpty()) rtf = source->data(QStringLiteral("application/rtf"));
    // InsertRtf leaves the text alone when it returns false, so data that is labelled RTF but is
    // not can still fall back to the plain text.
    if (rtf.isEmpty() || !InsertRtf(std::string_view(rtf.constData(), std::size_t(rtf.size())), c)) {
      if (!source->hasText()) return;
      c.insertText(detail::SanitizePlainText(source->text(), true));
    }
    setTextCursor(c);
    ensureCursorVisible();
  }
};

RichTextBox::RichTextBox(platform::ui::Container& parent)
    : Control(parent, new EditWidget(parent.ContainerWidget())), ownDocument_(std::make_unique<QTextDocument>()) {
  Init();
}

RichTextBox::RichTextBox() : Control(new EditWidget(nullptr)), ownDocument_(std::make_unique<QTextDocument>()) {
  Init();
}

void RichTextBox::Init() {
  edit_ = static_cast<QTextEdit*>(Widget());
  edit_->setDocument(ownDocument_.get());
  ownDocument_->setDefaultFont(edit_->font());
  edit_->setAcceptRichText(true);
  edit_->setTabChangesFocus(false);
  fallbackCursor_ = QTextCursor(ownDocument_.get());
  // SelectionMoved reads its positions from the attached document, so this comes before the
  // signals are connected.
  Attach(ownDocument_.get(), true);
  connections_.push_back(QObject::connect(edit_, &QTextEdit::cursorPositionChanged, edit_, [this] { SelectionMoved(); }));
  connections_.push_back(QObject::connect(edit_, &QTextEdit::selectionChanged, edit_, [this] { SelectionMoved(); }));
  // The caret of an empty document stands at 0 with nothing selected, so the first SelChange comes
  // with the first real move.
  lastSelStart_ = 0;
  lastSelLength_ = 0;
}

// The signals go first, so that deleting the widget cannot call back into a box being destroyed.
// Detach runs while ownDocument_ still exists, as members are destroyed after this body.
RichTextBox::~RichTextBox() {
  for (auto& c : connections_) QObject::disconnect(c);
  if (QWidget* w = Widget()) delete w;  // before the document it shows
  fallbackCursor_ = QTextCursor();
  Detach();
}

QTextEdit* RichTextBox::Edit() const { return Widget() ? edit_ : nullptr; }

void RichTextBox::SetLocked(bool locked) {
  locked_ = locked;
  if (!Widget()) return;
  // setReadOnly sets interaction flags of its own, so the call below has to follow it.
  edit_->setReadOnly(locked);
  // A locked box still shows the caret and lets the user select and move with the keys.
  edit_->setTextInteractionFlags(locked ? (Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard)
                                        : Qt::TextEditorInteraction);
}

void RichTextBox::SetBreaksAnywhere(bool on) {
  if (on == breaksAnywhere_) return;
  breaksAnywhere_ = on;
  if (Widget()) edit_->setWordWrapMode(on ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
}

long RichTextBox::PositionAt(float x, float y) const {
  if (!Widget()) return 0;
  // Adding 0.5 rounds to the nearest twip: 14.6 becomes 15. The point counts from the box's
  // corner, while cursorForPosition wants it from the viewport's, hence the mapping.
  const QPoint inBox(platform::ui::PixelsFromTwipsX(int(x + 0.5f)), platform::ui::PixelsFromTwipsY(int(y + 0.5f)));
  return ByteFromDocPos(edit_->cursorForPosition(edit_->viewport()->mapFrom(edit_, inBox)).position());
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
  // Stored before raising, so a handler that touches the selection compares against the current
  // values. One move can fire both editor signals, and the second finds nothing new.
  lastSelStart_ = start;
  lastSelLength_ = length;
  Raise(SelChange);
}

}  // namespace platform::richtext
