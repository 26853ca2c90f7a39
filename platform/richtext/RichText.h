#pragma once
// The rich-text edit control (RichTextBox, over QTextEdit) and the same text without a window
// (RichTextDocument, for the forms' hidden PrintBox). Both speak the platform's property names.
//
// Positions (SelStart, SelLength) are byte positions in Text(): the UTF-8 plain text with every
// line end as CR LF, so app code works on std::string only. A position inside a CR LF pair or a
// multi-byte character rounds down to the start of it.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QMetaObject>
#include <QTextCursor>

#include "platform/ui/Control.h"

class QPrinter;
class QTextDocument;
class QTextEdit;

namespace platform::richtext {

// SelAlignment values (rtfLeft, rtfRight, rtfCenter); Justify comes from RTF that others wrote.
enum class Alignment { Left = 0, Right = 1, Center = 2, Justify = 3 };
// LoadFile / SaveFile types (rtfRTF, rtfText).
enum class FileType { RTF = 0, Text = 1 };

// The text, selection and formatting properties shared by the box and the windowless document.
class RichText {
 public:
  virtual ~RichText();
  RichText(const RichText&) = delete;
  RichText& operator=(const RichText&) = delete;

  // Plain text, lines ending CR LF. Setting it replaces everything with unformatted text (CR LF,
  // CR and LF all end a line) and puts the caret at the start.
  std::string Text() const;
  void SetText(const std::string& text);
  // The whole document as RTF. Setting text that is not RTF shows it as plain text.
  std::string TextRTF() const;
  void SetTextRTF(const std::string& rtf);
  // The RTF without the marks (ColourRange::mark): marked text in the colour it had before.
  std::string TextRTFWithoutMarks() const;

  long SelStart() const;
  void SetSelStart(long pos);  // also empties the selection, as the platform does
  long SelLength() const;
  void SetSelLength(long length);
  std::string SelText() const;
  void SetSelText(const std::string& text);  // replaces the selection; takes the formatting there
  std::string SelRTF() const;
  void SetSelRTF(const std::string& rtf);  // replaces the selection with the document (or text)
  // Inserts an RTF document at the caret (replacing the selection); plain text when not RTF.
  void InsertRTF(const std::string& rtf) { SetSelRTF(rtf); }

  // Formatting of the selection (of the caret's insertion format when nothing is selected).
  // An empty optional is the "mixed" state: the selection holds more than one value.
  std::optional<bool> SelBold() const;
  void SetSelBold(bool on);
  std::optional<bool> SelItalic() const;
  void SetSelItalic(bool on);
  std::optional<bool> SelUnderline() const;
  void SetSelUnderline(bool on);
  std::optional<Alignment> SelAlignment() const;  // of the paragraphs the selection touches
  void SetSelAlignment(Alignment alignment);
  std::optional<long> SelColor() const;  // the platform's colour value, red in the low byte
  void SetSelColor(long colour);
  // The colour of a range (byte positions, as SelStart), nothing when its characters differ.
  std::optional<long> RangeColor(long start, long length) const;
  // Colours many ranges in one edit without moving the selection or the caret (a spell check
  // colours every word: selecting each one would scroll and repaint the box thousands of times).
  // A mark is a colour the program puts on for the user to see, not the writer's (the spell
  // check's red): TextRTFWithoutMarks leaves it out, and any other colour given ends it.
  struct ColourRange {
    long start = 0, length = 0, colour = 0;
    bool mark = false;
  };
  void SetRangeColours(const std::vector<ColourRange>& ranges);
  std::optional<std::string> SelFontName() const;
  void SetSelFontName(const std::string& name);
  std::optional<double> SelFontSize() const;  // points
  void SetSelFontSize(double points);

  // Reads a file: an RTF document when it is one (and type is RTF), otherwise plain text.
  // Returns false, changing nothing, when the file cannot be read.
  bool LoadFile(const std::string& path, FileType type = FileType::RTF);
  // Writes the RTF (or the plain text) replacing the file whole; false when it cannot.
  bool SaveFile(const std::string& path, FileType type = FileType::RTF) const;

  // Prints the selection (or everything) on the printer, one copy after the other, `copies`
  // times in one job (the printer's own copy count is set to 1). Returns false when nothing
  // could be printed.
  bool PrintSelection(QPrinter& printer, int copies = 1) const;
  bool PrintAll(QPrinter& printer, int copies = 1) const;

  QTextDocument* Document() const { return document_; }

 protected:
  RichText();
  // The derived class calls this once its document exists. With followRanges the document gets
  // a layout and the position map follows each change (needed for the Change event).
  void Attach(QTextDocument* document, bool followRanges);
  virtual QTextCursor Cursor() const = 0;
  virtual void SetCursor(const QTextCursor& cursor) = 0;
  // The colour that text without a colour of its own shows in.
  virtual long DefaultColour() const { return 0; }
  // Called after a property moved the selection (the box raises SelChange from it).
  virtual void AfterChange() {}
  // Called when the characters of the document changed (not for formatting alone).
  virtual void TextChanged() {}
  // Derived classes call this before their document goes away.
  void Detach();
  // Byte positions of Text() and the document's own positions.
  int DocPosFromByte(long bytePos) const;
  long ByteFromDocPos(int docPos) const;

 private:
  struct PositionMap;
  const PositionMap& Map() const;
  template <class T, class Get>
  std::optional<T> CommonCharValue(Get get) const;
  template <class T, class Get>
  std::optional<T> CommonCharValueOf(const QTextCursor& cursor, Get get) const;
  void MergeSelectionFormat(const class QTextCharFormat& format);
  bool Print(QPrinter& printer, int copies, bool selectionOnly) const;
  void OnContentsChange(int position, int removed, int added);

  QTextDocument* document_ = nullptr;
  bool followRanges_ = false;
  bool formattingOnly_ = false;  // a change under way that leaves the characters alone
  QMetaObject::Connection contentsConnection_;
  QMetaObject::Connection changedConnection_;
  mutable std::unique_ptr<PositionMap> map_;
};

// What Text() gives after SetText(text), without building a document: a search through a large
// text finds its positions in the box at the cost of one copy.
std::string TextAsSet(std::string_view text);

// The hidden document: no window, same properties.
class RichTextDocument : public RichText {
 public:
  RichTextDocument();
  ~RichTextDocument() override;

 protected:
  QTextCursor Cursor() const override { return cursor_; }
  void SetCursor(const QTextCursor& cursor) override { cursor_ = cursor; }

 private:
  std::unique_ptr<QTextDocument> ownDocument_;
  QTextCursor cursor_;
};

// The control. Mouse, key, click and focus events are the base Control's (positions in twips,
// the platform's button and shift masks, key codes by reference); the box adds SelChange and
// Change.
class RichTextBox : public platform::ui::Control, public RichText {
 public:
  explicit RichTextBox(platform::ui::Container& parent);
  // A box outside any form (never shown, as a scratch copy).
  RichTextBox();
  ~RichTextBox() override;

  QTextEdit* Edit() const;

  // The caret position (as SelStart) a click at this point would give: x and y in twips from
  // the box's top left corner, as the mouse events give them. 0 without a window.
  long PositionAt(float x, float y) const;

  // Read-only for the user; code can still change the text.
  bool Locked() const { return locked_; }
  void SetLocked(bool locked);

  // Lines break at the box's edge anywhere, not only between words. A line of one word a
  // megabyte long is laid out in time proportional to its square otherwise; the characters
  // and positions stay as they are.
  bool BreaksAnywhere() const { return breaksAnywhere_; }
  void SetBreaksAnywhere(bool on);

  // The selection or the caret moved (raised once per change, also for changes made by code).
  platform::ui::Event<> SelChange;
  // The text changed (not raised for formatting alone).
  platform::ui::Event<> Change;

 protected:
  QTextCursor Cursor() const override;
  void SetCursor(const QTextCursor& cursor) override;
  long DefaultColour() const override;
  void AfterChange() override;
  void TextChanged() override;
  bool WantsReturn() const override { return true; }

 private:
  class EditWidget;
  void Init();
  void SelectionMoved();

  std::unique_ptr<QTextDocument> ownDocument_;
  QTextEdit* edit_ = nullptr;   // valid while Widget() is
  QTextCursor fallbackCursor_;  // used once the widget is gone
  std::vector<QMetaObject::Connection> connections_;
  bool locked_ = false;
  bool breaksAnywhere_ = false;
  long lastSelStart_ = -1, lastSelLength_ = -1;
};

}  // namespace platform::richtext
