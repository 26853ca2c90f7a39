// The standard controls: their properties in the platform's units and the events setting them
// in code raises.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>

#include "UiTestSupport.h"
#include "platform/ui/UI.h"
#include "support/TestEnvironment.h"

using namespace platform::ui;

namespace {
// An empty form to carry the controls. Tests declare it before them, so that they are destroyed
// first and the form outlives its controls.
class Host : public Form {};
}  // namespace

// A pixel is 15 twips here, so 7, 8, 22 and 23 fall between pixels. They can read back exactly
// only if the control remembers the twips it was given instead of working them out from the
// widget's geometry, which is rounded.
TEST(Control, GeometryInTwipsReadsBackExactly) {
  Host f;
  TextBox t{f};
  struct Case { int l, t, w, h; } cases[] = {{840, 480, 4095, 315}, {5160, 720, 1695, 690}, {7, 8, 22, 23}};
  for (auto c : cases) {
    t.Move(c.l, c.t, c.w, c.h);
    EXPECT_EQ(t.Left(), c.l);
    EXPECT_EQ(t.Top(), c.t);
    EXPECT_EQ(t.Width(), c.w);
    EXPECT_EQ(t.Height(), c.h);
    EXPECT_EQ(t.Widget()->geometry(), QRect(PixelsFromTwipsX(c.l), PixelsFromTwipsY(c.t), PixelsFromTwipsX(c.w), PixelsFromTwipsY(c.h)));
  }
}

TEST(Control, AlignedControlsFollowTheirContainer) {
  Host f;
  Label top{f}, bottom{f};
  // Heights alone are set; the alignment has to supply the width and the position.
  top.SetHeight(360);
  bottom.SetHeight(255);
  top.SetAlign(vbAlignTop);
  bottom.SetAlign(vbAlignBottom);
  f.Show();
  f.Move(0, 0, 6000, 4500);
  // The new layout may arrive through the event loop, so this waits up to three seconds. The
  // checks after it rely on that wait.
  QTRY_COMPARE_WITH_TIMEOUT(top.Width(), f.ScaleWidth(), 3000);
  EXPECT_EQ(top.Top(), 0);
  EXPECT_EQ(bottom.Width(), f.ScaleWidth());
  EXPECT_EQ(bottom.Top() + bottom.Height(), f.ScaleHeight());
}

// Plain text is needed because an address in angle brackets could otherwise be taken for markup. A
// single ampersand marks the access key and is not shown, a double one shows as one, and Caption
// still returns the string as it was set.
TEST(Label, CaptionIsPlainTextWithAccessKeysHidden) {
  Host f;
  Label l{f, "From: Ann <ann@example.org>"};
  auto* q = static_cast<QLabel*>(l.Widget());
  EXPECT_EQ(q->textFormat(), Qt::PlainText);
  EXPECT_EQ(q->text(), "From: Ann <ann@example.org>");
  l.SetCaption("&Current Password: R&&D");
  EXPECT_EQ(q->text(), "Current Password: R&D");
  EXPECT_EQ(l.Caption(), "&Current Password: R&&D");
}

TEST(TextBox, SelectionIsInBytesOfUtf8) {
  Host f;
  TextBox t{f};
  t.SetText("Grüße, 日本 ok");  // ü and ß are 2 bytes, each kanji 3
  EXPECT_EQ(t.Text(), "Grüße, 日本 ok");
  // G, r, e, the comma and the space take 5 bytes, ü and ß take 4, which makes 9; the two kanji
  // add 6. Counted in Qt's UTF-16 units the same selection would start at 7 and be 2 long, so
  // positions must be converted both ways.
  t.SetSelStart(9);  // after "Grüße, "
  t.SetSelLength(6);
  EXPECT_EQ(t.SelStart(), 9);
  EXPECT_EQ(t.SelLength(), 6);
  EXPECT_EQ(t.SelText(), "日本");
  t.SetSelText("x");
  EXPECT_EQ(t.Text(), "Grüße, x ok");
}

TEST(TextBox, MultiLineTextUsesCrLfAndCountsItAsTwoBytes) {
  Host f;
  TextBox t{f, true};
  t.SetText("one\r\ntwo\r\nthree");
  EXPECT_EQ(t.Text(), "one\r\ntwo\r\nthree");
  // "one" and its CR LF take 5 bytes, while Qt counts a line break as one position and would say
  // 4.
  t.SetSelStart(5);  // start of "two"
  t.SetSelLength(3);
  EXPECT_EQ(t.SelText(), "two");
  EXPECT_EQ(t.SelStart(), 5);
  // Passing through the single-line form and back must not cost the line breaks.
  t.SetMultiLine(false);
  EXPECT_FALSE(t.MultiLine());
  t.SetMultiLine(true);
  EXPECT_EQ(t.Text(), "one\r\ntwo\r\nthree");
}

TEST(TextBox, ChangeIsRaisedForCodeAndTyping) {
  Host f;
  TextBox t{f};
  int changes = 0;
  t.Change = [&] { ++changes; };
  t.SetText("a");
  t.SetText("a");  // no change, no event
  EXPECT_EQ(changes, 1);
  // The cursor stands at the beginning after SetText, so without End the typed letters would land
  // before the "a". The two keys raise one Change each, which brings the count from 1 to 3.
  QTest::keyClick(t.Widget(), Qt::Key_End);
  QTest::keyClicks(t.Widget(), "bc");
  EXPECT_EQ(t.Text(), "abc");
  EXPECT_EQ(changes, 3);
}

TEST(TextBox, TextSetInCodeShowsItsBeginning) {
  Host f;
  TextBox t{f};
  ComboBox c{f, vbComboDropdown};
  for (Control* box : std::initializer_list<Control*>{&t, &c}) box->Move(0, 0, 1200, 285);
  f.Show();
  const std::string host = "mail.yourprovider.example.com";
  auto* line = static_cast<QLineEdit*>(t.Widget());
  QLineEdit* edit = static_cast<QComboBox*>(c.Widget())->lineEdit();
  // The test means something only if the text is wider than the box: 1200 twips are 80 pixels. A
  // text that fits would show its beginning wherever the cursor was.
  ASSERT_LT(line->width(), line->fontMetrics().horizontalAdvance(QString::fromStdString(host)));
  // The cursor at 0 keeps the box scrolled to its first character.
  t.SetText(host);
  EXPECT_EQ(line->cursorPosition(), 0);
  EXPECT_EQ(t.SelStart(), 0);
  // Also after the user typed to the end.
  t.SetText("x");
  t.SetSelStart(1);
  QTest::keyClicks(line, QString::fromStdString(host));
  // The "x" was typed past, so the cursor is one beyond the length of the host name.
  EXPECT_EQ(line->cursorPosition(), int(host.size()) + 1);
  t.SetText(host);
  EXPECT_EQ(line->cursorPosition(), 0);

  // An editable combo box: by its text, by choosing an entry, and kept while entries come and go.
  c.AddItem("pop.yourprovider.example.com");
  c.SetText(host);
  EXPECT_EQ(edit->cursorPosition(), 0);
  c.AddItem("another.long.host.name.example.com");
  // Removes the "pop" entry, which leaves the other name at index 0 for the selection below.
  c.RemoveItem(0);
  EXPECT_EQ(c.Text(), host);
  EXPECT_EQ(edit->cursorPosition(), 0);
  c.SetListIndex(0);
  EXPECT_EQ(c.Text(), "another.long.host.name.example.com");
  EXPECT_EQ(edit->cursorPosition(), 0);
}

TEST(TextBox, PasswordCharMaxLengthAndLocked) {
  Host f;
  TextBox t{f};
  auto* e = static_cast<QLineEdit*>(t.Widget());
  t.SetPasswordChar("*");
  EXPECT_EQ(e->echoMode(), QLineEdit::Password);
  EXPECT_EQ(t.PasswordChar(), "*");
  t.SetPasswordChar("");
  EXPECT_EQ(e->echoMode(), QLineEdit::Normal);
  t.SetMaxLength(1);
  QTest::keyClicks(e, "xyz");
  EXPECT_EQ(t.Text(), "x");
  t.SetLocked(true);
  // The limit of 1 is taken away so that Locked has to be what refuses the "q". Zero is not
  // applied as a length, or the "x" would be cut off.
  t.SetMaxLength(0);
  QTest::keyClicks(e, "q");
  EXPECT_EQ(t.Text(), "x");
  // The multi-line box must keep to the limit as well: of six typed letters three stay.
  TextBox m{f, true};
  m.SetMaxLength(3);
  QTest::keyClicks(m.Widget(), "abcdef");
  EXPECT_EQ(m.Text(), "abc");
}

// The handler gets the character code by reference and what it leaves there is what the box
// receives: 0 drops the key, another code replaces it. So "ba!c" arrives as "bAc".
TEST(TextBox, KeyPressCanSwallowOrReplaceACharacter) {
  Host f;
  TextBox t{f};
  t.KeyPress = [](int& ascii) {
    if (ascii == '!') ascii = 0;
    if (ascii == 'a') ascii = 'A';
  };
  QTest::keyClicks(t.Widget(), "ba!c");
  EXPECT_EQ(t.Text(), "bAc");
}

TEST(CheckBox, ValueAndClick) {
  Host f;
  CheckBox c{f, "&Bold"};
  std::vector<int> clicks;
  // Records the value as seen from inside the event, which shows that the new value is already in
  // place when Click runs. Setting the same value twice raises it once.
  c.Click = [&] { clicks.push_back(c.Value()); };
  c.SetValue(vbChecked);
  c.SetValue(vbChecked);
  c.SetValue(vbGrayed);
  c.SetValue(vbUnchecked);
  EXPECT_EQ(clicks, (std::vector<int>{1, 2, 0}));
  QTest::mouseClick(c.Widget(), Qt::LeftButton);
  EXPECT_EQ(c.Value(), vbChecked);
  EXPECT_EQ(clicks.back(), 1);
  c.SetValue(vbGrayed);
  QTest::mouseClick(c.Widget(), Qt::LeftButton);
  QTest::mouseClick(c.Widget(), Qt::LeftButton);
  EXPECT_NE(c.Value(), vbGrayed);  // the user never makes it grayed
}

TEST(OptionButton, GroupsByContainerAndClicksWhenSelected) {
  Host f;
  Frame fra1{f}, fra2{f};
  OptionButton a{fra1, "&A"}, b{fra1, "&B"}, c{fra2, "&C"};
  std::vector<std::string> clicks;
  a.Click = [&] { clicks.push_back("a"); };
  b.Click = [&] { clicks.push_back("b"); };
  c.Click = [&] { clicks.push_back("c"); };
  // Selecting b clears a without a Click from a, so the log holds just the three selections. The
  // frame a button sits in decides its group, which is why c stays selected.
  a.SetValue(true);
  c.SetValue(true);
  b.SetValue(true);
  EXPECT_FALSE(a.Value());
  EXPECT_TRUE(b.Value());
  EXPECT_TRUE(c.Value());  // another group
  EXPECT_EQ(clicks, (std::vector<std::string>{"a", "c", "b"}));
  // Qt by itself refuses to uncheck the selected button of an exclusive group, so clearing in code
  // needs special handling to leave the group with nothing selected.
  b.SetValue(false);
  EXPECT_FALSE(b.Value());
  // The caption, the Click handler and selection by mouse must survive the change to the graphical
  // style.
  a.SetStyle(vbButtonGraphical);
  QTest::mouseClick(a.Widget(), Qt::LeftButton);
  EXPECT_TRUE(a.Value());
  EXPECT_EQ(clicks.back(), "a");
  EXPECT_EQ(a.Caption(), "&A");
}

// Adding items selects nothing. Of the four index changes asked for, the repeated 1 and the 7 that
// lies outside are silent, which leaves 1 and -1. With no selection Text is empty.
TEST(ListBox, ListIndexRaisesClickWhenItChangesAlsoToMinusOne) {
  Host f;
  ListBox l{f};
  std::vector<int> clicks;
  l.Click = [&] { clicks.push_back(l.ListIndex()); };
  EXPECT_EQ(l.ListIndex(), -1);
  l.AddItem(" Outbox");
  l.AddItem(" MyEmails");
  l.AddItem(" Work");
  EXPECT_EQ(l.ListIndex(), -1);
  EXPECT_TRUE(clicks.empty());
  l.SetListIndex(1);
  l.SetListIndex(1);
  l.SetListIndex(-1);
  l.SetListIndex(7);  // outside the list: ignored
  EXPECT_EQ(clicks, (std::vector<int>{1, -1}));
  EXPECT_EQ(l.Text(), "");
  l.SetListIndex(2);
  EXPECT_EQ(l.Text(), " Work");
}

TEST(ListBox, ItemsDataSortedAndNewIndex) {
  Host f;
  ListBox l{f};
  l.AddItem("b");
  l.AddItem("c");
  l.AddItem("a", 0);
  EXPECT_EQ(l.NewIndex(), 0);
  EXPECT_EQ(l.ListCount(), 3);
  EXPECT_EQ(l.List(0), "a");
  // Reading past the end gives an empty string, not a failure.
  EXPECT_EQ(l.List(5), "");
  l.SetItemData(2, 42);
  EXPECT_EQ(l.ItemData(2), 42);
  l.SetList(2, "C");
  EXPECT_EQ(l.List(2), "C");
  ListBox s{f};
  // Sorting ignores case, and equal words keep the order they were added in, so "Apple" stays
  // ahead of "apple". NewIndex tells where the last item landed after sorting: 1, not 3.
  s.SetSorted(true);
  for (const char* w : {"pear", "Apple", "banana", "apple"}) s.AddItem(w);
  EXPECT_EQ(s.List(0), "Apple");
  EXPECT_EQ(s.List(1), "apple");
  EXPECT_EQ(s.List(2), "banana");
  EXPECT_EQ(s.List(3), "pear");
  EXPECT_EQ(s.NewIndex(), 1);
}

TEST(ListBox, RemovingAndClearingRaiseNoClick) {
  Host f;
  ListBox l{f};
  int clicks = 0;
  for (const char* w : {"a", "b", "c", "d"}) l.AddItem(w);
  // Selected before the handler is attached, so this Click is not counted.
  l.SetListIndex(2);
  l.Click = [&] { ++clicks; };
  l.RemoveItem(0);
  EXPECT_EQ(l.ListIndex(), 1);  // the selection moves with its item
  EXPECT_EQ(l.Text(), "c");
  // Removes the selected "c". The index drops to -1 in silence, unlike SetListIndex(-1), which
  // raises Click.
  l.RemoveItem(1);
  EXPECT_EQ(l.ListIndex(), -1);
  l.Clear();
  EXPECT_EQ(l.ListCount(), 0);
  EXPECT_EQ(clicks, 0);
}

TEST(ListBox, ClickingAnItemSelectsItAndRaisesClick) {
  Host f;
  ListBox l{f};
  l.Move(0, 0, 2400, 1500);
  for (const char* w : {"a", "b", "c"}) l.AddItem(w);
  std::vector<int> clicks;
  l.Click = [&] { clicks.push_back(l.ListIndex()); };
  f.Show();
  auto* w = static_cast<QListWidget*>(l.Widget());
  QRect r = w->visualItemRect(w->item(1));
  // A QListWidget takes its mouse input on the viewport, and visualItemRect is given in the
  // viewport's coordinates. The second click hits an item that is already selected and raises
  // nothing.
  QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, r.center());
  QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, r.center());
  EXPECT_EQ(clicks, (std::vector<int>{1}));
}

// In the checkbox style a changed mark raises ItemCheck with the item's index, and setting the
// same mark again does not. In a multi-select list each newly selected item raises Click and
// leaves the earlier ones selected.
TEST(ListBox, CheckBoxStyleAndMultiSelect) {
  Host f;
  ListBox l{f};
  l.SetStyle(vbListBoxCheckbox);
  for (const char* w : {"a", "b", "c"}) l.AddItem(w);
  std::vector<int> checks;
  l.ItemCheck = [&](int i) { checks.push_back(i); };
  l.SetSelected(1, true);
  l.SetSelected(1, true);
  EXPECT_TRUE(l.Selected(1));
  EXPECT_FALSE(l.Selected(0));
  EXPECT_EQ(l.SelCount(), 1);
  EXPECT_EQ(checks, (std::vector<int>{1}));
  ListBox m{f};
  m.SetMultiSelect(vbMultiSelectExtended);
  for (const char* w : {"a", "b", "c"}) m.AddItem(w);
  int clicks = 0;
  m.Click = [&] { ++clicks; };
  m.SetSelected(0, true);
  m.SetSelected(2, true);
  EXPECT_EQ(m.SelCount(), 2);
  EXPECT_TRUE(m.Selected(2));
  EXPECT_EQ(clicks, 2);
}

TEST(ComboBox, DropDownListStartsUnselectedAndClicksOnSelection) {
  Host f;
  ComboBox c{f, vbComboDropdownList};
  std::vector<std::string> clicks;
  c.Click = [&] { clicks.push_back(c.Text()); };
  c.AddItem("text/plain");
  c.AddItem("text/html");
  // A QComboBox left to itself selects the first entry put into an empty list, so the control has
  // to undo or prevent that.
  EXPECT_EQ(c.ListIndex(), -1);
  EXPECT_EQ(c.Text(), "");
  c.SetListIndex(1);
  c.SetListIndex(1);
  EXPECT_EQ(clicks, (std::vector<std::string>{"text/html"}));
  // In a list-only box, setting the text means choosing the entry with that text, with its Click.
  // A text without an entry leaves the selection as it was.
  c.SetText("text/plain");
  EXPECT_EQ(c.ListIndex(), 0);
  c.SetText("image/png");  // not in the list: nothing
  EXPECT_EQ(c.ListIndex(), 0);
  // Two Clicks come from choosing "text/html" and "text/plain". Moving the selection by an insert
  // and emptying the list add none.
  EXPECT_EQ(clicks.size(), 2u);
  c.AddItem("a", 0);
  EXPECT_EQ(c.ListIndex(), 1);  // the selection moves with its item
  EXPECT_EQ(c.Text(), "text/plain");
  c.Clear();
  EXPECT_EQ(c.ListIndex(), -1);
  EXPECT_EQ(clicks.size(), 2u);
}

// Setting or typing text raises Change, while choosing an entry raises Click without a Change
// although the text differs. Clear empties both the list and the text without an event, and that
// is why the log has four entries.
TEST(ComboBox, EditableTextTypingAndSelection) {
  Host f;
  ComboBox c{f, vbComboDropdown};
  std::vector<std::string> log;
  c.Click = [&] { log.push_back("Click " + c.Text()); };
  c.Change = [&] { log.push_back("Change " + c.Text()); };
  c.AddItem("ann");
  c.AddItem("bob");
  c.SetText("someone@example.org");
  EXPECT_EQ(c.Text(), "someone@example.org");
  EXPECT_EQ(c.ListIndex(), -1);
  c.SetListIndex(1);
  EXPECT_EQ(c.Text(), "bob");
  QComboBox* q = static_cast<QComboBox*>(c.Widget());
  QTest::keyClick(q->lineEdit(), Qt::Key_End);
  QTest::keyClicks(q->lineEdit(), "x");
  EXPECT_EQ(c.ListIndex(), -1);  // typing leaves the list
  EXPECT_EQ(c.Text(), "bobx");
  c.Clear();  // empties the list and the text
  EXPECT_EQ(c.Text(), "");
  c.SetText("kept");
  c.AddItem("carl");
  EXPECT_EQ(c.Text(), "kept");  // adding entries keeps the text
  EXPECT_EQ(log, (std::vector<std::string>{"Change someone@example.org", "Click bob", "Change bobx", "Change kept"}));
}

TEST(ComboBox, SortedAndItemData) {
  Host f;
  ComboBox c{f, vbComboDropdown};
  c.SetSorted(true);
  for (const char* w : {"Times", "arial", "Courier"}) c.AddItem(w);
  EXPECT_EQ(c.List(0), "arial");
  EXPECT_EQ(c.List(1), "Courier");
  // "Courier" came last and was sorted in between "arial" and "Times".
  EXPECT_EQ(c.NewIndex(), 1);
  c.SetItemData(2, 7);
  EXPECT_EQ(c.ItemData(2), 7);
  c.AddItem("ms sans serif", 0);  // an explicit position wins
  EXPECT_EQ(c.List(0), "ms sans serif");
}

TEST(ScrollBar, ValueChangeAndScroll) {
  Host f;
  HScrollBar h{f};
  h.SetMin(1);
  h.SetMax(30);
  h.SetLargeChange(5);
  int changes = 0, scrolls = 0;
  h.Change = [&] { ++changes; };
  h.Scroll = [&] { ++scrolls; };
  h.SetValue(3);
  EXPECT_EQ(h.Value(), 3);
  EXPECT_EQ(changes, 1);
  // Values beyond the maximum are held at it: 99 becomes 30.
  h.SetValue(99);
  EXPECT_EQ(h.Value(), 30);
  auto* bar = static_cast<QScrollBar*>(h.Widget());
  // Imitates a drag through the Qt widget: moving the slider while it is held raises Scroll, and
  // letting it go raises Change.
  bar->setSliderDown(true);
  bar->setSliderPosition(10);
  EXPECT_GE(scrolls, 1);
  int before = changes;
  bar->setSliderDown(false);
  EXPECT_GT(changes, before);  // the end of a drag is a Change
  EXPECT_EQ(h.LargeChange(), 5);
}

TEST(Control, ControlsWithoutColoursKeepTheStyles) {
  Host f;
  HScrollBar bar{f};
  Image image{f};
  Line line{f};
  Shape shape{f};
  shape.SetForeColor(0xFFFFFF);
  // Qt sets this attribute once a widget is given a palette of its own, so its absence shows that
  // the colour never reached the widget.
  EXPECT_FALSE(shape.Widget()->testAttribute(Qt::WA_SetPalette));
  for (Control* c : std::initializer_list<Control*>{&bar, &image, &line}) {
    c->SetForeColor(0xFFFFFF);
    c->SetBackColor(0x408000);
    EXPECT_FALSE(c->Widget()->testAttribute(Qt::WA_SetPalette)) << c->Widget()->metaObject()->className();
    EXPECT_FALSE(c->Widget()->autoFillBackground()) << c->Widget()->metaObject()->className();
  }
}

TEST(Picture, LoadsFilesAndRefusesOthers) {
  std::string dir = orvane::test::MakeTempDir("pictures");
  std::string png = dir + "/eye.png";
  QImage img(32, 16, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(img.save(QString::fromStdString(png)));
  // Starts like a GIF but cannot be decoded, so a check of the first bytes or of the extension
  // would not be enough.
  orvane::test::WriteFileBytes(dir + "/not.gif", "GIF89a but not really");
  Picture p;
  EXPECT_TRUE(LoadPicture(png, p));
  // Picture sizes are in twips, 15 to the pixel: 32 pixels give 480.
  EXPECT_EQ(p.Width(), 32 * 15);
  EXPECT_EQ(p.Height(), 16 * 15);
  EXPECT_FALSE(LoadPicture(dir + "/not.gif", p));
  EXPECT_FALSE(LoadPicture(dir + "/missing.bmp", p));
  EXPECT_FALSE(p.IsEmpty());  // unchanged by the failures
  EXPECT_TRUE(LoadPicture(std::string()).IsEmpty());

  Host f;
  Image image{f};
  EXPECT_TRUE(image.LoadPictureFile(png));
  EXPECT_EQ(image.Width(), 32 * 15);  // sized to its picture
  // With stretch on, the size given to Move holds, and the failed load after it is reported by the
  // return value.
  image.SetStretch(true);
  image.Move(0, 0, 3000, 3000);
  EXPECT_EQ(image.Width(), 3000);
  EXPECT_FALSE(image.LoadPictureFile(dir + "/not.gif"));
  PictureBox box{f};
  box.Move(0, 0, 1215, 495);
  EXPECT_TRUE(box.LoadPictureFile(png));
  // Unlike the image, a picture box keeps its own size until AutoSize is set. After that it is at
  // least as wide as the picture.
  EXPECT_EQ(box.Width(), 1215);
  box.SetAutoSize(true);
  EXPECT_GE(box.Width(), 32 * 15);
  TextBox inside{box};
  EXPECT_EQ(inside.Widget()->parentWidget(), box.Widget());
}

TEST(ControlArray, LoadsHiddenCopiesAndUnloads) {
  Host f;
  ControlArray<Label> lbl{f};
  lbl[0].Move(100, 200, 1000, 255);
  lbl[0].SetCaption("first");
  std::vector<int> clicked;
  // The hook reaches element 0 too, though that one existed before, as its Click below shows.
  // Capturing the reference binds to the element itself, so the handler stays usable after the
  // hook returns, for as long as the element is loaded.
  lbl.SetOnLoad([&](Label& l) { l.Click = [&clicked, &l] { clicked.push_back(l.Index); }; });
  Label& two = lbl.Load(2);
  EXPECT_EQ(two.Index, 2);
  EXPECT_FALSE(two.Visible());
  EXPECT_EQ(two.Left(), 100);
  EXPECT_EQ(two.Caption(), "first");
  // Loading an index that is already there returns the same element and makes no second copy.
  EXPECT_EQ(&lbl.Load(2), &two);
  // Index 1 was never loaded: the highest index is 2, and Count is 2 because it counts elements
  // and not the span.
  EXPECT_EQ(lbl.UBound(), 2);
  EXPECT_EQ(lbl.Count(), 2);
  f.Show();
  two.SetVisible(true);
  QTest::mouseClick(two.Widget(), Qt::LeftButton);
  QTest::mouseClick(lbl[0].Widget(), Qt::LeftButton);
  EXPECT_EQ(clicked, (std::vector<int>{2, 0}));
  lbl.Unload(2);
  lbl.Unload(0);  // the design-time element stays
  EXPECT_FALSE(lbl.Exists(2));
  EXPECT_TRUE(lbl.Exists(0));
}

TEST(Control, MouseEventsCarryButtonShiftAndTwips) {
  Host f;
  Label l{f, "title"};
  l.Move(0, 0, 3000, 600);
  std::vector<std::string> log;
  l.MouseDown = [&](int b, int s, float x, float y) { log.push_back("Down " + std::to_string(b) + " " + std::to_string(s) + " " + std::to_string(int(x)) + " " + std::to_string(int(y))); };
  l.MouseUp = [&](int b, int s, float x, float y) { log.push_back("Up " + std::to_string(b)); };
  l.Click = [&] { log.push_back("Click"); };
  l.DblClick = [&] { log.push_back("DblClick"); };
  f.Show();
  QTest::mouseClick(l.Widget(), Qt::RightButton, Qt::ShiftModifier, QPoint(10, 4));
  QTest::mouseClick(l.Widget(), Qt::LeftButton, {}, QPoint(2, 2));
  QTest::mouseDClick(l.Widget(), Qt::LeftButton, {}, QPoint(2, 2));
  // A double click ends with the button let go (QTest leaves it held for the next test).
  QTest::mouseRelease(l.Widget(), Qt::LeftButton, {}, QPoint(2, 2));
  // At least five, because the entries of the double click beyond "DblClick" are not fixed here.
  // The length must be certain before the log is indexed.
  ASSERT_GE(log.size(), 5u);
  // The right button counts 2 and Shift 1; the point (10, 4) in pixels becomes (150, 60) in twips.
  // No Click follows a right button, so the next entry is already the left button's Down.
  EXPECT_EQ(log[0], "Down 2 1 150 60");
  EXPECT_EQ(log[1], "Up 2");
  EXPECT_EQ(log[2], "Down 1 0 30 30");
  EXPECT_EQ(log[3], "Up 1");
  EXPECT_EQ(log[4], "Click");
  EXPECT_NE(std::find(log.begin(), log.end(), "DblClick"), log.end());
}

TEST(Control, MousePointerAndFocusEvents) {
  Host f;
  TextBox a{f}, b{f};
  std::vector<std::string> log;
  a.GotFocus = [&] { log.push_back("a got"); };
  a.LostFocus = [&] { log.push_back("a lost"); };
  b.GotFocus = [&] { log.push_back("b got"); };
  b.SetMousePointer(vbSizeNWSE);
  EXPECT_EQ(b.Widget()->cursor().shape(), Qt::SizeFDiagCursor);
  // Focus events need an active window, so the rest is pointless if the form cannot be activated.
  ASSERT_TRUE(orvane::test::ShowAndActivate(f));
  a.SetFocus();
  b.SetFocus();
  QTRY_VERIFY_WITH_TIMEOUT(log.size() >= 3, 3000);
  // The box losing the focus is told before the one gaining it.
  EXPECT_EQ(log, (std::vector<std::string>{"a got", "a lost", "b got"}));
}

TEST(TextBox, EnterAndDoubleClickReachTheBox) {
  Host f;
  TextBox title{f};
  std::vector<std::string> log;
  title.KeyPress = [&](int& ascii) { log.push_back("KeyPress " + std::to_string(ascii)); };
  title.DblClick = [&] { log.push_back("DblClick"); };
  ASSERT_TRUE(orvane::test::ShowAndActivate(f));
  title.SetFocus();
  // Return arrives as character 13 even in a single-line box.
  QTest::keyClick(title.Widget(), Qt::Key_Return);
  QTest::mouseDClick(title.Widget(), Qt::LeftButton);
  // A double click ends with the button let go (QTest leaves it held for the next test).
  QTest::mouseRelease(title.Widget(), Qt::LeftButton);
  EXPECT_EQ(log, (std::vector<std::string>{"KeyPress 13", "DblClick"}));
}

TEST(CommandButton, OneButtonCanBeDefaultAndCancel) {
  Host f;
  TextBox txtOld{f};
  int clicks = 0;
  {
    CommandButton cmdCancel{f, "&Cancel"};
    cmdCancel.SetDefault(true);
    cmdCancel.SetCancel(true);
    cmdCancel.Click = [&] { ++clicks; };
    ASSERT_TRUE(orvane::test::ShowAndActivate(f));
    txtOld.SetFocus();
    QTest::keyClick(txtOld.Widget(), Qt::Key_Return);
    QTest::keyClick(txtOld.Widget(), Qt::Key_Escape);
    EXPECT_EQ(clicks, 2);
  }
  EXPECT_EQ(f.DefaultButton(), nullptr);  // a button that is gone is not pressed
  QTest::keyClick(txtOld.Widget(), Qt::Key_Return);
  EXPECT_EQ(clicks, 2);
}

// Qt reports moves without a held button only to widgets that have mouse tracking on, so the
// controls must see to that, the list on its viewport as well. The button argument is then 0.
TEST(Control, MouseMoveComesWithoutAButtonHeld) {
  Host f;
  Label trap{f};
  ListBox list{f};
  trap.Move(0, 0, 3000, 375);
  list.Move(0, 600, 2400, 1500);
  std::vector<int> buttons;
  trap.MouseMove = [&](int b, int, float x, float y) { buttons.push_back(b); };
  int listMoves = 0;
  list.MouseMove = [&](int, int, float, float) { ++listMoves; };
  f.Show();
  QTest::mouseMove(trap.Widget(), QPoint(20, 5));
  QTest::mouseMove(trap.Widget(), QPoint(40, 6));
  QTest::mouseMove(static_cast<QListWidget*>(list.Widget())->viewport(), QPoint(10, 10));
  QTRY_VERIFY_WITH_TIMEOUT(!buttons.empty() && listMoves > 0, 3000);
  EXPECT_EQ(buttons.front(), 0);
}

TEST(Control, GraphicalControlsLieBeneathWindowedOnes) {
  Host f;
  CommandButton cmdCheckMail{f, "&Check Mail"};
  Label lbl1{f, "first"};
  Image background{f};  // made after the button, still beneath it
  Label lbl2{f, "second"};
  TextBox txt{f};
  // Qt keeps child widgets in stacking order, so a smaller index lies further down. Labels and
  // images go beneath the button and the text box whatever the order of creation, and among
  // themselves they keep that order.
  QObjectList order = f.ContainerWidget()->children();  // bottom to top
  auto pos = [&](Control& c) { return order.indexOf(c.Widget()); };
  EXPECT_LT(pos(lbl1), pos(background));
  EXPECT_LT(pos(background), pos(lbl2));
  EXPECT_LT(pos(lbl2), pos(cmdCheckMail));
  EXPECT_LT(pos(cmdCheckMail), pos(txt));
}

// A form's colours pass down through Qt's palette; a box or list that was never given a colour
// must still read the colour it paints with, so "set only when it differs" callers colour it.
TEST(Control, ColoursReadWhereTheControlPaints) {
  Host f;
  ListBox list{f};
  TextBox box{f};
  Label label{f};
  f.SetBackColor(4227072);
  // The base colour Qt paints this kind of widget with, taken from the application so that the
  // expected value does not depend on the form. The label has no such ground of its own and reads
  // the form's colour.
  const long base = ValueFromQColor(QApplication::palette(list.Widget()).color(QPalette::Base));
  EXPECT_EQ(list.BackColor(), base);
  EXPECT_EQ(box.BackColor(), base);
  EXPECT_EQ(label.BackColor(), 4227072);

  list.SetBackColor(4227072);
  list.SetForeColor(16777215);
  // The colours must land in the palette roles a list paints with, Base behind and Text in front,
  // or they would read back correctly without being seen.
  EXPECT_EQ(list.BackColor(), 4227072);
  EXPECT_EQ(ValueFromQColor(list.Widget()->palette().color(QPalette::Base)), 4227072);
  EXPECT_EQ(ValueFromQColor(list.Widget()->palette().color(QPalette::Text)), 16777215);
}
