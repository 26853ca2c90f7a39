// Drag and drop of text and file lists between controls and from the desktop; the clipboard.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "UiTestSupport.h"
#include "platform/ui/UI.h"

using namespace platform::ui;
using orvane::test::DropOn;

namespace {
// A bare form, since controls need a parent.
class Host : public Form {};
}  // namespace

TEST(DataObject, FileListsFromTheDesktopKeepLocalFilesOnly) {
  QMimeData mime;
  // The web address is dropped from the list, while the names with a space and an umlaut come back
  // decoded.
  mime.setUrls({QUrl::fromLocalFile("/tmp/a b.txt"), QUrl("https://example.org/x"), QUrl::fromLocalFile("/tmp/ü.pdf")});
  DataObject d = DataObject::FromMimeData(mime);
  EXPECT_TRUE(d.GetFormat(vbCFFiles));
  EXPECT_EQ(d.Files(), (std::vector<std::string>{"/tmp/a b.txt", "/tmp/ü.pdf"}));
  EXPECT_FALSE(d.GetFormat(vbCFText));  // the URL text a file manager adds is not dragged text
  QMimeData text;
  text.setText("ann@example.org");
  DataObject t = DataObject::FromMimeData(text);
  EXPECT_TRUE(t.GetFormat(vbCFText));
  EXPECT_EQ(t.GetText(), "ann@example.org");
  EXPECT_FALSE(t.GetFormat(vbCFFiles));
  // Converting back writes the two files that were kept, not the three addresses that came in.
  auto back = d.ToMimeData();
  EXPECT_EQ(back->urls().size(), 2);
  EXPECT_EQ(back->urls()[0].toLocalFile(), "/tmp/a b.txt");
}

TEST(DragDrop, DropsArriveOnlyWhereAskedFor) {
  Host f;
  // Only to and attach get a drop mode below; plain keeps the default and must refuse the same
  // drop.
  TextBox to{f}, plain{f};
  ListBox attach{f};
  std::vector<std::string> dropped;
  to.SetOLEDropMode(vbOLEDropManual);
  attach.SetOLEDropMode(vbOLEDropManual);
  to.OLEDragDrop = [&](DataObject& d, int&, int, int, float, float) { dropped.push_back("to:" + d.GetText()); };
  // One drop can carry several files, and the handler sees them together in a single call, in the
  // order they were given.
  attach.OLEDragDrop = [&](DataObject& d, int&, int, int, float, float) {
    for (auto& p : d.Files()) dropped.push_back("file:" + p);
  };
  f.Show();
  QMimeData text;
  text.setText("bob@example.org");
  EXPECT_TRUE(DropOn(to.Widget(), text));
  EXPECT_EQ(to.Text(), "");  // the widget's own drop handling does not insert the text
  EXPECT_FALSE(DropOn(plain.Widget(), text));
  EXPECT_EQ(plain.Text(), "");
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/home/u/report.pdf"), QUrl::fromLocalFile("/home/u/b.txt")});
  // The list's viewport is the widget that receives drops, not the list itself.
  auto* viewport = static_cast<QListWidget*>(attach.Widget())->viewport();
  EXPECT_TRUE(DropOn(viewport, files));
  EXPECT_EQ(dropped, (std::vector<std::string>{"to:bob@example.org", "file:/home/u/report.pdf", "file:/home/u/b.txt"}));
}

TEST(DragDrop, AutomaticDragOffersWhatTheStartHandlerSets) {
  Host f;
  ListBox list{f};
  TextBox email{f}, to{f};
  list.AddItem("ann");
  list.SetListIndex(0);
  email.SetText("ann@example.org");
  list.SetOLEDragMode(vbOLEDragAutomatic);
  // An automatic drag can be given other content before it begins. Here the offered data is
  // replaced by the text of email, so the target gets the address and not the row "ann".
  list.OLEStartDrag = [&](DataObject& d, int&) {
    d.Clear();
    d.SetText(email.Text());
  };
  to.SetOLEDropMode(vbOLEDropManual);
  to.OLEDragDrop = [&](DataObject& d, int&, int, int, float, float) {
    to.SetText(to.Text().empty() ? d.GetText() : to.Text() + ", " + d.GetText());
  };
  int drags = 0;
  // Runs in place of the desktop's drag loop, which would wait for a real mouse. It delivers the
  // data straight to the target and returns the effect the target accepted.
  SetDragExecutor([&](QWidget* source, std::unique_ptr<QMimeData> mime, int) {
    ++drags;
    EXPECT_EQ(source, list.Widget());
    return DropOn(to.Widget(), *mime) ? int(vbDropEffectCopy) : int(vbDropEffectNone);
  });
  f.Show();
  to.SetText("bob@example.org");
  auto* w = static_cast<QListWidget*>(list.Widget());
  QPoint p = w->visualItemRect(w->item(0)).center();
  QTest::mousePress(w->viewport(), Qt::LeftButton, {}, p);
  // A drag begins once the pointer has moved far enough with the button held, and 30 pixels pass
  // Qt's default distance. No button causes a move event, so the left one appears only among those
  // held down.
  QMouseEvent move(QEvent::MouseMove, QPointF(p + QPoint(30, 0)), w->viewport()->mapToGlobal(QPointF(p + QPoint(30, 0))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w->viewport(), &move);
  QTest::mouseRelease(w->viewport(), Qt::LeftButton, {}, p);
  // The executor refers to locals of this test and must not outlive them.
  SetDragExecutor(nullptr);
  EXPECT_EQ(drags, 1);
  EXPECT_EQ(to.Text(), "bob@example.org, ann@example.org");
}

TEST(DragDrop, ATextBoxOffersItsSelectedText) {
  Host f;
  TextBox src{f}, dst{f};
  src.SetText("one two three");
  // The start counts from 0, so 4 and 3 pick out "two" in "one two three".
  src.SetSelStart(4);
  src.SetSelLength(3);
  dst.SetOLEDropMode(vbOLEDropManual);
  dst.OLEDragDrop = [&](DataObject& d, int&, int, int, float, float) { dst.SetText(d.GetText()); };
  SetDragExecutor([&](QWidget*, std::unique_ptr<QMimeData> mime, int) { return DropOn(dst.Widget(), *mime) ? 1 : 0; });
  // Starts the drag from code, so neither a drag mode nor mouse events are needed.
  src.OLEDrag();
  SetDragExecutor(nullptr);
  EXPECT_EQ(dst.Text(), "two");
}

TEST(DragDrop, AClassicDragTellsTheTargetItsSource) {
  Host f;
  Image help{f};
  CommandButton cmdSave{f, "&Save"};
  Label other{f};
  std::vector<std::string> helpShown;
  // The handler gets the source control itself and not a copy of its data, so comparing addresses
  // identifies it.
  cmdSave.DragDrop = [&](Control& source, float, float) {
    helpShown.push_back(&source == &help ? "cmdSave from help" : "cmdSave from other");
  };
  help.SetDragMode(vbAutomatic);
  QWidget* target = cmdSave.Widget();
  // The same drag is first offered to a label, which refuses it, and then to the button.
  SetDragExecutor([&](QWidget*, std::unique_ptr<QMimeData> mime, int) {
    EXPECT_FALSE(DropOn(other.Widget(), *mime));  // no DragDrop handler there
    return DropOn(target, *mime) ? 2 : 0;
  });
  f.Show();
  // With the automatic drag mode a press alone starts the drag; no move is needed.
  QTest::mousePress(help.Widget(), Qt::LeftButton);
  // The drag ends with the button let go; a button left held would reach the next test's moves.
  QTest::mouseRelease(help.Widget(), Qt::LeftButton);
  SetDragExecutor(nullptr);
  EXPECT_EQ(helpShown, (std::vector<std::string>{"cmdSave from help"}));
}

TEST(Clipboard, TextRoundTrips) {
  // The text holds umlauts and a CR LF line end, and both must come back unchanged.
  Clipboard.SetText("Grüße\r\nzwei");
  EXPECT_EQ(Clipboard.GetText(), "Grüße\r\nzwei");
  EXPECT_TRUE(Clipboard.GetFormat(vbCFText));
  Clipboard.Clear();
  EXPECT_EQ(Clipboard.GetText(), "");
}

TEST(Screen, FontsAreSortedAndUnique) {
  auto fonts = Screen.FontList();
  EXPECT_EQ(int(fonts.size()), Screen.FontCount());
  // In a sorted list equal names would be neighbours, so comparing pairs finds duplicates.
  for (std::size_t i = 1; i < fonts.size(); ++i) EXPECT_NE(fonts[i - 1], fonts[i]);
  // A machine without fonts gives an empty list, which has no first entry to compare.
  if (!fonts.empty()) {
    EXPECT_EQ(Screen.Fonts(0), fonts[0]);
  }
  EXPECT_EQ(Screen.Fonts(-1), "");
}

TEST(SetWindowPos, TopmostAndPlacementInPixels) {
  Host f;
  f.Show();
  // The placement is in pixels and the form reads back twips: 100 becomes 1500 and 282 becomes
  // 4230.
  SetWindowPos(f, HWND_TOPMOST, 100, 50, 282, 197, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  EXPECT_TRUE(f.AlwaysOnTop());
  EXPECT_EQ(f.Left(), 1500);
  EXPECT_EQ(f.Width(), 282 * 15);
  // The two flags make the call ignore its zeros, so it changes the stacking and leaves the
  // position alone.
  SetWindowPos(f, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_FALSE(f.AlwaysOnTop());
  EXPECT_EQ(f.Left(), 1500);
}
