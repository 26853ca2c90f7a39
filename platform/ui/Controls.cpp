/*
 * Wraps Qt widgets as the controls a program sees, with sizes in twips, text as byte strings and
 * positions counted in bytes. Each control makes its widget in its constructor and hands it to the
 * Control base; the accessors then cast Widget() back to the concrete type, so the widget and the
 * flags that tell its type must change together. Setters write to the widget, to a field, or to
 * both, and the controls that can size themselves end in Fit. Qt signals are turned into Raise
 * calls, so a change made by code can raise the same event as one made by the user. Where a
 * property needs another widget type, the state is read first, the widget replaced, the signals
 * wired again and the state put back.
 */
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>

#include "platform/text/Text.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/Form.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Units.h"

namespace platform::ui {
namespace {

// A caption as a label shows it: "&x" underlines nothing here, "&&" is one "&".
QString DisplayCaption(const std::string& caption) { return detail::Shown(text::ToQString(caption)); }

// Values other than right and centre fall to left. The vertical part is top in each case; callers
// with a single-line edit mask it off.
Qt::Alignment QtAlignment(int alignment) {
  switch (alignment) {
    case vbRightJustify: return Qt::AlignRight | Qt::AlignTop;
    case vbCenter: return Qt::AlignHCenter | Qt::AlignTop;
    default: return Qt::AlignLeft | Qt::AlignTop;
  }
}

// Byte length of a Qt text as the program sees it (UTF-8, newlines as CR LF when `crlf`).
std::size_t ByteLength(const QString& s, bool crlf) {
  // Qt holds a line end as one '\n', which is one byte in UTF-8; the CR the program sees in front
  // of it adds one more for each.
  std::size_t n = text::FromQString(s).size();
  if (crlf) n += std::size_t(s.count('\n'));
  return n;
}

// Turns a Qt index (UTF-16 units) into a byte offset by measuring the text before it. For "é\nb"
// with `crlf`, index 2 gives 2 bytes for "é" plus 2 for CR LF, so 4. An index outside the text is
// clamped to its ends.
int BytePosFromQt(const QString& s, int qtIndex, bool crlf) {
  qtIndex = std::clamp(qtIndex, 0, int(s.size()));
  return int(ByteLength(s.left(qtIndex), crlf));
}

// The reverse of BytePosFromQt: walks the text adding up the UTF-8 size of each character until
// the byte offset is reached. Zero or less gives the start, and an offset beyond the text gives
// its end.
int QtPosFromBytes(const QString& s, int bytePos, bool crlf) {
  if (bytePos <= 0) return 0;
  std::size_t bytes = 0;
  for (qsizetype i = 0; i < s.size(); ++i) {
    std::size_t n;
    QChar c = s[i];
    // A surrogate pair is two QChars but one character of four bytes, so it is counted once and
    // the loop steps over its second half.
    if (c.isHighSurrogate() && i + 1 < s.size()) n = 4;
    else if (c == '\n') n = crlf ? 2 : 1;
    else if (c.unicode() < 0x80) n = 1;
    else if (c.unicode() < 0x800) n = 2;
    else n = 3;
    // An offset inside a character goes back to that character's start. In "é\nb" with `crlf`,
    // offset 3 lies between CR and LF: 2 + 2 is more than 3, so the result is index 1, before the
    // line end.
    if (bytes + n > std::size_t(bytePos)) return int(i);
    bytes += n;
    if (n == 4) ++i;
    if (bytes == std::size_t(bytePos)) return int(i + 1);
  }
  return int(s.size());
}

// Decodes program text for a Qt widget. With `crlf`, CR LF pairs and lone CRs both become '\n',
// the one line end that ToProgramText expects on the way back.
QString FromProgramText(const std::string& bytes, bool crlf) {
  QString s = text::ToQString(bytes);
  if (crlf) {
    // The pairs must go first: replacing '\r' first would turn each CR LF into two line ends.
    s.replace("\r\n", "\n");
    s.replace('\r', '\n');
  }
  return s;
}

// Encodes widget text for the program. It relies on the text holding bare '\n' line ends; a CR
// already in front of one would come out doubled.
std::string ToProgramText(const QString& s, bool crlf) {
  if (!crlf) return text::FromQString(s);
  QString t = s;
  t.replace('\n', "\r\n");
  return text::FromQString(t);
}

// A frame that draws a pixmap unscaled at the top left of its contents, inside the border. Whoever
// assigns `pixmap` must also call update(), since a plain field starts no repaint.
class PictureWidget : public QFrame {
 public:
  using QFrame::QFrame;
  QPixmap pixmap;

 protected:
  void paintEvent(QPaintEvent* e) override {
    QFrame::paintEvent(e);
    if (pixmap.isNull()) return;
    QPainter p(this);
    p.drawPixmap(contentsRect().topLeft(), pixmap);
  }
};

// Paints a Shape. It keeps no drawing state of its own but reads the Shape's properties at each
// paint, so the Shape must live as long as this widget can be painted.
class ShapeWidget : public QWidget {
 public:
  explicit ShapeWidget(QWidget* parent, Shape* shape) : QWidget(parent), shape_(shape) {
    // Mouse events pass through to the widget beneath, as a shape has none of its own to handle.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Kinds from vbShapeOval up have curved edges and are smoothed; the straight-sided ones below
    // it stay sharp.
    p.setRenderHint(QPainter::Antialiasing, shape_->Kind() >= vbShapeOval);
    QPen pen(QColorFromValue(shape_->BorderColor()));
    int bw = std::max(1, shape_->BorderWidth());
    pen.setWidth(bw);
    if (shape_->BorderStyle() == 0) pen = Qt::NoPen;
    p.setPen(pen);
    // The pen is centred on the outline, so half its width is taken off each side to keep the
    // stroke inside the widget. A 100 by 50 widget with a border of 2 gives a rectangle from (1,
    // 1) to (98.5, 48.5).
    QRectF r = QRectF(rect()).adjusted(bw / 2.0, bw / 2.0, -bw / 2.0 - 0.5, -bw / 2.0 - 0.5);
    int kind = shape_->Kind();
    if (kind == vbShapeSquare || kind == vbShapeCircle || kind == vbShapeRoundedSquare) {
      // The equal-sided kinds use the shorter side and are centred along the longer one. The 97.5
      // by 47.5 rectangle from that example becomes a 47.5 square starting at x = 26.
      double side = std::min(r.width(), r.height());
      r = QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
    }
    // The background goes down first so that the fill, drawn next over the same outline, can cover
    // it. With a fill style that is not solid the brush is empty and the background stays visible.
    if (shape_->BackStyle() == vbOpaque) {
      p.setBrush(QColorFromValue(shape_->ShapeBackColor()));
      Draw(p, r, kind);
    }
    p.setBrush(shape_->FillStyle() == vbFSSolid ? QBrush(QColorFromValue(shape_->FillColor())) : QBrush(Qt::NoBrush));
    Draw(p, r, kind);
  }

 private:
  static void Draw(QPainter& p, const QRectF& r, int kind) {
    switch (kind) {
      case vbShapeOval:
      case vbShapeCircle: p.drawEllipse(r); break;
      case vbShapeRoundedRectangle:
      // The corner radii are a tenth of each side, so they scale with the shape and differ between
      // x and y when the sides do.
      case vbShapeRoundedSquare: p.drawRoundedRect(r, r.width() / 10, r.height() / 10); break;
      default: p.drawRect(r); break;
    }
  }
  Shape* shape_;
};

// Draws one straight line between two points given in its own coordinates. Line::Place sets the
// geometry and the points together.
class LineWidget : public QWidget {
 public:
  explicit LineWidget(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
  QPoint from, to;
  QColor colour;
  int width = 1;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QPen pen(colour);
    pen.setWidth(width);
    p.setPen(pen);
    p.drawLine(from, to);
  }
};

}  // namespace

// ---- Picture ----

int Picture::Width() const { return TwipsFromPixelsX(pixmap_.width()); }
int Picture::Height() const { return TwipsFromPixelsY(pixmap_.height()); }

// Reads an image file into `out`. An empty path is a success that clears the picture; a file that
// cannot be read returns false and leaves `out` as it was, so a caller can keep showing the old
// picture.
bool LoadPicture(const std::string& path, Picture& out) {
  if (path.empty()) {
    out = Picture();
    return true;
  }
  QImageReader reader(text::ToQString(path));
  // Applies the orientation stored in the image, such as a camera's EXIF rotation, so the pixmap
  // is upright and its width and height match what is shown.
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) return false;
  out = Picture(QPixmap::fromImage(image));
  return true;
}

// Returns an empty picture when the load fails, so a caller that must tell a failure from an empty
// path needs the bool overload.
Picture LoadPicture(const std::string& path) {
  Picture p;
  LoadPicture(path, p);
  return p;
}

// ---- Label ----

namespace detail {

// Returns the text unchanged if it fits, otherwise its longest fitting start followed by "...".
// When not even the dots fit, the result is the dots alone.
QString WithEndEllipsis(const QString& text, const QFontMetricsF& fm, double width) {
  if (fm.horizontalAdvance(text) <= width) return text;
  const QString dots = QStringLiteral("...");
  // The longest start that fits before the dots, never half a surrogate pair.
  qsizetype lo = 0, hi = text.size();
  while (lo < hi) {
    // Rounding up is what ends the search: with lo = 3 and hi = 4 a rounded-down mid would be 3,
    // and setting lo to 3 again would loop for ever.
    qsizetype mid = (lo + hi + 1) / 2;
    if (fm.horizontalAdvance(text.left(mid) + dots) <= width) lo = mid;
    else hi = mid - 1;
  }
  if (lo > 0 && text[lo - 1].isHighSurrogate()) --lo;
  return text.left(lo) + dots;
}

}  // namespace detail

namespace {

// A label's widget: in the end-ellipsis mode it draws its text on one line, cut with "..." where
// it is wider than the label, and keeps the whole text in its tool tip while it is cut.
class LabelWidget : public QLabel {
 public:
  using QLabel::QLabel;
  // Code that changes this flag or the text must call Refresh afterwards, so that `cut` and the
  // tool tip follow.
  bool ellipsis = false;
  bool cut = false;
  QString ownTip;  // the tool tip the program gave it, back once the text is whole again

  QString Shown() const {
    return detail::WithEndEllipsis(text(), QFontMetricsF(font()), contentsRect().width() - 2 * margin());
  }
  // Works out again whether the text is cut and swaps the tool tip to match. It must run after
  // each change of text, font, width or mode.
  void Refresh() {
    bool now = ellipsis && Shown() != text();
    // The program's tip is saved just on the step from whole to cut. Saving it again while cut
    // would store the full text put there by this method and lose the program's own tip.
    if (now && !cut) ownTip = toolTip();
    if (now) setToolTip(text());
    else if (cut) setToolTip(ownTip);
    cut = now;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    // Outside the ellipsis mode the label draws as a plain QLabel, wrapping included.
    if (!ellipsis) return QLabel::paintEvent(e);
    QPainter p(this);
    drawFrame(&p);
    QRect r = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    Qt::Alignment a = alignment() & ~Qt::TextWordWrap;
    style()->drawItemText(&p, r, int(a), palette(), isEnabled(), Shown(), foregroundRole());
  }
  void resizeEvent(QResizeEvent* e) override {
    QLabel::resizeEvent(e);
    if (ellipsis) Refresh();
  }
  void changeEvent(QEvent* e) override {
    QLabel::changeEvent(e);
    // Just a font change matters here, as it changes the measured width. Setting the tool tip in
    // Refresh sends a change event too, and the type check keeps that from calling Refresh again.
    if (ellipsis && e->type() == QEvent::FontChange) Refresh();
  }
};

// Gives null for a null pointer or a label of another type, which the callers test for.
LabelWidget* AsLabelWidget(QLabel* l) { return dynamic_cast<LabelWidget*>(l); }

}  // namespace

Label::Label(Container& parent, const std::string& caption)
    : Control(parent, new LabelWidget(parent.ContainerWidget())) {
  label()->setTextFormat(Qt::PlainText);  // message headers hold "<...>": never markup
  // The widget wraps from the start, while the WordWrap property starts out false. Fit switches
  // the widget's wrapping off for an auto-sized label whose property is not set.
  label()->setWordWrap(true);
  label()->setAlignment(QtAlignment(alignment_));
  SetCaption(caption);
  StackAsGraphic();
}

QLabel* Label::label() const { return static_cast<QLabel*>(Widget()); }

// Stores the caption as given and shows the form DisplayCaption makes of it. The cut state is
// refreshed and the size fitted before Change is raised, so a handler sees the label in its final
// state; setting the same caption again raises nothing.
void Label::SetCaption(const std::string& caption) {
  bool changed = caption != caption_;
  caption_ = caption;
  if (label()) {
    QString shown = DisplayCaption(caption);
    label()->setText(shown);
    NoteCaption(shown);
    if (LabelWidget* l = AsLabelWidget(label()); l && l->ellipsis) l->Refresh();
  }
  Fit();
  if (changed) Raise(Change);
}

bool Label::EndEllipsis() const {
  LabelWidget* l = AsLabelWidget(label());
  return l && l->ellipsis;
}

// Turning the mode off also goes through Refresh, which then finds the text not cut and puts the
// program's own tool tip back.
void Label::SetEndEllipsis(bool on) {
  LabelWidget* l = AsLabelWidget(label());
  if (!l || l->ellipsis == on) return;
  l->ellipsis = on;
  l->Refresh();
}

bool Label::CaptionCut() const {
  LabelWidget* l = AsLabelWidget(label());
  return l && l->cut;
}

void Label::SetAlignment(int alignment) {
  alignment_ = alignment;
  label()->setAlignment(QtAlignment(alignment));
}

void Label::SetAutoSize(bool on) {
  autoSize_ = on;
  Fit();
}

// Kept as a dynamic property on the widget, apart from QLabel's own wrap flag. Until it is set the
// property is invalid and reads as false.
bool Label::WordWrap() const { return label()->property("orvaneWordWrap").toBool(); }

void Label::SetWordWrap(bool on) {
  label()->setProperty("orvaneWordWrap", on);
  Fit();
}

// Sizes an auto-sized label to its text. With word wrap the width is kept and the height follows
// from it; without, both come from the size hint on unwrapped lines. Does nothing while auto-size
// is off.
void Label::Fit() {
  QLabel* l = label();
  if (!l || !autoSize_) return;
  if (WordWrap()) {
    l->setWordWrap(true);
    int h = l->heightForWidth(l->width());
    if (h > 0) l->resize(l->width(), h);
  } else {
    l->setWordWrap(false);
    l->resize(l->sizeHint());
  }
}

void Label::SetBackStyle(int style) {
  backStyle_ = style;
  if (style == vbTransparent) label()->setAutoFillBackground(false);
  else if (BackColor() >= 0 && label()->testAttribute(Qt::WA_SetPalette)) label()->setAutoFillBackground(true);
}

void Label::SetBackColor(long colour) {
  Control::SetBackColor(colour);
  // The colour is still passed to the base, but a transparent label must end up with its fill off
  // whatever the base did.
  if (backStyle_ == vbTransparent) label()->setAutoFillBackground(false);
}

void Label::SetBorderStyle(int style) {
  borderStyle_ = style;
  label()->setFrameShape(style == vbBSSingle ? QFrame::Box : QFrame::NoFrame);
}

void Label::CopyDesignFrom(const Control& other) {
  Control::CopyDesignFrom(other);
  if (auto* o = dynamic_cast<const Label*>(&other)) {
    SetAlignment(o->alignment_);
    SetBackStyle(o->backStyle_);
    SetBorderStyle(o->borderStyle_);
    // Assigned directly, not through SetAutoSize, so that the label is fitted in SetCaption below,
    // with the copied caption in place.
    autoSize_ = o->autoSize_;
    SetCaption(o->caption_);
  }
}

// ---- TextBox ----

TextBox::TextBox(Container& parent, bool multiLine)
    : Control(parent, multiLine ? static_cast<QWidget*>(new QPlainTextEdit(parent.ContainerWidget()))
                                : static_cast<QWidget*>(new QLineEdit(parent.ContainerWidget()))),
      multiLine_(multiLine) {
  Wire();
}

// Exactly one of line() and plain() is non-null while a widget exists. The casts are unchecked and
// go by `multiLine_`, so that flag must match the widget's real type whenever either is called.
QLineEdit* TextBox::line() const { return multiLine_ ? nullptr : static_cast<QLineEdit*>(Widget()); }
QPlainTextEdit* TextBox::plain() const { return multiLine_ ? static_cast<QPlainTextEdit*>(Widget()) : nullptr; }

// Connects the signals and applies the stored settings to the current widget. It runs for the
// first widget and again after SetMultiLine puts in a new one, which starts without connections or
// settings.
void TextBox::Wire() {
  if (auto* l = line()) {
    QObject::connect(l, &QLineEdit::textChanged, [this] { Raise(Change); });
    l->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767 * 64);
    // Passes just the horizontal part: the AlignTop that QtAlignment adds would move the text to
    // the top edge of a single-line box.
    l->setAlignment(QtAlignment(alignment_) & Qt::AlignHorizontal_Mask);
    ApplyPassword();
  } else if (auto* p = plain()) {
    // Tab moves on to the next control instead of putting a tab character in the text.
    p->setTabChangesFocus(true);
    QObject::connect(p, &QPlainTextEdit::textChanged, [this] {
      // setPlainText below emits textChanged again from inside this handler. The flag swallows
      // that inner call, so an edit over the limit raises one Change, after the text has been
      // shortened.
      if (enforcing_) return;
      if (maxLength_ > 0) {
        QString t = plain()->toPlainText();
        // QPlainTextEdit has no length limit, so it is enforced after the edit. With a limit of 5,
        // "abcdefg" and the cursor at 7 become "abcde" with the cursor at 5. The limit counts
        // UTF-16 units, not the bytes used by SelStart and SelLength.
        if (t.size() > maxLength_) {
          enforcing_ = true;
          QTextCursor c = plain()->textCursor();
          int pos = c.position();
          plain()->setPlainText(t.left(maxLength_));
          c = plain()->textCursor();
          c.setPosition(std::min(pos, maxLength_));
          plain()->setTextCursor(c);
          enforcing_ = false;
        }
      }
      Raise(Change);
    });
  }
}

QString TextBox::QtText() const { return line() ? line()->text() : plain()->toPlainText(); }

// Single-line text goes out as it is; multi-line text gets CR LF line ends. The selection methods
// pass the same flag, so their offsets match this string.
std::string TextBox::Text() const { return ToProgramText(QtText(), multiLine_); }

void TextBox::SetText(const std::string& t) {
  QString s = FromProgramText(t, multiLine_);
  if (auto* l = line()) {
    // The design's text: the layout gives the box room to show it whole.
    NoteCaption(s);
    // Text that is already there is left alone, which keeps the cursor and selection and raises no
    // Change.
    if (l->text() == s) return;
    l->setText(s);
    // Text the program sets shows from its beginning, not scrolled to its end.
    l->setCursorPosition(0);
  } else {
    if (plain()->toPlainText() == s) return;
    plain()->setPlainText(s);
  }
}

// Swaps the widget for one of the other type and carries the text over. Putting text that is not
// empty back raises Change, because the new widget is already wired by then.
void TextBox::SetMultiLine(bool on) {
  if (on == multiLine_) return;
  // Must be read before the flag flips, since Text() picks the widget type by `multiLine_`. From
  // the flip until ReplaceWidget, line() and plain() would cast to the wrong type.
  std::string text = Text();
  multiLine_ = on;
  QWidget* parent = Widget() ? Widget()->parentWidget() : nullptr;
  QWidget* w = on ? static_cast<QWidget*>(new QPlainTextEdit(parent)) : static_cast<QWidget*>(new QLineEdit(parent));
  ReplaceWidget(w);
  Wire();
  SetLocked(false);
  SetText(text);
}

void TextBox::ApplyPassword() {
  QLineEdit* l = line();
  if (!l) return;
  if (passwordChar_.empty()) {
    l->setEchoMode(QLineEdit::Normal);
    l->setStyleSheet(QString());
    return;
  }
  l->setEchoMode(QLineEdit::Password);
  QString ch = text::ToQString(passwordChar_);
  // The style sheet property takes the character as a code point number, so '*' is written as 42.
  // The '*' also stands in when the stored bytes decode to nothing.
  uint code = ch.isEmpty() ? '*' : ch.toUcs4().value(0);
  l->setStyleSheet(QString("QLineEdit { lineedit-password-character: %1; }").arg(code));
}

void TextBox::SetPasswordChar(const std::string& ch) {
  // One character: the first of what was given.
  QString q = text::ToQString(ch);
  // A character outside the basic plane takes two QChars, so both are kept; one alone would be
  // half a pair.
  passwordChar_ = q.isEmpty() ? std::string() : text::FromQString(q.left(q[0].isHighSurrogate() ? 2 : 1));
  ApplyPassword();
}

void TextBox::SetMaxLength(int length) {
  // Negative lengths become 0, which means no limit set. A single-line box cuts its text at once,
  // whereas a multi-line box applies a new limit at its next text change.
  maxLength_ = std::max(0, length);
  if (auto* l = line()) l->setMaxLength(maxLength_ > 0 ? maxLength_ : 32767 * 64);
}

bool TextBox::Locked() const { return line() ? line()->isReadOnly() : plain()->isReadOnly(); }
void TextBox::SetLocked(bool on) {
  if (auto* l = line()) l->setReadOnly(on);
  else plain()->setReadOnly(on);
}

void TextBox::SetAlignment(int alignment) {
  alignment_ = alignment;
  if (auto* l = line()) l->setAlignment(QtAlignment(alignment) & Qt::AlignHorizontal_Mask);
}

int TextBox::QtCursor() const { return line() ? line()->cursorPosition() : plain()->textCursor().position(); }

// The fixed end of the selection, opposite the cursor. QLineEdit does not report it, so it is
// derived: for a selection from 2 to 5 with the cursor at 2 the anchor is 5, and with the cursor
// at 5 it is 2.
int TextBox::QtAnchor() const {
  if (auto* l = line()) {
    if (!l->hasSelectedText()) return l->cursorPosition();
    int start = l->selectionStart();
    int end = l->selectionEnd();
    return l->cursorPosition() == start ? end : start;
  }
  return plain()->textCursor().anchor();
}

// Selects from anchor to cursor and leaves the cursor at its own end, so a selection made
// backwards stays backwards. Equal values just place the cursor.
void TextBox::SetQtSelection(int anchor, int cursor) {
  if (auto* l = line()) {
    l->setCursorPosition(anchor);
    // The length is negative when the cursor lies before the anchor, which QLineEdit takes as
    // selecting to the left.
    if (cursor != anchor) l->setSelection(anchor, cursor - anchor);
    return;
  }
  QTextCursor c = plain()->textCursor();
  c.setPosition(anchor);
  c.setPosition(cursor, QTextCursor::KeepAnchor);
  plain()->setTextCursor(c);
}

// The lower end of the selection as a byte offset, whichever way it was made. In a multi-line box
// holding "a\nb", the cursor before "b" is at Qt position 2 but gives 3, as the line end counts as
// two bytes.
int TextBox::SelStart() const {
  int a = QtAnchor(), c = QtCursor();
  return BytePosFromQt(QtText(), std::min(a, c), multiLine_);
}

// Measured as the difference of two byte offsets, so a selected line end in a multi-line box
// counts as 2 and "é" as 2.
int TextBox::SelLength() const {
  int a = QtAnchor(), c = QtCursor();
  QString t = QtText();
  return BytePosFromQt(t, std::max(a, c), multiLine_) - BytePosFromQt(t, std::min(a, c), multiLine_);
}

void TextBox::SetSelStart(int pos) {
  QString t = QtText();
  int q = QtPosFromBytes(t, pos, multiLine_);
  SetQtSelection(q, q);  // the selection is cleared, as the platform does
}

// Keeps the start and moves the end, so code must set SelStart before SelLength; the other way
// round, SetSelStart would clear the selection. A negative length selects nothing and one past the
// end stops at the end.
void TextBox::SetSelLength(int length) {
  QString t = QtText();
  int startBytes = SelStart();
  int start = QtPosFromBytes(t, startBytes, multiLine_);
  int end = QtPosFromBytes(t, startBytes + std::max(0, length), multiLine_);
  SetQtSelection(start, end);
}

std::string TextBox::SelText() const {
  int a = QtAnchor(), c = QtCursor();
  return ToProgramText(QtText().mid(std::min(a, c), std::abs(a - c)), multiLine_);
}

// Replaces the selection, or inserts at the cursor when nothing is selected. Line ends are
// converted first, as in SetText.
void TextBox::SetSelText(const std::string& t) {
  QString s = FromProgramText(t, multiLine_);
  if (auto* l = line()) {
    l->insert(s);
    return;
  }
  plain()->textCursor().insertText(s);
}

void TextBox::FillDragData(DataObject& data) const {
  std::string sel = SelText();
  if (!sel.empty()) data.SetText(sel);
}

// ---- CommandButton ----

CommandButton::CommandButton(Container& parent, const std::string& caption)
    : Control(parent, new QPushButton(parent.ContainerWidget())) {
  // In a dialog, Qt lets a focused auto-default button become the default by itself; here the
  // default button is chosen through SetDefault.
  button()->setAutoDefault(false);
  // A button draws its caption on its own face: the colours of the window, frame or picture box
  // it lies in are not its own (white text from a picture box would sit on a light face).
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
    QPalette own = button()->palette();
    const QPalette system = QApplication::palette(button());
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      for (QPalette::ColorRole r : {QPalette::Button, QPalette::ButtonText}) own.setColor(g, r, system.color(g, r));
    button()->setPalette(own);
  }
  SetCaption(caption);
  QObject::connect(button(), &QPushButton::clicked, [this] { Raise(Click); });
}

// The form holds plain pointers to its default and cancel buttons, so a button that goes away must
// take itself out of both.
CommandButton::~CommandButton() {
  if (Form* f = ParentForm()) {
    if (f->DefaultButton() == this) f->SetDefaultButton(nullptr);
    if (f->CancelButton() == this) f->SetCancelButton(nullptr);
  }
}

QPushButton* CommandButton::button() const { return static_cast<QPushButton*>(Widget()); }
std::string CommandButton::Caption() const { return text::FromQString(button()->text()); }
void CommandButton::SetCaption(const std::string& caption) {
  QString text = text::ToQString(caption);
  button()->setText(text);
  NoteCaption(text);
}

// The width in twips the button needs to show its caption: text, the style's padding and the icon,
// if there is one. An empty caption gives 0, with or without an icon.
int CommandButton::CaptionWidth() const {
  QPushButton* b = button();
  if (b->text().isEmpty()) return 0;
  QStyleOptionButton opt;
  opt.initFrom(b);
  if (b->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
  if (b->autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
  // Measured at a large width: the style's least width for a button does not count.
  const int wide = 1000;
  // The padding is what the style adds to a known width. If it answers 1016 for contents 1000
  // wide, the padding is 16, and a caption measuring 52.3 needs 53 + 16 = 69 pixels.
  int padding = b->style()->sizeFromContents(QStyle::CT_PushButton, &opt, QSize(wide, b->fontMetrics().height()), b)
                    .width() - wide;
  int px = int(std::ceil(QFontMetricsF(b->font()).horizontalAdvance(detail::Shown(b->text())))) + padding;
  if (!b->icon().isNull()) px += b->iconSize().width() + 4;
  return TwipsFromPixelsX(px);
}

int CommandButton::CaptionHeight() const {
  return button()->text().isEmpty() ? 0 : TwipsFromPixelsY(button()->fontMetrics().height());
}

// The form keeps a single default button, so turning this one on replaces the form's current one.
// Turning it off clears the form's entry just when it is this button, leaving another button's
// claim alone.
void CommandButton::SetDefault(bool on) {
  default_ = on;
  button()->setDefault(on);
  if (Form* f = ParentForm()) {
    if (on) f->SetDefaultButton(this);
    else if (f->DefaultButton() == this) f->SetDefaultButton(nullptr);
  }
}

void CommandButton::SetCancel(bool on) {
  cancel_ = on;
  if (Form* f = ParentForm()) {
    if (on) f->SetCancelButton(this);
    else if (f->CancelButton() == this) f->SetCancelButton(nullptr);
  }
}

void CommandButton::SetPicture(const Picture& picture) {
  button()->setIcon(QIcon(picture.Pixmap()));
  // The icon size is set to the picture's own, as Qt would otherwise scale a larger picture down
  // to the style's icon size.
  button()->setIconSize(picture.Pixmap().size());
}

// Goes through Qt's click(), so Click is raised by the same connection as for a mouse click.
void CommandButton::Press() {
  if (!button()->isEnabled()) return;
  button()->click();
}

// Reports the key as handled even when the button is disabled and nothing was pressed.
bool CommandButton::PressOnReturn() {
  Press();
  return true;
}

// ---- CheckBox ----

CheckBox::CheckBox(Container& parent, const std::string& caption) : Control(parent, new QCheckBox(parent.ContainerWidget())) {
  SetCaption(caption);
  // stateChanged fires for code as well as for the user, so SetValue raises Click when it changes
  // the state and stays silent when it does not.
  QObject::connect(box(), &QCheckBox::stateChanged, [this](int state) {
    // Grayed is a state code sets; a click goes between ticked and clear.
    if (state != Qt::PartiallyChecked && box()->isTristate()) box()->setTristate(false);
    Raise(Click);
  });
}

QCheckBox* CheckBox::box() const { return static_cast<QCheckBox*>(Widget()); }
std::string CheckBox::Caption() const { return text::FromQString(box()->text()); }
void CheckBox::SetCaption(const std::string& caption) {
  QString text = text::ToQString(caption);
  box()->setText(text);
  NoteCaption(text);
}

int CheckBox::Value() const {
  switch (box()->checkState()) {
    case Qt::Checked: return vbChecked;
    case Qt::PartiallyChecked: return vbGrayed;
    default: return vbUnchecked;
  }
}

void CheckBox::SetValue(int value) {
  if (value == vbGrayed) {
    // Tristate has to be on for the grey state; the stateChanged handler turns it off again once
    // the box becomes ticked or clear.
    box()->setTristate(true);
    box()->setCheckState(Qt::PartiallyChecked);
    return;
  }
  box()->setCheckState(value == vbChecked ? Qt::Checked : Qt::Unchecked);
}

void CheckBox::SetForeColor(long colour) {
  Control::SetForeColor(colour);
  // Must follow the base call, so that the indicator's roles are put back after whatever the base
  // did to the palette.
  KeepIndicatorColours();
}

void CheckBox::SetBackColor(long colour) {
  Control::SetBackColor(colour);
  KeepIndicatorColours();
}

// The style paints the box and its tick in the Base and Text roles; the caption and the
// background use the others.
void CheckBox::KeepIndicatorColours() {
  const QPalette own = QApplication::palette(box());
  QPalette p = box()->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    for (QPalette::ColorRole role : {QPalette::Base, QPalette::Text}) p.setColor(group, role, own.color(group, role));
  box()->setPalette(p);
}

void CheckBox::SetAlignment(int alignment) {
  alignment_ = alignment;
  // A right-to-left layout puts the box on the right of its caption.
  box()->setLayoutDirection(alignment == vbRightJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

// ---- OptionButton ----

OptionButton::OptionButton(Container& parent, const std::string& caption)
    : Control(parent, new QRadioButton(parent.ContainerWidget())) {
  SetCaption(caption);
  Wire();
}

QAbstractButton* OptionButton::button() const { return static_cast<QAbstractButton*>(Widget()); }

// Used for the first widget and again after SetStyle replaces it. Exclusivity has to be set here
// because a QPushButton, unlike a radio button, does not have it by default.
void OptionButton::Wire() {
  button()->setAutoExclusive(true);
  QObject::connect(button(), &QAbstractButton::toggled, [this](bool on) {
    // Selecting one button clears its sibling, and both emit toggled. Just the one turned on
    // raises Click.
    if (on) Raise(Click);
  });
}

std::string OptionButton::Caption() const { return text::FromQString(button()->text()); }
void OptionButton::SetCaption(const std::string& caption) {
  QString text = text::ToQString(caption);
  button()->setText(text);
  NoteCaption(text);
}
bool OptionButton::Value() const { return button()->isChecked(); }

void OptionButton::SetValue(bool selected) {
  if (selected) {
    button()->setChecked(true);
    return;
  }
  // An exclusive button cannot be cleared directly.
  button()->setAutoExclusive(false);
  button()->setChecked(false);
  button()->setAutoExclusive(true);
}

// Changes between a radio button and a checkable push button, which are different widgets.
// Caption, value and parent are read from the old widget before ReplaceWidget takes it out.
void OptionButton::SetStyle(int style) {
  if (style == style_) return;
  style_ = style;
  std::string caption = Caption();
  bool value = Value();
  QWidget* parent = Widget()->parentWidget();
  QAbstractButton* b;
  if (style == vbButtonGraphical) {
    auto* push = new QPushButton(parent);
    push->setCheckable(true);
    push->setAutoDefault(false);
    b = push;
  } else {
    b = new QRadioButton(parent);
  }
  ReplaceWidget(b);
  SetCaption(caption);
  Wire();
  if (value) {
    // Selected without a second Click: it was selected before.
    QSignalBlocker block(b);
    b->setChecked(true);
  }
}

// ---- Frame ----

Frame::Frame(Container& parent, const std::string& caption) : Control(parent, new QGroupBox(parent.ContainerWidget())) {
  SetCaption(caption);
}

QGroupBox* Frame::group() const { return static_cast<QGroupBox*>(Widget()); }
// Controls made with this frame as their parent become children of the group box, so option
// buttons inside it form a group of their own.
QWidget* Frame::ContainerWidget() const { return Widget(); }
std::string Frame::Caption() const { return text::FromQString(group()->title()); }
void Frame::SetCaption(const std::string& caption) {
  QString text = text::ToQString(caption);
  group()->setTitle(text);
  NoteCaption(text);
}

void Frame::SetBorderStyle(int style) {
  borderStyle_ = style;
  group()->setFlat(style == vbBSNoBorder);
  group()->setStyleSheet(style == vbBSNoBorder ? "QGroupBox { border: none; }" : QString());
}


// ---- ScrollBar ----

ScrollBar::ScrollBar(Container& parent, bool horizontal)
    : Control(parent, new QScrollBar(horizontal ? Qt::Horizontal : Qt::Vertical, parent.ContainerWidget())) {
  bar()->setRange(0, 32767);
  bar()->setSingleStep(1);
  bar()->setPageStep(1);
  QObject::connect(bar(), &QScrollBar::valueChanged, [this] {
    // While `quiet_` is set, value changes raise neither event.
    if (quiet_) return;
    // Dragging raises Scroll for each step and the release below raises one Change. Arrow clicks,
    // page clicks and values set by code raise Change directly.
    if (bar()->isSliderDown()) Raise(Scroll);
    else Raise(Change);
  });
  QObject::connect(bar(), &QScrollBar::sliderReleased, [this] { Raise(Change); });
}

QScrollBar* ScrollBar::bar() const { return static_cast<QScrollBar*>(Widget()); }
int ScrollBar::Value() const { return bar()->value(); }
void ScrollBar::SetValue(int value) { bar()->setValue(value); }
int ScrollBar::Min() const { return bar()->minimum(); }
// Qt keeps the range valid: a minimum above the maximum pulls the maximum up, and the value is
// moved into the new range, which can raise Change.
void ScrollBar::SetMin(int value) { bar()->setMinimum(value); }
int ScrollBar::Max() const { return bar()->maximum(); }
void ScrollBar::SetMax(int value) { bar()->setMaximum(value); }
int ScrollBar::SmallChange() const { return bar()->singleStep(); }
// Steps below 1 are raised to 1, so an arrow click cannot stand still or run backwards.
void ScrollBar::SetSmallChange(int value) { bar()->setSingleStep(std::max(1, value)); }
int ScrollBar::LargeChange() const { return bar()->pageStep(); }
void ScrollBar::SetLargeChange(int value) { bar()->setPageStep(std::max(1, value)); }

// ---- PictureBox ----

PictureBox::PictureBox(Container& parent) : Control(parent, new PictureWidget(parent.ContainerWidget())) {
  // A picture box is opaque: it hides what lies under it.
  Widget()->setAutoFillBackground(true);
  SetBorderStyle(vbBSSingle);
}

QWidget* PictureBox::ContainerWidget() const { return Widget(); }

void PictureBox::SetPicture(const Picture& picture) {
  picture_ = picture;
  // The widget paints from its own copy, so both must be set together; hence pictures are changed
  // through this method.
  static_cast<PictureWidget*>(Widget())->pixmap = picture.Pixmap();
  Fit();
  Widget()->update();
}

// On failure the present picture stays and false is returned; an empty path clears the picture and
// returns true.
bool PictureBox::LoadPictureFile(const std::string& path) {
  Picture p;
  if (!LoadPicture(path, p)) return false;
  SetPicture(p);
  return true;
}

void PictureBox::SetAutoSize(bool on) {
  autoSize_ = on;
  Fit();
}

// Makes the control as large as its picture plus the border on both sides: a picture 100 pixels
// wide in a border of 2 gives 104. An empty picture leaves the size alone, so Cls does not shrink
// the box.
void PictureBox::Fit() {
  if (!autoSize_ || picture_.IsEmpty()) return;
  auto* w = static_cast<PictureWidget*>(Widget());
  int frame = w->frameWidth() * 2;
  SetWidth(TwipsFromPixelsX(picture_.Pixmap().width() + frame));
  SetHeight(TwipsFromPixelsY(picture_.Pixmap().height() + frame));
}

void PictureBox::SetBorderStyle(int style) {
  borderStyle_ = style;
  auto* w = static_cast<PictureWidget*>(Widget());
  w->setFrameStyle(style == vbBSSingle ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
  w->setLineWidth(style == vbBSSingle ? 2 : 0);
}

// The inner width, without the border: a box 104 pixels wide with a border of 2 reports the twips
// for 100.
int PictureBox::ScaleWidth() const { return TwipsFromPixelsX(static_cast<PictureWidget*>(Widget())->contentsRect().width()); }
int PictureBox::ScaleHeight() const { return TwipsFromPixelsY(static_cast<PictureWidget*>(Widget())->contentsRect().height()); }

void PictureBox::Cls() {
  SetPicture(Picture());
}

void PictureBox::SetBackColor(long colour) {
  Control::SetBackColor(colour);
  Widget()->update();
}

// Without a picture the data object is left untouched, so the drag carries no image from here.
void PictureBox::FillDragData(DataObject& data) const {
  if (picture_.IsEmpty()) return;
  QMimeData mime;
  mime.setImageData(picture_.Pixmap().toImage());
  data.SetImageFromMime(mime);
}

// ---- Image ----

Image::Image(Container& parent) : Control(parent, new QLabel(parent.ContainerWidget())) {
  auto* l = static_cast<QLabel*>(Widget());
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  StackAsGraphic();
}

void Image::SetPicture(const Picture& picture) {
  picture_ = picture;
  static_cast<QLabel*>(Widget())->setPixmap(picture.Pixmap());
  Fit();
}

bool Image::LoadPictureFile(const std::string& path) {
  Picture p;
  if (!LoadPicture(path, p)) return false;
  SetPicture(p);
  return true;
}

// With stretch on, the picture is scaled to the control and the control keeps its size. Turning it
// off makes Fit set the control back to the picture's size.
void Image::SetStretch(bool on) {
  stretch_ = on;
  static_cast<QLabel*>(Widget())->setScaledContents(on);
  Fit();
}

void Image::Fit() {
  if (stretch_ || picture_.IsEmpty()) return;
  auto* l = static_cast<QLabel*>(Widget());
  int frame = l->frameWidth() * 2;
  SetWidth(TwipsFromPixelsX(picture_.Pixmap().width() + frame));
  SetHeight(TwipsFromPixelsY(picture_.Pixmap().height() + frame));
}

void Image::SetBorderStyle(int style) {
  borderStyle_ = style;
  static_cast<QLabel*>(Widget())->setFrameShape(style == vbBSSingle ? QFrame::Box : QFrame::NoFrame);
  // The border is part of the fitted size, so a change of border has to fit the control again.
  Fit();
}

void Image::CopyDesignFrom(const Control& other) {
  if (auto* o = dynamic_cast<const Image*>(&other)) {
    SetBorderStyle(o->borderStyle_);
    SetStretch(o->stretch_);
    SetPicture(o->picture_);
  }
  // The base copy comes after the setters above, each of which may resize the control through Fit;
  // whatever size the base sets is then the one that stays.
  Control::CopyDesignFrom(other);
}

void Image::FillDragData(DataObject& data) const {
  if (picture_.IsEmpty()) return;
  QMimeData mime;
  mime.setImageData(picture_.Pixmap().toImage());
  data.SetImageFromMime(mime);
}

// ---- Shape ----

Shape::Shape(Container& parent) : Control(parent, nullptr) {
  // The widget needs a pointer to this Shape, so the base starts without a widget and gets it
  // here.
  auto* w = new ShapeWidget(parent.ContainerWidget(), this);
  SetWidget(w);
  // A child widget added to a parent that is already visible stays hidden until it is shown.
  w->show();
  StackAsGraphic();
}

// This setter and those below store the value and ask for a repaint; ShapeWidget reads the values
// back when it paints.
void Shape::SetKind(int kind) { kind_ = kind; Widget()->update(); }
void Shape::SetBorderColor(long colour) { borderColor_ = colour; Widget()->update(); }
void Shape::SetBorderWidth(int pixels) { borderWidth_ = std::max(1, pixels); Widget()->update(); }
void Shape::SetBorderStyle(int style) { borderStyle_ = style; Widget()->update(); }
void Shape::SetFillStyle(int style) { fillStyle_ = style; Widget()->update(); }
void Shape::SetFillColor(long colour) { fillColor_ = colour; Widget()->update(); }
void Shape::SetBackStyle(int style) { backStyle_ = style; Widget()->update(); }
// Kept in the shape's own field and not passed to the base: it colours the area inside the outline
// when the back style is opaque, not the widget's whole rectangle.
void Shape::SetBackColor(long colour) { backColour_ = colour; Widget()->update(); }

// ---- Line ----

Line::Line(Container& parent) : Control(parent, nullptr) {
  auto* w = new LineWidget(parent.ContainerWidget());
  SetWidget(w);
  w->show();
  StackAsGraphic();
  // The geometry must be set once here, so that the line shows at its initial points even if
  // SetPoints is not called.
  Place();
}

void Line::SetPoints(int x1, int y1, int x2, int y2) {
  x1_ = x1;
  y1_ = y1;
  x2_ = x2;
  y2_ = y2;
  Place();
}

void Line::SetBorderColor(long colour) {
  borderColor_ = colour;
  Place();
}

void Line::SetBorderWidth(int pixels) {
  borderWidth_ = std::max(1, pixels);
  Place();
}

// Fits the widget around the line and passes on the points, colour and width. Each setter ends
// here, because the border width changes the geometry as well as the look.
void Line::Place() {
  auto* w = static_cast<LineWidget*>(Widget());
  if (!w) return;
  QPoint a(PixelsFromTwipsX(x1_), PixelsFromTwipsY(y1_));
  QPoint b(PixelsFromTwipsX(x2_), PixelsFromTwipsY(y2_));
  int pad = borderWidth_;
  // The rectangle is normalized because the second point may lie left of or above the first, and
  // padded so a thick stroke is not clipped. From (10, 20) to (50, 20) with width 1, the box
  // starts at (9, 19) and is 44 by 4 pixels; even a flat line gets some height.
  QRect box = QRect(a, b).normalized().adjusted(-pad, -pad, pad + 1, pad + 1);
  w->setGeometry(box);
  detail::GeometryWrites::Note(w, detail::kSetAll);
  // The widget draws in its own coordinates, so the box's corner is taken off: the points of that
  // example become (1, 1) and (41, 1).
  w->from = a - box.topLeft();
  w->to = b - box.topLeft();
  w->colour = QColorFromValue(borderColor_);
  w->width = borderWidth_;
  w->update();
}

}  // namespace platform::ui
