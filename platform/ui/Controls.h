#pragma once
// The standard controls. Each is a thin class over its Qt widget, speaking the platform's names
// and units: text as UTF-8 bytes, positions in text as byte positions, geometry in twips,
// colours as decimal values, captions with "&" access keys, list positions from 0 with -1 for
// "none". Setting a selection or value in code raises the event the platform raises for it
// (ListIndex -> Click, CheckBox.Value -> Click, OptionButton.Value -> Click, Text -> Change,
// ScrollBar.Value -> Change).
#include <string>
#include <vector>

#include <QPixmap>

#include "platform/ui/Control.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QCheckBox;
class QRadioButton;
class QGroupBox;
class QListWidget;
class QComboBox;
class QScrollBar;
class QAbstractButton;

namespace platform::ui {

// A picture: what LoadPicture returns and what picture properties hold.
class Picture {
 public:
  Picture() = default;
  explicit Picture(const QPixmap& pixmap) : pixmap_(pixmap) {}
  bool IsEmpty() const { return pixmap_.isNull(); }
  // Size in twips.
  int Width() const;
  int Height() const;
  const QPixmap& Pixmap() const { return pixmap_; }

 private:
  QPixmap pixmap_;
};

// Loads a picture file (BMP, GIF, JPEG, PNG, ICO, ...). An empty path gives the empty picture;
// a file that cannot be read as a picture gives false and leaves `out` unchanged.
bool LoadPicture(const std::string& path, Picture& out);
// The same, returning the empty picture on failure.
Picture LoadPicture(const std::string& path = "");

// Alignment of text.
enum AlignmentConstants : int { vbLeftJustify = 0, vbRightJustify = 1, vbCenter = 2 };
// Border of labels, pictures, images: none or a single line.
enum BorderStyleConstants : int { vbBSNoBorder = 0, vbBSSingle = 1 };
// Label background: transparent or opaque.
enum BackStyleConstants : int { vbTransparent = 0, vbOpaque = 1 };
// CheckBox values.
enum CheckBoxConstants : int { vbUnchecked = 0, vbChecked = 1, vbGrayed = 2 };
// ComboBox styles.
enum ComboBoxConstants : int { vbComboDropdown = 0, vbComboSimple = 1, vbComboDropdownList = 2 };
// ListBox styles and multi-select.
enum ListBoxConstants : int { vbListBoxStandard = 0, vbListBoxCheckbox = 1 };
enum MultiSelectConstants : int { vbMultiSelectNone = 0, vbMultiSelectSimple = 1, vbMultiSelectExtended = 2 };
// Button styles (CheckBox, OptionButton, CommandButton).
enum ButtonStyleConstants : int { vbButtonStandard = 0, vbButtonGraphical = 1 };
// Shape kinds.
enum ShapeConstants : int {
  vbShapeRectangle = 0, vbShapeSquare = 1, vbShapeOval = 2, vbShapeCircle = 3,
  vbShapeRoundedRectangle = 4, vbShapeRoundedSquare = 5,
};
// Fill styles (Shape).
enum FillStyleConstants : int { vbFSSolid = 0, vbFSTransparent = 1 };

class Label : public Control {
 public:
  explicit Label(Container& parent, const std::string& caption = "");
  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  int Alignment() const { return alignment_; }
  void SetAlignment(int alignment);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  bool WordWrap() const;
  void SetWordWrap(bool on);
  int BackStyle() const { return backStyle_; }
  void SetBackStyle(int style);
  int BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(int style);
  // One line that ends with "..." where the caption is wider than the label; the tool tip then
  // holds the whole caption. Off as designed.
  bool EndEllipsis() const;
  void SetEndEllipsis(bool on);
  // Whether the label shows its caption cut with "..." now.
  bool CaptionCut() const;
  void SetBackColor(long colour) override;
  void CopyDesignFrom(const Control& other) override;
  Event<> Change;

 private:
  QLabel* label() const;
  void Fit();
  std::string caption_;
  int alignment_ = vbLeftJustify;
  bool autoSize_ = false;
  int backStyle_ = vbOpaque;
  int borderStyle_ = vbBSNoBorder;
};

class TextBox : public Control {
 public:
  explicit TextBox(Container& parent, bool multiLine = false);
  std::string Text() const;
  void SetText(const std::string& text);
  // Multi-line boxes keep lines as CR LF in Text.
  bool MultiLine() const { return multiLine_; }
  void SetMultiLine(bool on);
  std::string PasswordChar() const { return passwordChar_; }
  void SetPasswordChar(const std::string& ch);
  // Most characters the user can type; 0 = no limit.
  int MaxLength() const { return maxLength_; }
  void SetMaxLength(int length);
  bool Locked() const;
  void SetLocked(bool on);
  int Alignment() const { return alignment_; }
  void SetAlignment(int alignment);
  // Selection as byte positions in Text.
  int SelStart() const;
  void SetSelStart(int pos);
  int SelLength() const;
  void SetSelLength(int length);
  std::string SelText() const;
  void SetSelText(const std::string& text);
  Event<> Change;

 protected:
  bool ClickOnMouseUp() const override { return true; }
  bool WantsReturn() const override { return multiLine_; }
  void FillDragData(DataObject& data) const override;

 private:
  QLineEdit* line() const;
  QPlainTextEdit* plain() const;
  QString QtText() const;
  int QtCursor() const;
  int QtAnchor() const;
  void SetQtSelection(int anchor, int cursor);
  void Wire();
  void ApplyPassword();
  bool multiLine_ = false;
  std::string passwordChar_;
  int maxLength_ = 0;
  int alignment_ = vbLeftJustify;
  bool enforcing_ = false;
};

class CommandButton : public Control {
 public:
  explicit CommandButton(Container& parent, const std::string& caption = "");
  ~CommandButton() override;
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // Enter presses the default button, Esc the cancel button, anywhere in the form.
  bool Default() const { return default_; }
  void SetDefault(bool on);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool on);
  // Setting Value to true presses the button (raises Click).
  bool Value() const { return false; }
  void SetValue(bool on) { if (on) Press(); }
  void SetPicture(const Picture& picture);
  // Presses the button as a click would (when enabled).
  void Press();
  // The size (twips) that shows the whole caption in the button's font.
  int CaptionWidth() const;
  int CaptionHeight() const;

 protected:
  bool ClickOnMouseUp() const override { return false; }
  bool PressOnReturn() override;

 private:
  QPushButton* button() const;
  bool default_ = false;
  bool cancel_ = false;
};

class CheckBox : public Control {
 public:
  explicit CheckBox(Container& parent, const std::string& caption = "");
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // 0 unchecked, 1 checked, 2 grayed. A change raises Click.
  int Value() const;
  void SetValue(int value);
  int Alignment() const { return alignment_; }
  void SetAlignment(int alignment);
  // The colours are the caption's; the box itself keeps the style's, so it stays readable.
  void SetForeColor(long colour) override;
  void SetBackColor(long colour) override;

 protected:
  bool ClickOnMouseUp() const override { return false; }

 private:
  QCheckBox* box() const;
  void KeepIndicatorColours();
  int alignment_ = vbLeftJustify;
};

// Option buttons in one container form a group: selecting one clears the others.
class OptionButton : public Control {
 public:
  explicit OptionButton(Container& parent, const std::string& caption = "");
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  // Becoming selected (by the user or in code) raises Click.
  bool Value() const;
  void SetValue(bool selected);
  // 0 standard, 1 graphical (a push button that stays down).
  int Style() const { return style_; }
  void SetStyle(int style);

 protected:
  bool ClickOnMouseUp() const override { return false; }

 private:
  QAbstractButton* button() const;
  void Wire();
  int style_ = vbButtonStandard;
};

class Frame : public Control, public Container {
 public:
  explicit Frame(Container& parent, const std::string& caption = "");
  QWidget* ContainerWidget() const override;
  std::string Caption() const;
  void SetCaption(const std::string& caption);
  int BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(int style);

 private:
  QGroupBox* group() const;
  int borderStyle_ = vbBSSingle;
};

class ListBox : public Control {
 public:
  explicit ListBox(Container& parent);
  // Adds an item at `index` (-1: at the end, or in sorted position when Sorted).
  void AddItem(const std::string& item, int index = -1);
  void RemoveItem(int index);
  void Clear();
  int ListCount() const;
  std::string List(int index) const;  // "" outside the list
  void SetList(int index, const std::string& text);
  // -1 when nothing is selected. Setting it (also to -1) raises Click when it changes.
  int ListIndex() const;
  void SetListIndex(int index);
  // The text of the selected item ("" when none).
  std::string Text() const;
  long ItemData(int index) const;
  void SetItemData(int index, long value);
  // Selected state; for a check-box list, the tick of the item.
  bool Selected(int index) const;
  void SetSelected(int index, bool selected);
  int SelCount() const;
  bool Sorted() const { return sorted_; }
  void SetSorted(bool on);
  // 0 standard, 1 check boxes.
  int Style() const { return style_; }
  void SetStyle(int style);
  int MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(int mode);
  int NewIndex() const { return newIndex_; }
  int TopIndex() const;
  void SetTopIndex(int index);
  // A check box of a check-box list was ticked or cleared (by the user or in code).
  Event<int /*index*/> ItemCheck;

 protected:
  bool ClickOnMouseUp() const override { return false; }
  void FillDragData(DataObject& data) const override;

 private:
  QListWidget* list() const;
  int SortedPosition(const QString& text) const;
  void SelectionChanged();
  bool sorted_ = false;
  int style_ = vbListBoxStandard;
  int multiSelect_ = vbMultiSelectNone;
  int newIndex_ = -1;
  int lastIndex_ = -1;
  int quiet_ = 0;
};

class ComboBox : public Control {
 public:
  explicit ComboBox(Container& parent, int style = vbComboDropdown);
  int Style() const { return style_; }
  void SetStyle(int style);
  void AddItem(const std::string& item, int index = -1);
  void RemoveItem(int index);
  void Clear();
  int ListCount() const;
  std::string List(int index) const;
  void SetList(int index, const std::string& text);
  // -1 when no entry is selected (also while the user types in an editable box). Setting it
  // raises Click when it changes.
  int ListIndex() const { return listIndex_; }
  void SetListIndex(int index);
  // The edit text (editable styles) or the selected entry's text (drop-down list). For a
  // drop-down list, setting Text selects the entry with that text when there is one.
  std::string Text() const;
  void SetText(const std::string& text);
  long ItemData(int index) const;
  void SetItemData(int index, long value);
  bool Sorted() const { return sorted_; }
  void SetSorted(bool on);
  int NewIndex() const { return newIndex_; }
  bool Locked() const;
  void SetLocked(bool on);
  int SelStart() const;
  void SetSelStart(int pos);
  int SelLength() const;
  void SetSelLength(int length);
  std::string SelText() const;
  // The user changed the edit text, or Text was set in code.
  Event<> Change;
  Event<> DropDown;

 protected:
  bool ClickOnMouseUp() const override { return false; }

 private:
  QComboBox* combo() const;
  void Build(int style);
  void SyncQt();
  int SortedPosition(const QString& text) const;
  int style_ = vbComboDropdown;
  bool sorted_ = false;
  int listIndex_ = -1;
  int newIndex_ = -1;
  int quiet_ = 0;
};

// HScrollBar and VScrollBar: Value between Min and Max; Change when the value changed (in code,
// by a click, at the end of a drag), Scroll while the thumb is dragged.
class ScrollBar : public Control {
 public:
  ScrollBar(Container& parent, bool horizontal);
  int Value() const;
  void SetValue(int value);
  int Min() const;
  void SetMin(int value);
  int Max() const;
  void SetMax(int value);
  int SmallChange() const;
  void SetSmallChange(int value);
  int LargeChange() const;
  void SetLargeChange(int value);
  // A scroll bar has no colours of its own: setting them leaves the style's.
  void SetForeColor(long) override {}
  void SetBackColor(long) override {}
  Event<> Change;
  Event<> Scroll;

 protected:
  bool ClickOnMouseUp() const override { return false; }

 private:
  QScrollBar* bar() const;
  int quiet_ = 0;
};

class HScrollBar : public ScrollBar {
 public:
  explicit HScrollBar(Container& parent) : ScrollBar(parent, true) {}
};

class VScrollBar : public ScrollBar {
 public:
  explicit VScrollBar(Container& parent) : ScrollBar(parent, false) {}
};

// A picture box: shows a picture at its top left corner, holds other controls.
class PictureBox : public Control, public Container {
 public:
  explicit PictureBox(Container& parent);
  QWidget* ContainerWidget() const override;
  const Picture& GetPicture() const { return picture_; }
  void SetPicture(const Picture& picture);
  // Loads a picture file; false (and the picture unchanged) when it cannot be read.
  bool LoadPictureFile(const std::string& path);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  int BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(int style);
  // Size of the inside in twips.
  int ScaleWidth() const;
  int ScaleHeight() const;
  void Cls();
  void SetBackColor(long colour) override;

 protected:
  void FillDragData(DataObject& data) const override;

 private:
  void Fit();
  Picture picture_;
  bool autoSize_ = false;
  int borderStyle_ = vbBSSingle;
};

// An image: a picture sized to itself, or stretched to the control when Stretch is set.
class Image : public Control {
 public:
  explicit Image(Container& parent);
  const Picture& GetPicture() const { return picture_; }
  void SetPicture(const Picture& picture);
  bool LoadPictureFile(const std::string& path);
  bool Stretch() const { return stretch_; }
  void SetStretch(bool on);
  int BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(int style);
  void CopyDesignFrom(const Control& other) override;
  // An image has no colours: what lies beneath shows through its empty parts.
  void SetForeColor(long) override {}
  void SetBackColor(long) override {}

 protected:
  void FillDragData(DataObject& data) const override;

 private:
  void Fit();
  Picture picture_;
  bool stretch_ = false;
  int borderStyle_ = vbBSNoBorder;
};

// A drawn shape; it takes no mouse events (they go to what lies beneath).
class Shape : public Control {
 public:
  explicit Shape(Container& parent);
  int Kind() const { return kind_; }  // the Shape property
  void SetKind(int kind);
  long BorderColor() const { return borderColor_; }
  void SetBorderColor(long colour);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int pixels);
  int BorderStyle() const { return borderStyle_; }  // 0 transparent, 1 solid
  void SetBorderStyle(int style);
  int FillStyle() const { return fillStyle_; }
  void SetFillStyle(int style);
  long FillColor() const { return fillColor_; }
  void SetFillColor(long colour);
  int BackStyle() const { return backStyle_; }
  void SetBackStyle(int style);
  void SetBackColor(long colour) override;
  long ShapeBackColor() const { return backColour_; }
  void SetForeColor(long) override {}  // a shape has no text colour

 private:
  int kind_ = vbShapeRectangle;
  long borderColor_ = 0;
  int borderWidth_ = 1;
  int borderStyle_ = 1;
  int fillStyle_ = vbFSTransparent;
  long fillColor_ = 0;
  int backStyle_ = vbTransparent;
  long backColour_ = 0xFFFFFF;
};

// A straight line from (X1, Y1) to (X2, Y2), twips in the container.
class Line : public Control {
 public:
  explicit Line(Container& parent);
  int X1() const { return x1_; }
  int Y1() const { return y1_; }
  int X2() const { return x2_; }
  int Y2() const { return y2_; }
  void SetX1(int v) { x1_ = v; Place(); }
  void SetY1(int v) { y1_ = v; Place(); }
  void SetX2(int v) { x2_ = v; Place(); }
  void SetY2(int v) { y2_ = v; Place(); }
  void SetPoints(int x1, int y1, int x2, int y2);
  long BorderColor() const { return borderColor_; }
  void SetBorderColor(long colour);
  int BorderWidth() const { return borderWidth_; }
  void SetBorderWidth(int pixels);
  // A line has only its border colour.
  void SetForeColor(long) override {}
  void SetBackColor(long) override {}

 private:
  void Place();
  int x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
  long borderColor_ = 0;
  int borderWidth_ = 1;
};

}  // namespace platform::ui
