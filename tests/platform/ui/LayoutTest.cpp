// Room for captions and controls: a caption that does not fit its control in its font widens
// the control and moves what lies beyond; a frame grows with what it holds; the window grows to
// hold every visible control, never past the screen; a Resize handler's own placing stands;
// windows the user resized keep their size. The captions are far too long for their controls in
// any font. Only the design's captions are given room.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

#include "platform/ui/UI.h"

using namespace platform::ui;

namespace {

// Whether a label shows its whole caption.
bool Whole(const Label& label) {
  auto* l = static_cast<const QLabel*>(label.Widget());
  QRect room = l->contentsRect();
  QRect need = l->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000),
                                             int(l->alignment()) | Qt::TextWordWrap, l->text());
  return need.width() <= room.width() && need.height() <= room.height();
}

// Whether the widget lies inside its container.
bool Inside(const Control& c) {
  QWidget* w = c.Widget();
  return w->parentWidget()->rect().contains(w->geometry());
}

class Dialog : public Form {
 public:
  Dialog() {
    SetBorderStyle(vbFixedSingle);
    Move(0, 0, 4000, 2000);
    lblName.Move(120, 120, 300, 255);
    txtName.Move(480, 120, 2000, 285);
    lblMore.Move(120, 480, 300, 255);
    txtMore.Move(480, 480, 2000, 285);
    cmdOK.Move(120, 1200, 1200, 375);
    fraKind.Move(2700, 1200, 900, 600);
    optA.Move(60, 240, 300, 255);
  }
  Label lblName{*this, "Confirm Password:"};
  TextBox txtName{*this};
  Label lblMore{*this, "X"};
  TextBox txtMore{*this};
  CommandButton cmdOK{*this, "&OK"};
  Frame fraKind{*this, "Kind"};
  OptionButton optA{fraKind, "&Symmetric Options"};
};

TEST(Layout, ACaptionTooLongWidensItsControlAndMovesWhatLiesBeyond) {
  Dialog f;
  f.Show();
  ASSERT_TRUE(Whole(f.lblName));
  int grown = f.lblName.Width() - 300;
  EXPECT_GT(grown, 0);
  // The text box beyond keeps a little space after the label; the column below moves with it.
  EXPECT_EQ(f.txtName.Left(), 120 + f.lblName.Width() + 60);
  EXPECT_EQ(f.txtMore.Left(), f.txtName.Left());
  EXPECT_EQ(f.txtName.Width(), 2000);
  // What lies beside, not beyond, stays.
  EXPECT_EQ(f.lblMore.Left(), 120);
  EXPECT_EQ(f.lblMore.Width(), 300);
  EXPECT_EQ(f.cmdOK.Left(), 120);
  EXPECT_EQ(f.cmdOK.Top(), 1200);
  // The window holds everything; what it reports is what it shows.
  for (const Control* c : {static_cast<const Control*>(&f.lblName), static_cast<const Control*>(&f.txtName),
                           static_cast<const Control*>(&f.txtMore), static_cast<const Control*>(&f.cmdOK),
                           static_cast<const Control*>(&f.fraKind)})
    EXPECT_TRUE(Inside(*c));
  EXPECT_GE(f.ScaleWidth(), f.txtName.Left() + f.txtName.Width());
}

TEST(Layout, AFrameGrowsWithWhatItHoldsAndTheWindowWithIt) {
  Dialog f;
  f.Show();
  QWidget* opt = f.optA.Widget();
  EXPECT_LE(opt->sizeHint().width(), opt->width());
  EXPECT_TRUE(Inside(f.optA));
  EXPECT_GT(f.fraKind.Width(), 900);
  EXPECT_TRUE(Inside(f.fraKind));
  EXPECT_GE(f.ScaleHeight(), f.fraKind.Top() + f.fraKind.Height());
}

TEST(Layout, ControlsBelowTheClientAreaAreBroughtInside) {
  class Cut : public Form {
   public:
    Cut() {
      SetBorderStyle(vbFixedDialog);
      Move(0, 0, 3000, 1500);
      cmdOK.Move(1500, 1200, 1155, 375);  // the design's height counted an older title bar
    }
    CommandButton cmdOK{*this, "OK"};
  } f;
  f.Show();
  EXPECT_EQ(f.cmdOK.Top(), 1200);
  EXPECT_TRUE(Inside(f.cmdOK));
  EXPECT_GE(f.ScaleHeight(), 1200 + 375);
  EXPECT_EQ(f.Width(), 3000);
}

TEST(Layout, ShowingAgainDoesNotGrowAgain) {
  Dialog f;
  f.Show();
  int w = f.Width(), h = f.Height(), left = f.txtName.Left();
  f.Hide();
  f.Show();
  EXPECT_EQ(f.Width(), w);
  EXPECT_EQ(f.Height(), h);
  EXPECT_EQ(f.txtName.Left(), left);
  // Opened again from the same design at the size it had, it keeps that size.
  Dialog g;
  g.Load();
  g.Move(0, 0, w, h);
  g.Show();
  EXPECT_EQ(g.Width(), w);
  EXPECT_EQ(g.Height(), h);
}

class Sizable : public Form {
 public:
  Sizable() {
    Move(0, 0, 6000, 4000);
    lblWide.Move(0, 0, 5895, 255);
  }
  Label lblWide{*this, "Wide"};
  CommandButton cmdFar{*this, "Far"};
  TextBox txtBody{*this, true};
  int resizes = 0;
  int restoreWidth = 0;

 protected:
  void Form_Load() override {
    if (restoreWidth) SetWidth(restoreWidth);
    cmdFar.Move(4000, 3000, 900, 375);
  }
  void Form_Resize() override {
    ++resizes;
    // Laid out for a frame of 7 pixels across and 28 down.
    txtBody.Move(0, 300, Width() - 105, Height() - 300 - 420);
  }
};

TEST(Layout, AResizeHandlersPlacingStandsAndIsShownWhole) {
  Sizable f;
  f.Show();
  EXPECT_EQ(f.resizes, 1);
  EXPECT_EQ(f.txtBody.Width(), f.Width() - 105);
  EXPECT_EQ(f.txtBody.Height(), f.Height() - 720);
  EXPECT_TRUE(Inside(f.txtBody));
  EXPECT_EQ(f.Width(), 6000);
  f.Window()->resize(500, 300);  // as the user would
  QApplication::processEvents();
  EXPECT_EQ(f.txtBody.Width(), f.Width() - 105);
  EXPECT_TRUE(Inside(f.txtBody));
  EXPECT_EQ(f.Window()->size(), QSize(500, 300));
}

TEST(Layout, WhatTheHandlerLeavesAloneMovesWithTheLayout) {
  class Panel : public Form {
   public:
    Panel() {
      Move(0, 0, 6000, 3000);
      lblName.Move(120, 120, 300, 255);
      txtName.Move(480, 120, 2280, 285);
      lstRight.Move(2880, 120, 2000, 1500);
      cmdAdd.Move(2880, 1700, 900, 375);
    }
    Label lblName{*this, "Reply-to Address:"};
    TextBox txtName{*this};
    ListBox lstRight{*this};
    CommandButton cmdAdd{*this, "Add"};

   protected:
    void Form_Resize() override {
      lstRight.SetWidth(Width() - 3000);  // its left is the design's
      cmdAdd.SetLeft(lstRight.Left() + lstRight.Width() / 2 - cmdAdd.Width() / 2);
    }
  } f;
  f.Show();
  ASSERT_TRUE(Whole(f.lblName));
  int moved = f.txtName.Left() - 480;
  EXPECT_GT(moved, 0);
  EXPECT_EQ(f.lstRight.Left(), 2880 + moved);
  EXPECT_EQ(f.lstRight.Width(), f.Width() - 3000);
  EXPECT_TRUE(Inside(f.lstRight));
  // Placed again by the handler for where the list is now.
  EXPECT_EQ(f.cmdAdd.Left(), f.lstRight.Left() + f.lstRight.Width() / 2 - f.cmdAdd.Width() / 2);
  EXPECT_EQ(f.Width(), 6000);
}

TEST(Layout, AWindowTheUserMadeSmallerKeepsItsSize) {
  Sizable f;
  f.restoreWidth = 4000;  // as stored by the last session
  f.Show();
  EXPECT_EQ(f.Width(), 4000);
  // Made smaller now, it is not grown back when a caption changes.
  f.Window()->resize(200, 200);
  QApplication::processEvents();
  f.lblWide.SetCaption("Still wide enough");
  QApplication::processEvents();
  EXPECT_EQ(f.Window()->size(), QSize(200, 200));
}

TEST(Layout, ALabelLongerThanItsWindowIsShownCutWhenItsTextFits) {
  Sizable f;
  f.lblWide.SetWidth(9000);
  f.Show();
  EXPECT_EQ(f.Width(), 6000);
  EXPECT_EQ(f.lblWide.Width(), 9000);
  EXPECT_TRUE(Inside(f.lblWide));
  EXPECT_TRUE(Whole(f.lblWide));
}

// The program's captions (set in Form_Load or later) are shown within their controls: the
// window keeps the size its design captions give it.
class LoadsLongCaptions : public Dialog {
 protected:
  void Form_Load() override { lblName.SetCaption("A caption set by the program, far longer than its label"); }
};

TEST(Layout, CaptionsTheProgramSetsAreShownWithinTheirControls) {
  int width = 0, labelWidth = 0;
  {
    Dialog designed;
    designed.Show();
    width = designed.Width();
    labelWidth = designed.lblName.Width();
  }
  LoadsLongCaptions f;
  f.lblMore.SetVisible(false);
  f.Show();
  EXPECT_EQ(f.Width(), width);
  EXPECT_EQ(f.lblName.Width(), labelWidth);
  const int optionWidth = f.optA.Width();
  f.lblMore.SetCaption("A caption much longer than the label is");
  f.lblMore.SetVisible(true);
  f.optA.SetCaption("&An option with a caption as long as this one");
  QApplication::processEvents();
  EXPECT_EQ(f.Width(), width);
  EXPECT_EQ(f.optA.Width(), optionWidth);
  for (const Control* c : std::initializer_list<const Control*>{&f.lblName, &f.lblMore, &f.txtMore, &f.optA, &f.fraKind})
    EXPECT_TRUE(Inside(*c)) << c->Name;
}

// A page hidden when the window is first shown gets its room then: showing it later leaves the
// window as it is.
class Paged : public Dialog {
 public:
  Paged() {
    fraPage.Move(2700, 1200, 900, 600);  // over fraKind, as a tab's page
    optPage.Move(60, 240, 300, 255);
    fraPage.SetVisible(false);
  }
  Frame fraPage{*this, "Page"};
  OptionButton optPage{fraPage, "&A long option caption on a hidden page"};
};

TEST(Layout, AHiddenPageGetsItsRoomWhenTheWindowIsFirstShown) {
  Paged f;
  f.Show();
  const int width = f.Width(), height = f.Height();
  f.fraKind.SetVisible(false);
  f.fraPage.SetVisible(true);
  QApplication::processEvents();
  EXPECT_EQ(f.Width(), width);
  EXPECT_EQ(f.Height(), height);
  EXPECT_LE(f.optPage.Widget()->sizeHint().width(), f.optPage.Widget()->width());
  EXPECT_TRUE(Inside(f.optPage));
  EXPECT_TRUE(Inside(f.fraPage));
}

// A design caption wider than the screen: the window grows only as far as the screen goes.
class Wide : public Dialog {
 public:
  Wide() { lblName.SetCaption(std::string(400, 'W')); }
};

TEST(Layout, NoWindowGrowsPastTheScreen) {
  Wide f;
  f.Show();
  QSize room = f.Window()->screen()->availableGeometry().size();
  EXPECT_LE(PixelsFromTwipsX(f.Width()), room.width());
  EXPECT_LE(PixelsFromTwipsY(f.Height()), room.height());
  EXPECT_GT(PixelsFromTwipsX(f.Width()), room.width() / 2);  // it did grow
}

}  // namespace

namespace {
struct Place {
  int l, t, w, h;
  bool operator==(const Place&) const = default;
};
Place PlaceOf(const Control& c) { return {c.Left(), c.Top(), c.Width(), c.Height()}; }
void SetEveryFontSize(Dialog& f, double points) {
  for (Control* c : std::initializer_list<Control*>{&f.lblName, &f.txtName, &f.lblMore, &f.txtMore, &f.cmdOK,
                                                    &f.fraKind, &f.optA})
    c->SetFontSize(points);
  QApplication::processEvents();
  QApplication::processEvents();
}
}  // namespace

// A font changed on an open window lays it out as it would open in that font: back to the first
// layout when the font is the first one again, while a place the program gave a control since
// stands as that control's design.
TEST(Layout, AFontChangedOnAnOpenWindowLaysItOutFromItsDesign) {
  Dialog f;
  const double first = f.lblName.FontSize();
  f.Show();
  QApplication::processEvents();
  const Place name = PlaceOf(f.txtName), more = PlaceOf(f.lblMore), frame = PlaceOf(f.fraKind);
  SetEveryFontSize(f, first * 2.5);
  EXPECT_GT(f.txtName.Left(), name.l);
  EXPECT_GT(f.txtName.Height(), name.h);
  EXPECT_TRUE(Whole(f.lblName));
  f.cmdOK.Move(180, 1260, 1300, 400);
  const Place moved = PlaceOf(f.cmdOK);
  SetEveryFontSize(f, first);
  EXPECT_EQ(PlaceOf(f.txtName), name);
  EXPECT_EQ(PlaceOf(f.lblMore), more);
  EXPECT_EQ(PlaceOf(f.fraKind), frame);
  // Its own place is its design now: where it starts and how high it is stay; the label's room
  // above it widens it as it widened the designed button.
  EXPECT_EQ(f.cmdOK.Left(), moved.l);
  EXPECT_EQ(f.cmdOK.Top(), moved.t);
  EXPECT_EQ(f.cmdOK.Height(), moved.h);
  EXPECT_GE(f.cmdOK.Width(), moved.w);
  f.Hide();
}
