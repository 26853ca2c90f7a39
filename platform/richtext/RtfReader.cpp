// The RTF reader. One pass over the bytes with a stack of group states; text goes into the
// document through a cursor in runs of equal formatting. Everything that is not text or the
// handful of character and paragraph properties we show is skipped.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/richtext/Rtf.h"
#include "platform/richtext/TextChars.h"

namespace platform::richtext {
namespace {

// Where a group's text goes: into the document, into a font name, into the colour table (where
// just the semicolons count), or nowhere.
enum class Dest { Text, FontTable, ColourTable, Skip };

// Font and colour stay table numbers until FormatOf looks them up. Two pieces of text with equal
// CharProps are joined into one run.
struct CharProps {
  int font = -1;       // index into the font table; -1: the document's default font
  int halfPoints = 0;  // 0: not given
  bool bold = false, italic = false, underline = false;
  bool hidden = false;  // \v: text that is not shown
  int colour = 0;       // index into the colour table; 0: automatic
  bool operator==(const CharProps&) const = default;
};

// Copied at each opening brace and dropped at the closing one, so whatever is set inside braces
// ends with them.
struct GroupState {
  CharProps ch;
  Qt::Alignment align = Qt::AlignLeft;
  Dest dest = Dest::Text;
  int uc = 1;  // characters to skip after \u
};

struct FontEntry {
  QString name;
  int codepage = 0;  // 0: the document's code page
};

// Destinations whose content is never shown.
bool IsSkippedDestination(std::string_view w) {
  // Needed for destinations written without \*, which ControlSequence skips by itself. Words are
  // compared whole and with case. "fldinst" is listed but "fldrslt" is not, so a field shows its
  // result and not its instruction.
  static const char* const kSkip[] = {
      "stylesheet", "info", "pict", "object", "header", "footer", "headerl", "headerr", "headerf",
      "footerl", "footerr", "footerf", "footnote", "fldinst", "themedata", "colorschememapping",
      "datastore", "latentstyles", "listtable", "listoverridetable", "rsidtbl", "generator",
      "xmlnstbl", "mmathPr", "pgdsctbl", "bkmkstart", "bkmkend", "filetbl", "revtbl", "pn",
      "shp", "shpinst", "nonshppict", "annotation", "atnid", "atnauthor", "atrfstart", "atrfend",
      "xe", "tc", "txe", "template", "userprops", "docvar", "objdata", "objclass", "objname",
      "result", "listpicture", "ftnsep", "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn",
      "background", "fldtype", "formfield", "datafield", "private", "passwordhash", "blipuid",
      "wgrffmtfilter", "ud", "operator", "author", "title", "subject", "keywords", "doccomm",
      "company", "manager", "category", "comment", "hlinkbase", "buptim", "creatim", "revtim",
      "printim", "oldcprops", "oldpprops", "oldtprops", "oldsprops", "pnseclvl", "panose",
      "falt", "fname", "pgptbl", "protusertbl", "do", "sp", "sn", "sv"};
  for (const char* s : kSkip)
    if (w == s) return true;
  return false;
}

// Maps a font's \fcharset number to a code page: 204 gives 1251, which DecoderName turns into
// "windows-1251".
int CodepageOfCharset(int charset) {
  switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 850;
    default: return 0;  // ANSI, default, symbol and the rest: the document's code page
  }
}

// Null sends Decode to the built-in Windows-1252 table, which is also how 1252 itself is handled.
const char* DecoderName(int codepage) {
  switch (codepage) {
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 874: return "windows-874";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "windows-949";
    case 950: return "Big5";
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 1253: return "windows-1253";
    case 1254: return "windows-1254";
    case 1255: return "windows-1255";
    case 1256: return "windows-1256";
    case 1257: return "windows-1257";
    case 1258: return "windows-1258";
    case 10000: return "macintosh";
    default: return nullptr;
  }
}

// Step reads one byte, brace or control sequence at a time. Bytes collect in bytes_ until
// FlushBytes decodes them, AddText joins the characters into run_, and FlushRun inserts the run
// with its format. Paragraph breaks are held back by Paragraph and written by CommitBreak. Run is
// called once per Reader, and Finish writes whatever still waits.
class Reader {
 public:
  Reader(std::string_view in, QTextCursor& cursor, bool wholeDocument, const RtfLimits& limits)
      : in_(in), cursor_(cursor), whole_(wholeDocument), limits_(limits) {
    // Taken before anything is inserted: CommitBreak gives these back to the text behind the caret
    // when inserting into an existing document.
    originalBlockFormat_ = cursor_.blockFormat();
    originalBlockCharFormat_ = cursor_.blockCharFormat();
  }

  void Run() {
    // The caller checked the "{\rtf" start; the first brace opens the document group.
    std::size_t i = in_.find('{');
    pos_ = i + 1;
    // From here on the stack is not empty, since CloseGroup leaves the document group's state in
    // place. Finish relies on that when it reads Top().
    stack_.push_back(GroupState{});
    while (pos_ < in_.size() && !done_) Step();
    Finish();
  }

 private:
  GroupState& Top() { return stack_.back(); }

  void Step() {
    unsigned char c = static_cast<unsigned char>(in_[pos_]);
    if (c == '{') {
      ++pos_;
      FlushBytes();
      // Groups past the depth limit are just counted. With maxDepth 100 and 100 states on the
      // stack, the next brace makes overflow_ 1 and its closing brace makes it 0 again; in
      // between, text and words are dropped.
      if (overflow_ > 0 || int(stack_.size()) >= limits_.maxDepth) {
        ++overflow_;
        return;
      }
      GroupState next = Top();
      stack_.push_back(next);
      return;
    }
    if (c == '}') {
      ++pos_;
      FlushBytes();
      if (overflow_ > 0) {
        --overflow_;
        return;
      }
      CloseGroup();
      return;
    }
    if (c == '\\') {
      ++pos_;
      ControlSequence();
      return;
    }
    ++pos_;
    // Line ends in the bytes merely wrap the RTF source; a paragraph comes from \par or from a
    // backslash before the line end.
    if (c == '\r' || c == '\n' || c == 0) return;
    if (c == '\t') {
      Symbol(u'\t');
      return;
    }
    if (c < 0x20) return;
    Byte(c);
  }

  void CloseGroup() {
    GroupState closing = Top();
    // A font entry may end with its group instead of a semicolon.
    if (closing.dest == Dest::FontTable) EndFontEntry(false);
    if (stack_.size() == 1) {
      done_ = true;  // the document group ended; anything after it is not part of it
      return;
    }
    stack_.pop_back();
    if (closing.dest == Dest::FontTable && Top().dest != Dest::FontTable) fontEntryOpen_ = false;
  }

  void ControlSequence() {
    if (pos_ >= in_.size()) return;
    unsigned char c = static_cast<unsigned char>(in_[pos_]);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      std::size_t start = pos_;
      while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_]))) ++pos_;
      std::size_t len = pos_ - start;
      bool tooLong = len > std::size_t(limits_.maxControlWordLength);
      std::string_view word = in_.substr(start, len);
      bool hasParam = false;
      long long param = 0;
      bool negative = false;
      // The minus belongs to the word when a digit follows; otherwise it stays in the input and is
      // read as text.
      if (pos_ + 1 < in_.size() && in_[pos_] == '-' && std::isdigit(static_cast<unsigned char>(in_[pos_ + 1]))) {
        negative = true;
        ++pos_;
      }
      int digits = 0;
      while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_]))) {
        // Ten digits fit easily in a long long, and the clamp below brings the value into int
        // range: \fs99999999999 keeps 9999999999, becomes 2147483647, and the \fs case then limits
        // it to 3276.
        if (digits < limits_.maxParameterDigits) param = param * 10 + (in_[pos_] - '0');
        ++digits;
        ++pos_;
        hasParam = true;
      }
      if (negative) param = -param;
      param = std::clamp<long long>(param, INT32_MIN, INT32_MAX);
      // One space ends the control word and is not text; a second one is.
      if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
      if (tooLong) {
        FlushBytes();
        return;
      }
      Word(word, hasParam, static_cast<int>(param));
      return;
    }
    ++pos_;
    switch (c) {
      case '\'': {
        int value = 0, n = 0;
        // Takes up to two hex digits: \'e9 gives 14 * 16 + 9 = 233. Without a digit nothing is
        // added.
        while (n < 2 && pos_ < in_.size() && std::isxdigit(static_cast<unsigned char>(in_[pos_]))) {
          char h = in_[pos_];
          value = value * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
          ++pos_;
          ++n;
        }
        if (n > 0) Byte(static_cast<unsigned char>(value));
        return;
      }
      case '\\': case '{': case '}':
        Byte(c);
        return;
      case '~': FlushBytes(); Symbol(u'\u00A0'); return;
      case '_': FlushBytes(); Symbol(u'\u2011'); return;
      case '-': FlushBytes(); return;  // optional hyphen: not shown
      // The whole group is skipped, inner groups too, since they copy this state.
      case '*': FlushBytes(); if (overflow_ == 0) Top().dest = Dest::Skip; return;
      // For CR LF the CR makes the paragraph and Step then drops the LF, so a pair counts once.
      case '\r': case '\n': FlushBytes(); Paragraph(); return;
      default: FlushBytes(); return;
    }
  }

  void Word(std::string_view w, bool hasParam, int p) {
    // The waiting bytes belong to the formatting before this word, so they go out first.
    FlushBytes();
    // \bin is obeyed even in groups that are skipped, because its raw data may hold brace bytes
    // that would upset the count of groups.
    if (overflow_ > 0 && w != "bin") return;  // inside groups beyond the depth limit
    GroupState& g = Top();
    // \b and \b1 switch on, \b0 switches off.
    auto on = [&] { return !hasParam || p != 0; };
    if (w == "bin") {
      // Raw binary data: skipped, and never longer than what is left of the input.
      std::size_t n = hasParam && p > 0 ? std::size_t(p) : 0;
      pos_ += std::min(n, in_.size() - pos_);
      return;
    }
    if (g.dest == Dest::Skip) return;
    if (w == "fonttbl") { g.dest = Dest::FontTable; fontEntryOpen_ = false; return; }
    if (w == "colortbl") { g.dest = Dest::ColourTable; colourPending_ = {}; return; }
    if (IsSkippedDestination(w)) { g.dest = Dest::Skip; return; }

    if (g.dest == Dest::FontTable) {
      if (w == "f" && hasParam) {
        // Closes an entry before this one that had no semicolon.
        EndFontEntry(false);
        fontEntryOpen_ = true;
        fontIndex_ = p;
        fontCharset_ = 0;
        fontCodepage_ = 0;
        fontName_.clear();
        fontBytes_.clear();
      } else if (w == "fcharset" && hasParam) {
        fontCharset_ = p;
      } else if (w == "cpg" && hasParam) {
        fontCodepage_ = p;
      } else if (w == "u" && hasParam) {
        FlushFontBytes();
        if (fontName_.size() < 1024) fontName_.append(QChar(char16_t(p < 0 ? p + 65536 : p)));
        skipBytes_ = g.uc;
      } else if (w == "uc" && hasParam) {
        g.uc = std::clamp(p, 0, 16);
      }
      return;
    }
    if (g.dest == Dest::ColourTable) {
      // A component without a number counts as 0. The any flag tells a given black from an empty
      // entry.
      int v = std::clamp(p, 0, 255);
      if (w == "red") { colourPending_.r = v; colourPending_.any = true; }
      else if (w == "green") { colourPending_.g = v; colourPending_.any = true; }
      else if (w == "blue") { colourPending_.b = v; colourPending_.any = true; }
      return;
    }

    // Document text and its formatting.
    if (w == "par" || w == "page" || w == "sect" || w == "row") { Paragraph(); return; }
    if (w == "line") { Symbol(QChar::LineSeparator); return; }
    if (w == "tab") { Symbol(u'\t'); return; }
    // The tab waits until more cell text or another cell comes, and Paragraph drops it at the
    // row's end: a\cell b\cell\row gives a, tab, b.
    if (w == "cell" || w == "nestcell") {
      // Cells are separated by tabs; the row's end takes the place of the last one.
      if (cellPending_) {
        // Cleared before Symbol, or AddText would put a second tab in front.
        cellPending_ = false;
        Symbol(u'\t');
      }
      cellPending_ = true;
      return;
    }
    if (w == "u" && hasParam) {
      // The number is a signed 16-bit value in the RTF: -10179 + 65536 = 55357, which is 0xD83D.
      Symbol(char16_t(p < 0 ? p + 65536 : p & 0xFFFF));
      skipBytes_ = g.uc;
      return;
    }
    if (w == "uc" && hasParam) { g.uc = std::clamp(p, 0, 16); return; }
    if (w == "b") { g.ch.bold = on(); return; }
    if (w == "i") { g.ch.italic = on(); return; }
    if (w == "ul" || w == "uld" || w == "uldb" || w == "uldash" || w == "uldashd" || w == "uldashdd" ||
        w == "ulth" || w == "ulw" || w == "ulwave" || w == "ulhwave" || w == "uldb" || w == "ululdbwave" ||
        w == "ulthd" || w == "ulthdash" || w == "ulldash" || w == "ulthldash" || w == "ulthdashd" ||
        w == "ulthdashdd") {
      g.ch.underline = on();
      return;
    }
    if (w == "ulnone") { g.ch.underline = false; return; }
    if (w == "v") { g.ch.hidden = on(); return; }
    if (w == "f" && hasParam) { g.ch.font = p; return; }
    // Half points: \fs24 is 12 points, and the range allows 1 to 1638 points.
    if (w == "fs" && hasParam) { g.ch.halfPoints = std::clamp(p, 2, 3276); return; }
    if (w == "cf" && hasParam) { g.ch.colour = p; return; }
    if (w == "plain") { g.ch = CharProps{}; g.ch.font = defaultFont_; return; }
    if (w == "pard") { g.align = Qt::AlignLeft; return; }
    if (w == "ql") { g.align = Qt::AlignLeft; return; }
    if (w == "qc") { g.align = Qt::AlignHCenter; return; }
    if (w == "qr") { g.align = Qt::AlignRight; return; }
    if (w == "qj") { g.align = Qt::AlignJustify; return; }
    // The groups already open started with font -1, so they get the default font now; groups
    // opened later copy it from them.
    if (w == "deff" && hasParam) {
      defaultFont_ = p;
      for (GroupState& s : stack_) if (s.ch.font < 0) s.ch.font = p;
      return;
    }
    // The later word wins, so \ansi\ansicpg1250 ends with 1250.
    if (w == "ansicpg" && hasParam) { documentCodepage_ = p; return; }
    if (w == "ansi") { documentCodepage_ = 1252; return; }
    if (w == "mac") { documentCodepage_ = 10000; return; }
    if (w == "pc") { documentCodepage_ = 437; return; }
    if (w == "pca") { documentCodepage_ = 850; return; }
    if (w == "emdash") { Symbol(u'\u2014'); return; }
    if (w == "endash") { Symbol(u'\u2013'); return; }
    if (w == "lquote") { Symbol(u'\u2018'); return; }
    if (w == "rquote") { Symbol(u'\u2019'); return; }
    if (w == "ldblquote") { Symbol(u'\u201C'); return; }
    if (w == "rdblquote") { Symbol(u'\u201D'); return; }
    if (w == "bullet") { Symbol(u'\u2022'); return; }
    if (w == "emspace") { Symbol(u'\u2003'); return; }
    if (w == "enspace") { Symbol(u'\u2002'); return; }
    if (w == "qmspace") { Symbol(u'\u2005'); return; }
    if (w == "zwj") { Symbol(u'\u200D'); return; }
    if (w == "zwnj") { Symbol(u'\u200C'); return; }
    // Every other word is ignored.
  }

  // One byte of text in the current code page (raw or \'hh).
  void Byte(unsigned char b) {
    if (overflow_ > 0) return;
    if (skipBytes_ > 0) {
      --skipBytes_;
      return;
    }
    GroupState& g = Top();
    if (g.dest == Dest::Skip) return;
    if (g.dest == Dest::ColourTable) {
      // Colours come from control words, so in this table a semicolon is the one byte that
      // matters.
      if (b == ';') EndColourEntry();
      return;
    }
    if (g.dest == Dest::FontTable) {
      if (b == ';') { EndFontEntry(true); return; }
      if (fontEntryOpen_ && fontBytes_.size() < 1024) fontBytes_.push_back(char(b));
      return;
    }
    int cp = CurrentCodepage();
    // Bytes are gathered because a character can take two of them, as \'82\'a0 does in code page
    // 932. A run of bytes has one code page, so a change of it decodes what came before.
    if (!bytes_.empty() && cp != bytesCodepage_) FlushBytes();
    bytesCodepage_ = cp;
    bytes_.push_back(char(b));
    if (bytes_.size() >= 4096) FlushBytes();
  }

  // A character given as Unicode (\u, symbols, tabs, line breaks).
  void Symbol(char16_t ch) {
    if (overflow_ > 0) return;
    skipBytes_ = 0;
    GroupState& g = Top();
    if (g.dest != Dest::Text) return;
    FlushBytes();
    if (QChar::isHighSurrogate(ch)) {
      // \u gives a character outside the BMP as two halves; keep the first until the second.
      if (highSurrogate_) AddText(QString());
      highSurrogate_ = ch;
      return;
    }
    AddText(QString(QChar(ch)));
  }

  // The font's own code page goes before the document's; an unknown font or a code page of 0 falls
  // back to the document's.
  int CurrentCodepage() const {
    int font = stack_.back().ch.font;
    auto it = fonts_.find(font);
    if (it != fonts_.end() && it->second.codepage != 0) return it->second.codepage;
    return documentCodepage_;
  }

  // Decoders are made on first use and kept per code page. One that Qt cannot supply is kept as
  // null, so it is not tried again, and the bytes are read as Windows-1252.
  QString Decode(const std::string& bytes, int codepage) {
    const char* name = DecoderName(codepage);
    if (name) {
      auto it = decoders_.find(codepage);
      if (it == decoders_.end()) {
        auto dec = std::make_unique<QStringDecoder>(name, QStringConverter::Flag::Stateless);
        if (!dec->isValid()) dec.reset();
        it = decoders_.emplace(codepage, std::move(dec)).first;
      }
      if (it->second) return it->second->decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    }
    QString out;
    out.reserve(qsizetype(bytes.size()));
    for (char c : bytes) out.append(QChar(detail::Cp1252ToUnicode(static_cast<unsigned char>(c))));
    return out;
  }

  // AddText takes the formatting from Top(), so this must run before a group opens or closes or a
  // property changes.
  void FlushBytes() {
    if (bytes_.empty()) return;
    std::string b;
    b.swap(bytes_);
    AddText(Decode(b, bytesCodepage_));
  }

  void FlushFontBytes() {
    if (fontBytes_.empty()) return;
    // \cpg goes before \fcharset, and the document's code page comes last. Both words may stand
    // ahead of the name, so the bytes are decoded when the entry ends.
    int cp = fontCodepage_ ? fontCodepage_ : CodepageOfCharset(fontCharset_);
    if (cp == 0) cp = documentCodepage_;
    fontName_ += Decode(fontBytes_, cp);
    fontBytes_.clear();
  }

  void EndFontEntry(bool semicolon) {
    if (!fontEntryOpen_) return;
    FlushFontBytes();
    // A group inside the entry can close before the name has come; the entry then stays open for
    // it.
    if (!semicolon && fontName_.trimmed().isEmpty()) return;
    fontEntryOpen_ = false;
    // A full table still lets a font number it already holds be redefined.
    if (int(fonts_.size()) >= limits_.maxFonts && !fonts_.count(fontIndex_)) return;
    FontEntry e;
    e.name = detail::NormalFontName(fontName_);
    e.codepage = fontCodepage_ ? fontCodepage_ : CodepageOfCharset(fontCharset_);
    fonts_[fontIndex_] = e;
  }

  // An entry's position is its \cf number, so empty ones take a place too: in
  // {\colortbl;\red255\green0\blue0;} the first semicolon makes entry 0, automatic, and the second
  // makes red entry 1.
  void EndColourEntry() {
    if (int(colours_.size()) < limits_.maxColours) {
      if (colourPending_.any)
        colours_.push_back(QColor(colourPending_.r, colourPending_.g, colourPending_.b));
      else
        colours_.push_back(std::nullopt);
    }
    colourPending_ = {};
  }

  // Font, size and colour are left unset unless the RTF gives usable ones, so such text shows in
  // the document's defaults. Colour 0, a number past the table and an empty entry all count as
  // automatic.
  QTextCharFormat FormatOf(const CharProps& p) const {
    QTextCharFormat f;
    auto font = fonts_.find(p.font);
    if (font != fonts_.end() && !font->second.name.isEmpty()) f.setFontFamilies(QStringList{font->second.name});
    if (p.halfPoints > 0) f.setFontPointSize(p.halfPoints / 2.0);
    f.setFontWeight(p.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(p.italic);
    f.setFontUnderline(p.underline);
    if (p.colour > 0 && std::size_t(p.colour) < colours_.size() && colours_[std::size_t(p.colour)])
      f.setForeground(*colours_[std::size_t(p.colour)]);
    return f;
  }

  void AddText(const QString& chars) {
    if (Top().ch.hidden) return;
    QString raw = chars;
    if (highSurrogate_) {
      raw.prepend(QChar(highSurrogate_));
      highSurrogate_ = 0;
    }
    if (cellPending_ && !raw.isEmpty()) {
      cellPending_ = false;
      raw.prepend(QLatin1Char('\t'));
    }
    if (raw.isEmpty()) return;
    // More text has come, so the break held back by Paragraph is real and goes in ahead of it.
    if (pendingBreak_) CommitBreak();
    QString text = detail::SanitizePlainText(raw, false);
    // Cuts the text to the room left: with 10 units free, 25 characters keep their first 10.
    // output_ does not pass the limit, so the subtraction cannot wrap.
    if (output_ + std::size_t(text.size()) > limits_.maxOutputChars) {
      if (output_ >= limits_.maxOutputChars) return;
      text.truncate(qsizetype(limits_.maxOutputChars - output_));
    }
    const CharProps& p = Top().ch;
    if (!run_.isEmpty() && !(p == runProps_)) FlushRun();
    runProps_ = p;
    run_ += text;
    output_ += std::size_t(text.size());
  }

  void FlushRun() {
    if (run_.isEmpty()) return;
    cursor_.insertText(run_, FormatOf(runProps_));
    run_.clear();
  }

  // Remembers the break and leaves it to the next text or break to write it, so that Finish can
  // tell a last \par from one between paragraphs. In a\par\par b the second \par writes the first
  // break, which gives an empty paragraph between a and b.
  void Paragraph() {
    if (overflow_ > 0 || Top().dest != Dest::Text) return;
    FlushBytes();
    if (highSurrogate_) AddText(QString());
    cellPending_ = false;
    skipBytes_ = 0;
    if (pendingBreak_) CommitBreak();
    pendingBreak_ = true;
    // Alignment is taken at the \par, since a \pard or \qc after it belongs to the next paragraph.
    breakAlign_ = Top().align;
    breakProps_ = Top().ch;
  }

  void CommitBreak() {
    pendingBreak_ = false;
    if (output_ >= limits_.maxOutputChars) return;
    // A break counts as one character towards the output limit.
    ++output_;
    // The run belongs to the paragraph that ends here, so it goes in before the new block.
    FlushRun();
    QTextBlockFormat bf = cursor_.blockFormat();
    // Applies to the paragraph the cursor is still in; on insertion that includes text that stood
    // before the caret.
    bf.setAlignment(breakAlign_);
    cursor_.setBlockFormat(bf);
    cursor_.insertBlock(whole_ ? bf : originalBlockFormat_, whole_ ? FormatOf(breakProps_) : originalBlockCharFormat_);
    // The new block (the text after the break) keeps the format the paragraph had before.
    cursor_.setBlockFormat(whole_ ? bf : originalBlockFormat_);
  }

  void Finish() {
    FlushBytes();
    if (highSurrogate_) AddText(QString());
    // When inserting, a closing \par is written out. CommitBreak returns early at the output limit
    // without writing the run, hence the FlushRun after it.
    if (pendingBreak_ && !whole_) {
      CommitBreak();
      FlushRun();
      return;
    }
    FlushRun();
    if (whole_) {
      QTextBlockFormat bf = cursor_.blockFormat();
      // For a whole document the last \par adds no block and just gives its alignment to the final
      // paragraph. Without one, the state at the end of the document group decides.
      bf.setAlignment(pendingBreak_ ? breakAlign_ : Top().align);
      cursor_.setBlockFormat(bf);
    }
    pendingBreak_ = false;
  }

  struct PendingColour {
    int r = 0, g = 0, b = 0;
    bool any = false;
  };

  std::string_view in_;
  std::size_t pos_ = 0;
  QTextCursor& cursor_;
  bool whole_;
  RtfLimits limits_;
  std::vector<GroupState> stack_;
  // Open groups beyond maxDepth; while it is above 0 they have no state on the stack.
  int overflow_ = 0;
  bool done_ = false;

  int documentCodepage_ = 1252;
  int defaultFont_ = -1;
  // Keyed by the N of \fN, which need not run in order or without gaps.
  std::unordered_map<int, FontEntry> fonts_;
  bool fontEntryOpen_ = false;
  int fontIndex_ = 0, fontCharset_ = 0, fontCodepage_ = 0;
  QString fontName_;
  std::string fontBytes_;
  std::vector<std::optional<QColor>> colours_;
  PendingColour colourPending_;
  std::map<int, std::unique_ptr<QStringDecoder>> decoders_;

  std::string bytes_;
  int bytesCodepage_ = 1252;
  int skipBytes_ = 0;
  char16_t highSurrogate_ = 0;
  bool cellPending_ = false;
  QString run_;
  CharProps runProps_;
  std::size_t output_ = 0;
  bool pendingBreak_ = false;
  Qt::Alignment breakAlign_ = Qt::AlignLeft;
  CharProps breakProps_;
  QTextBlockFormat originalBlockFormat_;
  QTextCharFormat originalBlockCharFormat_;
};

}  // namespace

// Checks the start alone, so a document cut short later still passes. An empty input gives false.
bool LooksLikeRtf(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
  return bytes.substr(i, 5) == "{\\rtf";
}

bool ReadRtf(std::string_view rtf, QTextDocument& document, const RtfLimits& limits) {
  if (!LooksLikeRtf(rtf)) return false;
  // Cleared after the check, so that bytes that are not RTF leave the document as it was.
  document.clear();
  QTextCursor cursor(&document);
  // The edit block makes Qt report all the insertions as one change, not one per run.
  cursor.beginEditBlock();
  cursor.setBlockFormat(QTextBlockFormat());
  Reader(rtf, cursor, true, limits).Run();
  cursor.endEditBlock();
  return true;
}

bool InsertRtf(std::string_view rtf, QTextCursor& cursor, const RtfLimits& limits) {
  if (!LooksLikeRtf(rtf)) return false;
  cursor.beginEditBlock();
  // Removed before the Reader is built, as its constructor saves the paragraph format found at the
  // caret. The edit block makes removal and insertion one undo step.
  if (cursor.hasSelection()) cursor.removeSelectedText();
  Reader(rtf, cursor, false, limits).Run();
  cursor.endEditBlock();
  return true;
}

}  // namespace platform::richtext
