// The RTF writer: the body first (collecting fonts and colours in order of first use), then the
// header with both tables in front of it. Output is plain 7-bit ASCII.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include "platform/richtext/Rtf.h"
#include "platform/richtext/TextChars.h"
#include "platform/text/Text.h"

namespace platform::richtext {
namespace {

// Character formatting of one run, in the units the output uses: font is an index into fonts_,
// halfPoints is twice the point size, and colour is 0 for none or an index into colours_ plus one.
struct RunProps {
  int font = 0;
  int halfPoints = 24;
  bool bold = false, italic = false, underline = false;
  int colour = 0;
};

// needDelimiter carries state from call to call: it is true while out ends in a control word,
// which would absorb a following letter, digit or space. Escapes that start with a backslash end
// such a word by themselves, so only plain characters truly need the space.
void AppendEscapedChar(std::string& out, char16_t u, bool& needDelimiter) {
  auto literal = [&](const char* s) {
    if (needDelimiter) out += ' ';
    needDelimiter = false;
    out += s;
  };
  if (u == '\\') { literal("\\\\"); return; }
  if (u == '{') { literal("\\{"); return; }
  if (u == '}') { literal("\\}"); return; }
  if (u == '\t') { out += "\\tab"; needDelimiter = true; return; }
  if (u == QChar::LineSeparator) { out += "\\line"; needDelimiter = true; return; }
  if (u >= 0x20 && u < 0x7F) {
    // Without the space, text "1" after \b would read as \b1, and a real leading space would be
    // swallowed as the delimiter.
    if (needDelimiter) out += ' ';
    needDelimiter = false;
    out += char(u);
    return;
  }
  char buf[24];
  if (u < 0x20 || u == 0x7F) {
    std::snprintf(buf, sizeof buf, "\\'%02x", unsigned(u));
    out += buf;
    needDelimiter = false;
    return;
  }
  // For example the euro sign U+20AC gives 0x80 and is written as \'80.
  int b = detail::UnicodeToCp1252(u);
  if (b >= 0) {
    std::snprintf(buf, sizeof buf, "\\'%02x", unsigned(b));
    out += buf;
    needDelimiter = false;
    return;
  }
  int value = u > 32767 ? int(u) - 65536 : int(u);
  std::snprintf(buf, sizeof buf, "\\u%d?", value);
  out += buf;
  needDelimiter = false;
}

// Good for one Write: the tables and current_ fill up as the body is made and are not reset. It
// keeps a reference, so the document must outlive it.
class Writer {
 public:
  explicit Writer(const QTextDocument& doc) : doc_(doc) {
    QFont base = doc.defaultFont();
    defaultFamily_ = detail::NormalFontName(base.family());
    defaultSize_ = base.pointSizeF() > 0 ? base.pointSizeF() : 12.0;
    // Takes index 0, the font that \deff0 in the header names.
    fonts_.push_back(defaultFamily_);
  }

  std::string Write(int from, int to) {
    const int end = doc_.characterCount();  // the final paragraph mark is at end - 1
    if (to < 0 || to > end) to = end;
    from = std::clamp(from, 0, end);
    std::string body;
    bool first = true;
    Qt::Alignment lastAlign = Qt::AlignLeft;
    for (QTextBlock block = doc_.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
      if (block.position() + block.length() <= from) continue;
      Qt::Alignment align = NormalAlign(block.blockFormat().alignment());
      // Paragraph formatting carries over \par, so it is written only when the alignment changes.
      // \pard already resets to left, which is why a later return to left needs no further word.
      if (first || align != lastAlign) {
        body += "\\pard";
        if (align != Qt::AlignLeft || first) body += AlignWord(align, first);
        needDelimiter_ = true;
      }
      first = false;
      lastAlign = align;
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        QTextFragment frag = it.fragment();
        if (!frag.isValid()) continue;
        int fs = frag.position(), fe = fs + frag.length();
        // Clips the fragment to the range: with from 5 and to 7, a fragment at 3 to 9 gives s 5, e
        // 7 and mid(2, 2).
        int s = std::max(fs, from), e = std::min(fe, to);
        if (s >= e) continue;
        QString text = frag.text().mid(s - fs, e - s);
        EmitProps(PropsOf(frag.charFormat()), body);
        for (qsizetype k = 0; k < text.size(); ++k) {
          char16_t u = text.at(k).unicode();
          if (u == QChar::ObjectReplacementCharacter || u == 0xFDD0 || u == 0xFDD1) continue;
          AppendEscapedChar(body, u, needDelimiter_);
        }
      }
      // A block's length counts its paragraph mark. For "abcd" at position 0 the mark is at 4, so
      // the range 0 to 4 gets no \par and 0 to 5 does.
      int separator = block.position() + block.length() - 1;
      if (separator >= from && separator < to) {
        body += "\\par\r\n";
        needDelimiter_ = false;
      }
    }

    // Must come after the body loop, since fonts_ and colours_ are complete only then.
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl";
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
      out += "{\\f" + std::to_string(i) + "\\fnil\\fcharset0 ";
      QString name = fonts_[i];
      bool delim = false;
      for (QChar c : name) AppendEscapedChar(out, c.unicode(), delim);
      out += ";}";
    }
    // The lone ';' is entry 0, the automatic colour, so colours_[0] is reached as \cf1.
    out += "}\r\n{\\colortbl ;";
    for (const QColor& c : colours_)
      out += "\\red" + std::to_string(c.red()) + "\\green" + std::to_string(c.green()) + "\\blue" +
             std::to_string(c.blue()) + ";";
    out += "}\r\n";
    out += body;
    out += "}\r\n";
    return out;
  }

 private:
  static Qt::Alignment NormalAlign(Qt::Alignment a) {
    if (a & Qt::AlignHCenter) return Qt::AlignHCenter;
    if (a & Qt::AlignJustify) return Qt::AlignJustify;
    if (a & Qt::AlignRight) return Qt::AlignRight;
    return Qt::AlignLeft;
  }
  static std::string AlignWord(Qt::Alignment a, bool first) {
    if (a == Qt::AlignHCenter) return "\\qc";
    if (a == Qt::AlignRight) return "\\qr";
    if (a == Qt::AlignJustify) return "\\qj";
    return first ? "\\ql" : "";
  }

  // Adds unseen fonts and colours to the tables, so the order of calls decides their numbers.
  RunProps PropsOf(const QTextCharFormat& f) {
    RunProps p;
    QString family;
    // A families list that is present but empty leads to the default font; the single-family
    // property is then not consulted.
    if (f.hasProperty(QTextFormat::FontFamilies)) {
      QStringList list = f.property(QTextFormat::FontFamilies).toStringList();
      if (!list.isEmpty()) family = detail::NormalFontName(list.first());
    } else if (f.hasProperty(QTextFormat::FontFamily)) {
      family = detail::NormalFontName(f.stringProperty(QTextFormat::FontFamily));
    }
    if (family.isEmpty()) family = defaultFamily_;
    auto fit = std::find(fonts_.begin(), fonts_.end(), family);
    if (fit == fonts_.end()) {
      fonts_.push_back(family);
      fit = fonts_.end() - 1;
    }
    p.font = int(fit - fonts_.begin());
    double size = f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0 ? f.fontPointSize() : defaultSize_;
    // 10.5 pt becomes 21. The limits correspond to 1 and 1638 pt.
    p.halfPoints = std::clamp(int(std::lround(size * 2)), 2, 3276);
    p.bold = f.fontWeight() >= QFont::DemiBold;
    p.italic = f.fontItalic();
    p.underline = f.fontUnderline();
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush) {
      QColor c = f.foreground().color().toRgb();
      // The colour table has no alpha, so colours that differ only in opacity share one entry.
      c.setAlpha(255);
      auto cit = std::find(colours_.begin(), colours_.end(), c);
      if (cit == colours_.end()) {
        colours_.push_back(c);
        cit = colours_.end() - 1;
      }
      p.colour = int(cit - colours_.begin()) + 1;
    }
    return p;
  }

  // Writes only what differs from the previous run, across paragraphs too, because \pard leaves
  // character formatting alone. Before the first run, font and size are always written, while
  // bold, italic, underline and colour are written only when set.
  void EmitProps(const RunProps& p, std::string& out) {
    auto word = [&](const std::string& w) {
      out += w;
      needDelimiter_ = true;
    };
    if (!current_ || current_->font != p.font) word("\\f" + std::to_string(p.font));
    if (!current_ || current_->halfPoints != p.halfPoints) word("\\fs" + std::to_string(p.halfPoints));
    if (current_ ? current_->bold != p.bold : p.bold) word(p.bold ? "\\b" : "\\b0");
    if (current_ ? current_->italic != p.italic : p.italic) word(p.italic ? "\\i" : "\\i0");
    if (current_ ? current_->underline != p.underline : p.underline) word(p.underline ? "\\ul" : "\\ulnone");
    if (current_ ? current_->colour != p.colour : p.colour != 0) word("\\cf" + std::to_string(p.colour));
    current_ = p;
  }

  const QTextDocument& doc_;
  QString defaultFamily_;
  double defaultSize_ = 12.0;
  std::vector<QString> fonts_;
  std::vector<QColor> colours_;
  std::optional<RunProps> current_;
  bool needDelimiter_ = false;
};

}  // namespace

std::string WriteRtf(const QTextDocument& document, int from, int to) {
  return Writer(document).Write(from, to);
}

// Yields a bare fragment without header or braces: "a", line break, "b" gives "a\par b".
std::string EscapeRtfText(std::string_view text) {
  QString q = detail::SanitizePlainText(platform::text::ToQString(text), true);
  std::string out;
  bool delim = false;
  for (QChar c : q) {
    char16_t u = c.unicode();
    if (u == '\n') {
      out += "\\par";
      delim = true;
      continue;
    }
    if (u < 0x20 && u != '\t') continue;
    AppendEscapedChar(out, u, delim);
  }
  // Closes a trailing control word so that whatever the caller appends cannot merge with it.
  if (delim) out += ' ';
  return out;
}

}  // namespace platform::richtext
