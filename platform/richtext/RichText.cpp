/*
 * Presents a QTextDocument as a rich text box whose positions and lengths count bytes of UTF-8
 * text with CR LF line ends. A UTF-16 copy of the text with byte checkpoints, the PositionMap,
 * translates between those offsets and Qt's positions, and is refreshed from the document's
 * signals. The selection methods take a copy of the cursor, work through it and hand it back with
 * SetCursor. Attach has to run first, since the other methods rely on document_ and map_. Changes
 * of format alone raise formattingOnly_, so that they do not invalidate the text copy.
 */
#include "platform/richtext/RichText.h"

#include <algorithm>
#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>

#include "platform/richtext/Rtf.h"
#include "platform/richtext/TextChars.h"
#include "platform/text/Text.h"
#include "platform/ui/Units.h"

namespace platform::richtext {
namespace {

// A conversion starts at a checkpoint and so walks about this many units at most, however long the
// text is.
constexpr qsizetype kCheckpointStep = 256;

bool IsLineEnd(char16_t u) { return u == QChar::ParagraphSeparator || u == QChar::LineSeparator; }

// Bytes the unit at i takes in Text(); the two halves of a surrogate pair take two each.
std::size_t BytesOfUnit(const QString& raw, qsizetype i) {
  char16_t u = raw.at(i).unicode();
  if (u < 0x80) return 1;
  // AppendUtf8 writes a line end as CR LF, so it counts 2 here and not the 3 bytes U+2029 has in
  // UTF-8. The two functions must agree on every size, or positions drift away from Text().
  if (IsLineEnd(u)) return 2;
  if (u < 0x800) return 2;
  // A half without its partner counts 3, the length of the U+FFFD that AppendUtf8 writes for it.
  if (QChar::isHighSurrogate(u)) return (i + 1 < raw.size() && raw.at(i + 1).isLowSurrogate()) ? 2 : 3;
  if (QChar::isLowSurrogate(u)) return (i > 0 && raw.at(i - 1).isHighSurrogate()) ? 2 : 3;
  return 3;
}

void AppendUtf8(std::string& out, const QString& raw, qsizetype from, qsizetype to) {
  for (qsizetype i = from; i < to; ++i) {
    char32_t cp = raw.at(i).unicode();
    if (IsLineEnd(char16_t(cp))) {
      out += "\r\n";
      continue;
    }
    // The test is against to, not the end of raw: a pair cut by the range's end comes out as
    // U+FFFD.
    if (QChar::isHighSurrogate(cp) && i + 1 < to && raw.at(i + 1).isLowSurrogate()) {
      cp = QChar::surrogateToUcs4(raw.at(i), raw.at(i + 1));
      ++i;
    } else if (QChar::isSurrogate(cp)) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      // U+00E9, for example, gives 0xC0 | 3 = C3 and then 0x80 | 0x29 = A9.
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
}

// Separators go between blocks only, so the result is one unit shorter than characterCount(),
// which also counts the final paragraph mark. Indexes into it equal the document's cursor
// positions.
QString RawText(const QTextDocument& doc) {
  QString raw;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    if (b != doc.begin()) raw.append(QChar(QChar::ParagraphSeparator));
    raw.append(b.text());
  }
  return raw;
}

// A family list set on the format wins over a single family name; text with neither takes the
// document's default font.
QString FamilyOf(const QTextCharFormat& f, const QTextDocument& doc) {
  if (f.hasProperty(QTextFormat::FontFamilies)) {
    QStringList list = f.property(QTextFormat::FontFamilies).toStringList();
    if (!list.isEmpty() && !list.first().isEmpty()) return list.first();
  }
  if (f.hasProperty(QTextFormat::FontFamily) && !f.stringProperty(QTextFormat::FontFamily).isEmpty()) return f.stringProperty(QTextFormat::FontFamily);
  return doc.defaultFont().family();
}

double SizeOf(const QTextCharFormat& f, const QTextDocument& doc) {
  if (f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0) return f.fontPointSize();
  double s = doc.defaultFont().pointSizeF();
  // A default font sized in pixels has no point size and reports a negative one.
  return s > 0 ? s : 12.0;
}

Alignment AlignmentOf(Qt::Alignment a) {
  if (a & Qt::AlignHCenter) return Alignment::Center;
  if (a & Qt::AlignJustify) return Alignment::Justify;
  if (a & Qt::AlignRight) return Alignment::Right;
  return Alignment::Left;
}

}  // namespace

// The document's characters as positions see them (block separators as U+2029), kept up to
// date from the document's change signal, with byte offsets every kCheckpointStep units.
struct RichText::PositionMap {
  QString raw;
  // Goes false only for documents attached without range following; Map() then reads the text
  // again.
  bool rawValid = true;
  std::vector<std::size_t> checkpoints;  // bytes before raw[k * kCheckpointStep]
  bool checkpointsValid = false;

  void BuildCheckpoints() {
    checkpoints.clear();
    std::size_t bytes = 0;
    for (qsizetype i = 0; i < raw.size(); ++i) {
      if (i % kCheckpointStep == 0) checkpoints.push_back(bytes);
      bytes += BytesOfUnit(raw, i);
    }
    // Gives the end position an entry when it falls on a step. With 512 units the loop adds
    // entries for 0 and 256, and this one serves position 512; for an empty text it is the only
    // entry.
    if (raw.size() % kCheckpointStep == 0) checkpoints.push_back(bytes);
    total = bytes;
    checkpointsValid = true;
  }
  std::size_t total = 0;
};

RichText::RichText() = default;
// The connections belong to the document, not to this object, and their lambdas hold this; they
// have to be cut before it goes.
RichText::~RichText() { Detach(); }

// Follows a document it does not own, after letting go of the one before. The text is copied at
// once; the checkpoints wait for the first Map() call.
void RichText::Attach(QTextDocument* document, bool followRanges) {
  Detach();
  document_ = document;
  followRanges_ = followRanges;
  map_ = std::make_unique<PositionMap>();
  map_->raw = RawText(*document_);
  if (followRanges_) {
    // The box's document has a layout, and with it reports the range of every change: the map
    // follows those ranges, so formatting changes cost nothing here.
    document_->documentLayout();
    contentsConnection_ = QObject::connect(document_, &QTextDocument::contentsChange, document_,
                                           [this](int pos, int removed, int added) { OnContentsChange(pos, removed, added); });
  } else {
    // Without a layout (which would make every formatting change a relayout) a document only
    // says that something changed; the map is read afresh when it is next needed.
    changedConnection_ = QObject::connect(document_, &QTextDocument::contentsChanged, document_,
                                          [this] {
                                            // A change of format raises this signal too. The flag
                                            // keeps such a change from costing a full read of the
                                            // text.
                                            if (!formattingOnly_) map_->rawValid = false;
                                          });
  }
}

void RichText::Detach() {
  if (contentsConnection_) QObject::disconnect(contentsConnection_);
  if (changedConnection_) QObject::disconnect(changedConnection_);
  contentsConnection_ = {};
  changedConnection_ = {};
  document_ = nullptr;
}

// Replays one edit on the copy. Typing "b" at 1 into "ac" reports 0 removed and 1 added: 2 - 0 + 1
// is the new size 3, so only that one character is fetched and put in. The clamps keep the ranges
// inside the old and new text before anything is cut.
void RichText::OnContentsChange(int position, int removed, int added) {
  PositionMap& m = *map_;
  const qsizetype oldSize = m.raw.size();
  const qsizetype newSize = std::max(0, document_->characterCount() - 1);
  qsizetype pos = std::clamp<qsizetype>(position, 0, oldSize);
  qsizetype oldEnd = std::clamp<qsizetype>(qsizetype(position) + removed, pos, oldSize);
  qsizetype newEnd = std::clamp<qsizetype>(qsizetype(position) + added, pos, newSize);
  bool changed;
  if (oldSize - (oldEnd - pos) + (newEnd - pos) != newSize) {
    // The reported range does not add up (it may take in the final paragraph mark): read all.
    QString raw = RawText(*document_);
    changed = raw != m.raw;
    m.raw = raw;
  } else {
    QTextCursor c(document_);
    c.setPosition(int(pos));
    c.setPosition(int(newEnd), QTextCursor::KeepAnchor);
    QString now = c.selectedText();
    // A format change reports a range as removed and added again with the same text. Comparing the
    // two keeps the map, and raises no TextChanged() for it.
    changed = (oldEnd - pos) != now.size() || QStringView(m.raw).mid(pos, oldEnd - pos) != now;
    if (changed) m.raw.replace(pos, oldEnd - pos, now);
  }
  if (changed) {
    // Has to come before TextChanged(), so that code reacting to it gets positions of the new
    // text.
    m.checkpointsValid = false;
    TextChanged();
  }
}

// Brings the copy and its checkpoints up to date if needed. The reference shows later edits too,
// so fetch it again after a change and do not keep offsets taken from it.
const RichText::PositionMap& RichText::Map() const {
  if (!map_->rawValid) {
    map_->raw = RawText(*document_);
    map_->rawValid = true;
    map_->checkpointsValid = false;
  }
  if (!map_->checkpointsValid) map_->BuildCheckpoints();
  return *map_;
}

// Rounds down to the start of the character that holds the byte. In "aéb" the é takes bytes 1 and
// 2, so byte 2 gives position 1; a byte between CR and LF gives the position before the line end.
// Values below 0 give the start, values past the text its end.
int RichText::DocPosFromByte(long bytePos) const {
  const PositionMap& m = Map();
  if (bytePos <= 0) return 0;
  std::size_t target = std::size_t(bytePos);
  if (target >= m.total) return int(m.raw.size());
  // Finds the first checkpoint above target; the one before it is the last at or below. The first
  // checkpoint is 0 and target is above 0, so k is never negative.
  auto it = std::upper_bound(m.checkpoints.begin(), m.checkpoints.end(), target);
  qsizetype k = qsizetype(it - m.checkpoints.begin()) - 1;
  qsizetype i = k * kCheckpointStep;
  std::size_t bytes = m.checkpoints[std::size_t(k)];
  // A checkpoint may fall between the halves of a surrogate pair; step back to the pair's start.
  if (i > 0 && i < m.raw.size() && m.raw.at(i).isLowSurrogate() && m.raw.at(i - 1).isHighSurrogate()) {
    --i;
    bytes -= 2;
  }
  while (i < m.raw.size()) {
    std::size_t n = BytesOfUnit(m.raw, i);
    qsizetype units = 1;
    // A size of 2 for a high half means its partner follows: both are taken in one step, so the
    // result never lies between them.
    if (m.raw.at(i).isHighSurrogate() && n == 2) {
      n = 4;
      units = 2;
    }
    if (bytes + n > target) break;
    bytes += n;
    i += units;
  }
  return int(i);
}

// Position 300 starts from checkpoint 300 / 256 = 1 and adds the sizes of the 44 units after it.
// Positions outside the text are clamped to its ends.
long RichText::ByteFromDocPos(int docPos) const {
  const PositionMap& m = Map();
  qsizetype target = std::clamp<qsizetype>(docPos, 0, m.raw.size());
  qsizetype k = target / kCheckpointStep;
  std::size_t bytes = m.checkpoints[std::size_t(k)];
  for (qsizetype i = k * kCheckpointStep; i < target; ++i) bytes += BytesOfUnit(m.raw, i);
  return long(bytes);
}

std::string RichText::Text() const {
  std::string out;
  const QString& raw = Map().raw;
  out.reserve(std::size_t(raw.size()) + 16);
  AppendUtf8(out, raw, 0, raw.size());
  return out;
}

void RichText::SetText(const std::string& text) {
  document_->setPlainText(detail::SanitizePlainText(platform::text::ToQString(text), true));
  SetCursor(QTextCursor(document_));
  AfterChange();
}

// Gives the text that Text() would return after SetText with the same input, without needing a
// document.
std::string TextAsSet(std::string_view text) {
  const QString raw = detail::SanitizePlainText(platform::text::ToQString(text), true);
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 16);
  // Line ends come out as CR LF, as the document's paragraph marks do.
  qsizetype from = 0;
  // Runs one step past the end to write the piece after the last line feed: "a\nb" writes "a" and
  // CR LF at 1, then "b" at 3.
  for (qsizetype i = 0; i <= raw.size(); ++i) {
    if (i < raw.size() && raw.at(i) != QLatin1Char('\n')) continue;
    AppendUtf8(out, raw, from, i);
    if (i < raw.size()) out += "\r\n";
    from = i + 1;
  }
  return out;
}

std::string RichText::TextRTF() const { return WriteRtf(*document_); }

void RichText::SetTextRTF(const std::string& rtf) {
  // What does not read as RTF is shown as plain text. SetText sets the cursor and calls
  // AfterChange itself, hence the return.
  if (!ReadRtf(rtf, *document_)) {
    SetText(rtf);
    return;
  }
  SetCursor(QTextCursor(document_));
  AfterChange();
}

long RichText::SelStart() const {
  QTextCursor c = Cursor();
  return ByteFromDocPos(c.selectionStart());
}

// Moving the cursor without keeping its anchor drops the selection, so set the start before the
// length.
void RichText::SetSelStart(long pos) {
  QTextCursor c = Cursor();
  c.setPosition(DocPosFromByte(pos));
  SetCursor(c);
  AfterChange();
}

// A paragraph break inside the selection counts 2, for CR LF.
long RichText::SelLength() const {
  QTextCursor c = Cursor();
  return ByteFromDocPos(c.selectionEnd()) - ByteFromDocPos(c.selectionStart());
}

void RichText::SetSelLength(long length) {
  QTextCursor c = Cursor();
  long start = ByteFromDocPos(c.selectionStart());
  int from = DocPosFromByte(start);
  // The length is added in bytes before converting. In "a", CR LF, "b" a start of 0 and a length
  // of 3 end at document position 2, after the break. A negative length counts as 0.
  int to = DocPosFromByte(start + std::max(0L, length));
  c.setPosition(from);
  c.setPosition(to, QTextCursor::KeepAnchor);
  SetCursor(c);
  AfterChange();
}

std::string RichText::SelText() const {
  QTextCursor c = Cursor();
  std::string out;
  const QString& raw = Map().raw;
  // Clamped because AppendUtf8 does no range check of its own.
  AppendUtf8(out, raw, std::min<qsizetype>(c.selectionStart(), raw.size()), std::min<qsizetype>(c.selectionEnd(), raw.size()));
  return out;
}

void RichText::SetSelText(const std::string& text) {
  QTextCursor c = Cursor();
  // Replaces the selection, if there is one, and leaves the cursor behind the new text with
  // nothing selected.
  c.insertText(detail::SanitizePlainText(platform::text::ToQString(text), true));
  SetCursor(c);
  AfterChange();
}

std::string RichText::SelRTF() const {
  QTextCursor c = Cursor();
  return WriteRtf(*document_, c.selectionStart(), c.selectionEnd());
}

void RichText::SetSelRTF(const std::string& rtf) {
  QTextCursor c = Cursor();
  // Falls back to plain text as SetTextRTF does.
  if (!InsertRtf(rtf, c)) c.insertText(detail::SanitizePlainText(platform::text::ToQString(rtf), true));
  SetCursor(c);
  AfterChange();
}

template <class T, class Get>
std::optional<T> RichText::CommonCharValue(Get get) const {
  return CommonCharValueOf<T>(Cursor(), get);
}

// Returns the value shared by all text between the cursor's ends, or nullopt as soon as two pieces
// differ, as when half of a selection is bold. Without a selection the format at the cursor
// answers.
template <class T, class Get>
std::optional<T> RichText::CommonCharValueOf(const QTextCursor& c, Get get) const {
  if (!c.hasSelection()) return get(c.charFormat());
  const int from = c.selectionStart(), to = c.selectionEnd();
  std::optional<T> value;
  bool any = false;
  for (QTextBlock b = document_->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      QTextFragment f = it.fragment();
      // Both ranges are half-open, so a fragment that merely touches an end of the selection does
      // not count.
      if (!f.isValid() || f.position() >= to || f.position() + f.length() <= from) continue;
      T v = get(f.charFormat());
      if (!any) {
        value = v;
        any = true;
      } else if (!(*value == v)) {
        return std::nullopt;
      }
    }
  }
  // A selection of nothing but paragraph marks has no fragments to ask.
  if (!any) return get(c.charFormat());
  return value;
}

std::optional<bool> RichText::SelBold() const {
  // Semi-bold and heavier weights count as bold.
  return CommonCharValue<bool>(
      [](const QTextCharFormat& f) { return f.fontWeight() >= QFont::DemiBold; });
}
std::optional<bool> RichText::SelItalic() const {
  return CommonCharValue<bool>(
      [](const QTextCharFormat& f) { return f.fontItalic(); });
}
std::optional<bool> RichText::SelUnderline() const {
  return CommonCharValue<bool>(
      [](const QTextCharFormat& f) { return f.fontUnderline(); });
}

namespace {
// Text with no colour of its own reports the fallback, which the lambda holds by value.
auto ColourGetter(long fallback) {
  return [fallback](const QTextCharFormat& f) -> long {
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
      return platform::ui::ValueFromQColor(f.foreground().color());
    return fallback;
  };
}
}  // namespace

std::optional<long> RichText::SelColor() const { return CommonCharValue<long>(ColourGetter(DefaultColour())); }

// Uses a cursor of its own and leaves the user's selection alone.
std::optional<long> RichText::RangeColor(long start, long length) const {
  QTextCursor c(document_);
  c.setPosition(DocPosFromByte(start));
  c.setPosition(DocPosFromByte(start + std::max(0L, length)), QTextCursor::KeepAnchor);
  return CommonCharValueOf<long>(c, ColourGetter(DefaultColour()));
}

namespace {

// A mark's characters carry kMarked, and the colour they had before it (no brush: none of their
// own) in kColourBeforeMark.
constexpr int kMarked = QTextFormat::UserProperty + 1;
constexpr int kColourBeforeMark = QTextFormat::UserProperty + 2;

struct Piece {
  int from = 0, to = 0;
  QTextCharFormat format;
};

// The fragments' pieces within [from, to), with their formats.
std::vector<Piece> PiecesOf(const QTextDocument& doc, int from, int to) {
  // The pieces are copies: callers change formats while going through them, which splits and joins
  // the document's own fragments.
  std::vector<Piece> out;
  for (QTextBlock b = doc.findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      const int fs = std::max(frag.position(), from), fe = std::min(frag.position() + frag.length(), to);
      if (fe > fs) out.push_back({fs, fe, frag.charFormat()});
    }
  }
  return out;
}

}  // namespace

void RichText::SetRangeColours(const std::vector<ColourRange>& ranges) {
  if (ranges.empty()) return;
  QTextCursor c(document_);
  // Set until after endEditBlock(), because the document holds back its change signal until the
  // block ends. Colours do not alter the text, so byte positions stay right from one range to the
  // next.
  formattingOnly_ = true;
  c.beginEditBlock();
  for (const ColourRange& r : ranges) {
    const int from = DocPosFromByte(r.start), to = DocPosFromByte(r.start + std::max(0L, r.length));
    // Also skips a range that lies within a single character, since both ends round down to its
    // start.
    if (to <= from) continue;
    QTextCharFormat f;
    f.setForeground(platform::ui::QColorFromValue(r.colour));
    if (!r.mark) {
      // A plain colour ends any mark under it, so TextRTFWithoutMarks keeps this colour and does
      // not bring back an older one.
      f.setProperty(kMarked, false);
      c.setPosition(from);
      c.setPosition(to, QTextCursor::KeepAnchor);
      c.mergeCharFormat(f);
      continue;
    }
    // A mark over a mark keeps the colour from before the first.
    for (const Piece& p : PiecesOf(*document_, from, to)) {
      QTextCharFormat m = f;
      // Work goes piece by piece because each may have had another colour. One that is already
      // marked gets the new colour only; merging leaves its saved colour as it is.
      if (!p.format.boolProperty(kMarked)) {
        m.setProperty(kMarked, true);
        m.setProperty(kColourBeforeMark, QVariant::fromValue(p.format.hasProperty(QTextFormat::ForegroundBrush)
                                                                 ? p.format.foreground()
                                                                 : QBrush()));
      }
      c.setPosition(p.from);
      c.setPosition(p.to, QTextCursor::KeepAnchor);
      c.mergeCharFormat(m);
    }
  }
  c.endEditBlock();
  formattingOnly_ = false;
}

std::string RichText::TextRTFWithoutMarks() const {
  const std::vector<Piece> pieces = PiecesOf(*document_, 0, document_->characterCount());
  // With no mark anywhere the document can be written directly, without the cost of a copy.
  if (std::none_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.format.boolProperty(kMarked); }))
    return WriteRtf(*document_);
  // The colours are put back in a copy, so neither the document nor its selection changes.
  // Positions are the same in both, so the pieces still fit.
  std::unique_ptr<QTextDocument> copy(document_->clone());
  QTextCursor c(copy.get());
  for (const Piece& p : pieces) {
    if (!p.format.boolProperty(kMarked)) continue;
    QTextCharFormat f = p.format;
    const QBrush before = qvariant_cast<QBrush>(f.property(kColourBeforeMark));
    f.clearProperty(kMarked);
    f.clearProperty(kColourBeforeMark);
    if (before.style() == Qt::NoBrush)
      f.clearForeground();
    else
      f.setForeground(before);
    c.setPosition(p.from);
    c.setPosition(p.to, QTextCursor::KeepAnchor);
    // Replaces the whole format, as merging could not take properties away. That is why f starts
    // as the piece's full format.
    c.setCharFormat(f);
  }
  return WriteRtf(*copy);
}

std::optional<std::string> RichText::SelFontName() const {
  const QTextDocument* doc = document_;
  auto get = [doc](const QTextCharFormat& f) { return platform::text::FromQString(FamilyOf(f, *doc)); };
  return CommonCharValue<std::string>(get);
}

std::optional<double> RichText::SelFontSize() const {
  const QTextDocument* doc = document_;
  auto get = [doc](const QTextCharFormat& f) { return SizeOf(f, *doc); };
  return CommonCharValue<double>(get);
}

// The one way by which the character format setters change text. Without a selection Qt changes
// just the cursor's own format, for text inserted next; c is a copy, so that would be lost without
// SetCursor.
void RichText::MergeSelectionFormat(const QTextCharFormat& format) {
  QTextCursor c = Cursor();
  formattingOnly_ = true;
  c.mergeCharFormat(format);
  formattingOnly_ = false;
  SetCursor(c);
}

void RichText::SetSelBold(bool on) {
  QTextCharFormat f;
  f.setFontWeight(on ? QFont::Bold : QFont::Normal);
  MergeSelectionFormat(f);
}
void RichText::SetSelItalic(bool on) {
  QTextCharFormat f;
  f.setFontItalic(on);
  MergeSelectionFormat(f);
}
void RichText::SetSelUnderline(bool on) {
  QTextCharFormat f;
  f.setFontUnderline(on);
  MergeSelectionFormat(f);
}
void RichText::SetSelColor(long colour) {
  QTextCharFormat f;
  f.setForeground(platform::ui::QColorFromValue(colour));
  // A colour chosen for the selection is the text's own and no longer a mark.
  f.setProperty(kMarked, false);
  MergeSelectionFormat(f);
}
void RichText::SetSelFontName(const std::string& name) {
  if (name.empty()) return;
  QTextCharFormat f;
  f.setFontFamilies(QStringList{platform::text::ToQString(name)});
  MergeSelectionFormat(f);
}
void RichText::SetSelFontSize(double points) {
  // Written as a negation so that NaN is refused along with zero and negative sizes.
  if (!(points > 0) || points > 1638) return;
  QTextCharFormat f;
  f.setFontPointSize(points);
  MergeSelectionFormat(f);
}

std::optional<Alignment> RichText::SelAlignment() const {
  QTextCursor c = Cursor();
  int from = c.selectionStart(), to = c.selectionEnd();
  if (to > from) --to;  // a selection that ends at a paragraph's start does not take it in
  std::optional<Alignment> value;
  // The block holding to counts as well. With paragraphs at 0 and 5, a selection from 0 to 5 has
  // to reduced to 4 and asks the first one only.
  for (QTextBlock b = document_->findBlock(from); b.isValid() && b.position() <= to; b = b.next()) {
    Alignment a = AlignmentOf(b.blockFormat().alignment());
    if (value && *value != a) return std::nullopt;
    value = a;
  }
  return value ? value : std::optional<Alignment>(Alignment::Left);
}

void RichText::SetSelAlignment(Alignment alignment) {
  QTextBlockFormat f;
  switch (alignment) {
    case Alignment::Center: f.setAlignment(Qt::AlignHCenter); break;
    case Alignment::Right: f.setAlignment(Qt::AlignRight); break;
    case Alignment::Justify: f.setAlignment(Qt::AlignJustify); break;
    default: f.setAlignment(Qt::AlignLeft); break;
  }
  QTextCursor c = Cursor();
  // Alignment leaves the characters alone, so the text copy stays valid, as in
  // MergeSelectionFormat.
  formattingOnly_ = true;
  c.mergeBlockFormat(f);
  formattingOnly_ = false;
  SetCursor(c);
}

bool RichText::LoadFile(const std::string& path, FileType type) {
  QFile file(platform::text::ToQString(path));
  if (!file.open(QIODevice::ReadOnly)) return false;
  // The whole file is read before the document is touched, so a failed read leaves the old text in
  // place.
  QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError) return false;
  std::string bytes(data.constData(), std::size_t(data.size()));
  // A file loaded as RTF that does not look like it is taken as plain text, and loading still
  // succeeds.
  if (type == FileType::RTF && LooksLikeRtf(bytes))
    SetTextRTF(bytes);
  else
    SetText(bytes);
  return true;
}

bool RichText::SaveFile(const std::string& path, FileType type) const {
  std::string bytes = type == FileType::RTF ? TextRTF() : Text();
  // QSaveFile writes to a temporary file and replaces the target in commit(), so a failure before
  // that leaves an existing file as it was.
  QSaveFile file(platform::text::ToQString(path));
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

bool RichText::PrintSelection(QPrinter& printer, int copies) const { return Print(printer, copies, true); }
bool RichText::PrintAll(QPrinter& printer, int copies) const { return Print(printer, copies, false); }

bool RichText::Print(QPrinter& printer, int copies, bool selectionOnly) const {
  copies = std::clamp(copies, 1, 999);
  std::unique_ptr<QTextDocument> doc;
  QTextCursor c = Cursor();
  // With nothing selected, printing the selection prints the whole document.
  if (selectionOnly && c.hasSelection()) {
    doc = std::make_unique<QTextDocument>();
    // A fragment does not bring the default font along; text without a font of its own would print
    // in another one.
    doc->setDefaultFont(document_->defaultFont());
    QTextCursor(doc.get()).insertFragment(c.selection());
  } else {
    // A copy, because the paint device and page size set below would lay out the document on
    // screen anew.
    doc.reset(document_->clone());
  }
  printer.setCopyCount(1);  // the copies are ours; a driver repeating them would multiply them
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  // Makes the layout measure fonts at the printer's resolution, matching the page size in device
  // pixels. Both must be set before pages are counted.
  doc->documentLayout()->setPaintDevice(&printer);
  QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
  QSizeF size(page.width(), page.height());
  if (size.width() <= 0 || size.height() <= 0) {
    painter.end();
    return false;
  }
  doc->setPageSize(size);
  const int pages = std::max(1, doc->pageCount());
  bool first = true;
  for (int copy = 0; copy < copies; ++copy) {
    for (int p = 0; p < pages; ++p) {
      // painter.begin() has opened the first page, so two copies of three pages ask for five new
      // ones.
      if (!first && !printer.newPage()) {
        painter.end();
        return false;
      }
      first = false;
      painter.save();
      // The pages lie below one another in the layout. For p = 2 and a height of 1000 the painter
      // moves up by 2000 and draws the strip from 2000 to 3000.
      painter.translate(0, -p * size.height());
      doc->drawContents(&painter, QRectF(0, p * size.height(), size.width(), size.height()));
      painter.restore();
    }
  }
  return painter.end();
}

RichTextDocument::RichTextDocument() : ownDocument_(std::make_unique<QTextDocument>()) {
  ownDocument_->setUndoRedoEnabled(false);
  cursor_ = QTextCursor(ownDocument_.get());
  // Attached without range following, so no layout is made for a document that is not on screen.
  Attach(ownDocument_.get(), false);
}

RichTextDocument::~RichTextDocument() {
  // The cursor and the connections are let go while the document still exists: members are
  // destroyed before the base class destructor gets to its own Detach().
  cursor_ = QTextCursor();
  Detach();
}

}  // namespace platform::richtext
