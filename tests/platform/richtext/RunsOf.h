/*
 * Walks the blocks of a document and the fragments in them, turns each fragment into a TextRun of
 * plain values and joins it to the run before when the formatting matches. The stream operator
 * makes a failed comparison readable.
 */
#pragma once
// The text of a document as runs of equal formatting, for comparing formatting in tests.
#include <ostream>
#include <string>
#include <vector>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

namespace richtext_test {

struct TextRun {
  std::string text;
  bool bold = false, italic = false, underline = false;
  std::string font;
  double size = 0;
  long colour = -1;  // -1: automatic
  bool operator==(const TextRun&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TextRun& r) {
  return os << "{\"" << r.text << "\" b" << r.bold << " i" << r.italic << " u" << r.underline << " " << r.font << " "
            << r.size << " c" << r.colour << "}";
}

inline std::vector<TextRun> RunsOf(const QTextDocument& doc) {
  std::vector<TextRun> runs;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    if (b != doc.begin()) {
      // The paragraph break goes to the run before it, whatever formatting follows. With no run
      // yet, as after empty opening paragraphs, nothing is recorded.
      if (!runs.empty()) runs.back().text += "\n";
    }
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      QTextFragment f = it.fragment();
      QTextCharFormat c = f.charFormat();
      TextRun r;
      r.text = f.text().replace(QChar(QChar::LineSeparator), QLatin1Char('|')).toStdString();
      r.bold = c.fontWeight() >= QFont::DemiBold;
      r.italic = c.fontItalic();
      r.underline = c.fontUnderline();
      QStringList fam = c.property(QTextFormat::FontFamilies).toStringList();
      r.font = fam.isEmpty() ? doc.defaultFont().family().toStdString() : fam.first().toStdString();
      r.size = c.hasProperty(QTextFormat::FontPointSize) ? c.fontPointSize() : doc.defaultFont().pointSizeF();
      if (c.hasProperty(QTextFormat::ForegroundBrush)) {
        QColor q = c.foreground().color();
        // Red is the low byte: pure blue gives 255 << 16 = 16711680. Black gives 0, so automatic
        // needs a value outside this range.
        r.colour = long(q.red()) | (long(q.green()) << 8) | (long(q.blue()) << 16);
      }
      TextRun cmp = r;
      if (!runs.empty()) {
        TextRun last = runs.back();
        // With the text made equal, the comparison rests on formatting alone.
        cmp.text = last.text;
        if (cmp == last) {
          runs.back().text += r.text;
          continue;
        }
      }
      runs.push_back(r);
    }
  }
  return runs;
}

}  // namespace richtext_test
