// Windows in the default font and in a larger one chosen in Options, the main window at the size
// the start gives it: every control lies whole in its container, text boxes and combo boxes are
// tall enough for their font, status-bar panels and column headings hold their text, the four
// buttons of the main window share one size and one top, and nothing reaches into the bar below
// it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>

#include "accessories/frmChangePass.h"
#include "accessories/frmOptions.h"
#include "accessories/frmPassChange.h"
#include "accessories/frmPassword.h"
#include "accessories/frmSetup.h"
#include "accessories/frmTime.h"
#include "accessories/frmUpdate.h"
#include "platform/clock/Clock.h"
#include "platform/commctl/StatusBar.h"
#include "composer/frmAddressBook.h"
#include "composer/frmEncrypt.h"
#include "composer/frmSend.h"
#include "composer/frmSignature.h"
#include "core/HeaderParser.h"
#include "mainwindow/MainWindowFixture.h"
#include "platform/ui/Control.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Units.h"
#include "support/TestEnvironment.h"
#include "viewer/PartFiles.h"
#include "viewer/ShowMessage.h"
#include "filters/frmFilters.h"
#include "viewer/frmDisp.h"
#include "viewer/frmSearch.h"

namespace {

namespace ui = platform::ui;
using orvane::test::MainWindowTest;

std::string NameOf(const QWidget* w) {
  ui::Control* c = ui::Control::FromWidget(w);
  if (c && c->Widget() == w && !c->Name.empty()) return c->Name;
  return w->metaObject()->className();
}

std::string Rect(const QRect& r) {
  std::ostringstream out;
  out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
  return out.str();
}

// The height a single-line box gives its text. A line edit (also the one inside an editable
// combo box) keeps a pixel free above and below its text and clips the text there.
int TextRoomHeight(const QWidget* w) {
  constexpr int kLineEditMargin = 1;
  if (auto* e = qobject_cast<const QLineEdit*>(w)) {
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    QMargins m = e->textMargins();
    return r.height() - m.top() - m.bottom() - 2 * kLineEditMargin;
  }
  auto* c = qobject_cast<const QComboBox*>(w);
  QStyleOptionComboBox opt;
  opt.initFrom(c);
  opt.rect = c->rect();
  opt.editable = c->isEditable();
  opt.frame = c->hasFrame();
  int room = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c).height();
  return c->isEditable() ? room - 2 * kLineEditMargin : room;
}

// The faults of every visible control under `area` (a window's client area, a frame, ...). A
// Resize handler sizes a control of the client area from the window's outer size: it may reach
// past the client area by as much as the frame takes (`slack`), shown cut there.
void CheckArea(const QWidget* area, std::vector<std::string>& faults, QSize slack = {}) {
  std::vector<const QWidget*> bottomBars;
  for (QObject* o : area->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow() || !w->isVisible()) continue;
    ui::Control* c = ui::Control::FromWidget(w);
    bool own = c && c->Widget() == w;
    if (!own) {
      CheckArea(w, faults);
      continue;
    }
    std::string name = NameOf(w);
    // Where the control is as it reads back: one shown cut at its container's edge counts whole
    // (a label cut where its caption ends holds nothing beyond).
    QRect r = w->geometry();
    if (c->Align() == ui::vbAlignNone && !qobject_cast<QLabel*>(w))
      r = QRect(ui::PixelsFromTwipsX(c->Left()), ui::PixelsFromTwipsY(c->Top()), ui::PixelsFromTwipsX(c->Width()),
                ui::PixelsFromTwipsY(c->Height()));
    if (area->rect().adjusted(0, 0, slack.width(), slack.height()).contains(r)) r = w->geometry();
    if (!dynamic_cast<ui::Line*>(c) && r.width() > 0 && r.height() > 0 && !area->rect().contains(r))
      faults.push_back(name + " at " + Rect(r) + " lies outside " + Rect(area->rect()));
    if (c->Align() == ui::vbAlignBottom) bottomBars.push_back(w);
    bool box = qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w);
    if (box) {
      int room = TextRoomHeight(w), need = w->fontMetrics().height();
      if (room < need)
        faults.push_back(name + ": text " + std::to_string(need) + " px high in " + std::to_string(room) + " px");
    }
    // A drop-down list cannot scroll its text: each entry fits beside the arrow.
    if (auto* list = qobject_cast<QComboBox*>(w); list && !list->isEditable()) {
      QStyleOptionComboBox opt;
      opt.initFrom(list);
      opt.rect = list->rect();
      QRect room = list->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, list);
      for (int i = 0; i < list->count(); ++i) {
        int need = list->fontMetrics().horizontalAdvance(list->itemText(i));
        if (need > room.width())
          faults.push_back(name + ": entry \"" + list->itemText(i).toStdString() + "\" needs " + std::to_string(need) +
                           " px in " + std::to_string(room.width()));
      }
    }
    if (auto* bar = dynamic_cast<platform::commctl::StatusBar*>(c)) {
      // The clock panels show their whole text; a text the program sets may be cut at the end.
      std::vector<QString> clock;
      for (int i = 1; i <= bar->Panels().Count(); ++i) {
        auto& p = bar->Panels()(i);
        if (p.Style() == platform::commctl::sbrTime || p.Style() == platform::commctl::sbrDate)
          clock.push_back(QString::fromStdString(p.ShownText()));
      }
      for (QLabel* panel : w->findChildren<QLabel*>()) {
        if (!panel->isVisible() || panel->text().isEmpty()) continue;
        QRect room = panel->contentsRect();
        QFontMetrics fm = panel->fontMetrics();
        bool isClock = std::find(clock.begin(), clock.end(), panel->text()) != clock.end();
        int needW = isClock ? fm.horizontalAdvance(panel->text()) : 0;
        if (needW > room.width() || fm.height() > room.height())
          faults.push_back(name + " panel \"" + panel->text().toStdString() + "\" needs " + std::to_string(needW) +
                           "x" + std::to_string(fm.height()) + " in " + std::to_string(room.width()) + "x" +
                           std::to_string(room.height()));
      }
    }
    for (QHeaderView* h : w->findChildren<QHeaderView*>()) {
      if (h->orientation() != Qt::Horizontal || !h->isVisible()) continue;
      // A heading's text lies between the style's margins.
      int margin = h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
      for (int i = 0; i < h->count(); ++i) {
        int size = h->sectionSize(i);
        QString heading = h->model()->headerData(i, Qt::Horizontal).toString();
        int need = h->fontMetrics().horizontalAdvance(heading) + 2 * margin;
        if (size > 0 && need > size)
          faults.push_back(name + " column \"" + heading.toStdString() + "\" needs " + std::to_string(need) +
                           " px, has " + std::to_string(size));
      }
    }
    if (!box && !dynamic_cast<platform::commctl::StatusBar*>(c)) CheckArea(w, faults);
  }
  // Nothing placed in the area reaches into a bar docked at its bottom.
  for (const QWidget* bar : bottomBars) {
    for (QObject* o : area->children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (!w || w == bar || w->isWindow() || !w->isVisible()) continue;
      ui::Control* c = ui::Control::FromWidget(w);
      if (!c || c->Widget() != w || c->Align() != ui::vbAlignNone || dynamic_cast<ui::Line*>(c)) continue;
      if (w->geometry().intersects(bar->geometry()))
        faults.push_back(NameOf(w) + " at " + Rect(w->geometry()) + " reaches into " + NameOf(bar) + " at " +
                         Rect(bar->geometry()));
    }
  }
}

// Controls one above the other with room between them in the design.
void CheckAbove(const ui::Control& upper, const ui::Control& lower, std::vector<std::string>& faults) {
  QRect u = upper.Widget()->geometry(), l = lower.Widget()->geometry();
  if (u.bottom() >= l.top())
    faults.push_back(upper.Name + " at " + Rect(u) + " reaches " + lower.Name + " at " + Rect(l));
}

std::vector<std::string> Faults(ui::Form& form) {
  std::vector<std::string> faults;
  CheckArea(form.ContainerWidget(), faults,
            QSize(ui::PixelsFromTwipsX(form.Width() - form.ScaleWidth()),
                  ui::PixelsFromTwipsY(form.Height() - form.ScaleHeight())));
  if (auto* main = dynamic_cast<frmMain*>(&form)) {
    CheckAbove(main->lstEmails, main->Bar, faults);
    CheckAbove(main->Bar, main->StatusBar1, faults);
    CheckAbove(main->cmdCheckMail, main->Label7, faults);
    // The columns share the list's width: the last one is not pushed out of sight.
    auto* header = main->lstEmails.Widget()->findChild<QHeaderView*>();
    if (header && header->length() > header->width())
      faults.push_back("lstEmails columns take " + std::to_string(header->length()) + " px of " +
                       std::to_string(header->width()));
    // The four buttons in a row: one size, one top.
    QRect first = main->cmdCheckMail.Widget()->geometry();
    for (ui::CommandButton* b : {&main->cmdHide, &main->cmdAbout, &main->cmdSend}) {
      QRect r = b->Widget()->geometry();
      if (r.size() != first.size() || r.top() != first.top())
        faults.push_back(b->Name + " at " + Rect(r) + " is not in line with cmdCheckMail at " + Rect(first));
    }
  }
  if (auto* viewer = dynamic_cast<frmDisp*>(&form)) {
    CheckAbove(viewer->txtRecv, viewer->StatusBar1, faults);
    CheckAbove(viewer->cmdPriority, viewer->lblFrom, faults);
    CheckAbove(viewer->cmdPriority, viewer->lblTime, faults);
  }
  return faults;
}

class LargerFont : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    SettleProgramDataDir();
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    RemoveAllPartFolders();
  }

  // The main window as the start shows it: the first run with its wizard, or a later one with
  // the sizes the first run stored.
  frmMain& StartMain(bool firstRun) {
    if (firstRun) {
      ExpectWizardFinishedAtOnce();
    } else {
      StoreAccounts({"Outbox", "MyEmails"});
      Store("Ex", "7470");
      // As the first run stores it: the longer heading "Date Received".
      Store("dsodr", "01");
    }
    frmMain& f = Main();
    InitMainWindow();
    f.Show();
    QApplication::processEvents();
    return f;
  }

  void ChooseLargerFont(const char* size = "12") {
    grabSuffix = std::string("-") + size + "pt";
    Store("FontName", "DejaVu Serif");
    Store("FontSize", size);
  }

  // Chooses the larger font in Options and presses OK.
  static void ChooseLargerFontInOptions() {
    frmOptions& options = ui::SingleInstance<frmOptions>();
    options.Show();
    options.cboFonts.SetText("DejaVu Serif");
    options.txtFSize.SetText("12");
    options.cmdOK.Press();
    QApplication::processEvents();
  }

  // With ORVANE_LAYOUT_GRABS set to a folder, a picture of the window is saved there.
  void Grab(ui::Form& form, const std::string& name) const {
    if (const char* dir = std::getenv("ORVANE_LAYOUT_GRABS")) {
      QDir().mkpath(dir);
      form.Window()->grab().save(QString("%1/fonts-%2.png").arg(dir, QString::fromStdString(name + grabSuffix)));
    }
  }

  std::string grabSuffix;

  static std::string Report(ui::Form& form, const std::vector<std::string>& faults) {
    std::string all = form.Name + " (client area " + std::to_string(form.ContainerWidget()->width()) + "x" +
                      std::to_string(form.ContainerWidget()->height()) + "):";
    for (const std::string& f : faults) all += "\n  " + f;
    return all;
  }
};

TEST_F(LargerFont, TheFirstRunsMainWindowHoldsItsControls) {
  frmMain& f = StartMain(true);
  EXPECT_EQ(Setting("Ex"), "7470");
  Grab(f, "MainFirstRun");
  auto faults = Faults(f);
  EXPECT_TRUE(faults.empty()) << Report(f, faults);
}

TEST_F(LargerFont, TheMainWindowHoldsItsControlsOnceOptionsChoseALargerFont) {
  frmMain& f = StartMain(true);
  ChooseLargerFontInOptions();
  ASSERT_EQ(Setting("FontSize"), "12");
  ASSERT_EQ(f.txtName.FontSize(), 12);
  Grab(f, "MainOptionsOK");
  auto faults = Faults(f);
  EXPECT_TRUE(faults.empty()) << Report(f, faults);
}

TEST_F(LargerFont, TheMainWindowHoldsItsControlsInTheChosenFontOnALaterStart) {
  ChooseLargerFont();
  frmMain& f = StartMain(false);
  Grab(f, "MainLaterStart");
  auto faults = Faults(f);
  EXPECT_TRUE(faults.empty()) << Report(f, faults);
  EXPECT_EQ(f.Width(), 7470);
}

// The largest size offered: the window may fill the screen, yet every control lies on it.
TEST_F(LargerFont, TheMainWindowHoldsItsControlsInATwentyPointFont) {
  ChooseLargerFont("20");
  frmMain& f = StartMain(false);
  Grab(f, "MainLaterStart");
  // A screen too small for the window leaves it cut, whatever the layout does.
  QRect room = f.Window()->screen()->availableGeometry();
  if (ui::PixelsFromTwipsX(f.Width()) >= room.width() || ui::PixelsFromTwipsY(f.Height()) >= room.height())
    GTEST_SKIP() << "the screen of " << room.width() << "x" << room.height() << " is too small";
  auto faults = Faults(f);
  EXPECT_TRUE(faults.empty()) << Report(f, faults);
}

// Stored by an earlier session in that font, smaller than the design; and far off the screen.
TEST_F(LargerFont, TheMainWindowTakesItsRoomInTheLargestFontWhateverSizeWasStored) {
  ChooseLargerFont("16");
  Store("PosW", "8505");
  Store("PosH", "7005");
  Store("PosL", std::to_string(ui::Screen.Width() - 4000));
  frmMain& f = StartMain(false);
  Grab(f, "MainStoredSize");
  auto faults = Faults(f);
  EXPECT_TRUE(faults.empty()) << Report(f, faults);
  // Rows can be seen and clicked: room for a few below the headings.
  auto* view = f.lstEmails.Widget()->findChild<QHeaderView*>();
  ASSERT_NE(view, nullptr);
  auto* list = qobject_cast<QAbstractScrollArea*>(f.lstEmails.Widget());
  ASSERT_NE(list, nullptr);
  EXPECT_GE(list->viewport()->height(), 3 * list->fontMetrics().height()) << Report(f, faults);
  // Wholly on the screen's work area.
  QRect area = f.Window()->screen()->availableGeometry();
  QRect window(ui::PixelsFromTwipsX(f.Left()), ui::PixelsFromTwipsY(f.Top()), ui::PixelsFromTwipsX(f.Width()),
               ui::PixelsFromTwipsY(f.Height()));
  EXPECT_TRUE(area.contains(window)) << Rect(window) << " on " << Rect(area);
}

// The viewer's header lines at every font offered up to 20 pt: each shows its whole text, or,
// only where the window could grow no wider on its screen, ends with "..." and holds the whole
// text in its tool tip; the lines and the part list lie apart, below the priority line, inside
// the window, which lies on the screen.
struct HeaderFaults {
  std::vector<std::string> faults;
  int cut = 0;  // lines cut with "..."
};

HeaderFaults CheckHeaderLines(frmDisp& f) {
  HeaderFaults out;
  auto& faults = out.faults;
  const QRect area = f.Window()->screen()->availableGeometry();
  const bool asWideAsItCan = ui::PixelsFromTwipsX(f.Width()) >= area.width();
  const QRect client = f.ContainerWidget()->rect();
  std::vector<ui::Label*> lines = {&f.lblFrom, &f.lblTo, &f.lblSubject, &f.lblTime, &f.lblDateReceived};
  for (ui::Label* l : lines) {
    const QWidget* w = l->Widget();
    const QRect r = w->geometry();
    const int need = w->fontMetrics().horizontalAdvance(QString::fromStdString(l->Caption()));
    if (!client.contains(r)) faults.push_back(l->Name + " at " + Rect(r) + " lies outside " + Rect(client));
    if (r.height() < w->fontMetrics().height())
      faults.push_back(l->Name + " is " + std::to_string(r.height()) + " px high for its font");
    if (l->CaptionCut()) {
      ++out.cut;
      if (l->ToolTipText() != l->Caption()) faults.push_back(l->Name + " is cut and its tool tip does not hold it");
      if (!asWideAsItCan && need < area.width())
        faults.push_back(l->Name + " is cut in a window of " + std::to_string(ui::PixelsFromTwipsX(f.Width())) +
                         " px on a screen of " + std::to_string(area.width()));
    } else if (need > r.width()) {
      faults.push_back(l->Name + " needs " + std::to_string(need) + " px in " + std::to_string(r.width()) +
                       " and shows no \"...\"");
    }
    // Nothing covers the line's text.
    const QRect text(r.topLeft(), QSize(std::min(r.width(), need), w->fontMetrics().height()));
    for (ui::Label* o : lines)
      if (o != l && o->Widget()->geometry().intersects(text))
        faults.push_back(o->Name + " at " + Rect(o->Widget()->geometry()) + " covers " + l->Name);
    for (const ui::Control* c : {static_cast<const ui::Control*>(&f.cboMIME), static_cast<const ui::Control*>(&f.cmdExtract),
                                 static_cast<const ui::Control*>(&f.txtRecv)})
      if (c->Widget()->isVisible() && c->Widget()->geometry().intersects(text))
        faults.push_back(c->Name + " at " + Rect(c->Widget()->geometry()) + " covers " + l->Name);
    CheckAbove(f.cmdPriority, *l, faults);
  }
  QRect window(ui::PixelsFromTwipsX(f.Left()), ui::PixelsFromTwipsY(f.Top()), ui::PixelsFromTwipsX(f.Width()),
               ui::PixelsFromTwipsY(f.Height()));
  if (!area.contains(window)) faults.push_back("window " + Rect(window) + " is not on the screen's " + Rect(area));
  return out;
}

frmDisp& OpenViewer(const std::string& subject = "Minutes of the planning meeting on Tuesday") {
  std::string header =
      "From: Alice Adams <alice@example.org>\r\nTo: Bob Brown <bob@example.org>, Carol Clark <carol@example.org>\r\n"
      "Subject: " + subject + "\r\nDate: Tue, 25 Dec 2001 10:15:00 -0500\r\n"
      "Content-Type: multipart/mixed; boundary=\"XX\"";
  MessageRecord m = ParseHeaderBlock(header);
  m.DateReceived = *platform::clock::DateTime::FromParts(2026, 3, 1, 9, 30, 0);
  m.Body = "--XX\r\nContent-Type: text/plain\r\n\r\nSee you there.\r\n"
           "--XX\r\nContent-Type: application/pdf; name=\"menu.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           "JVBERi0xLjQK\r\n--XX--\r\n";
  ShowMessage(m, 1, 1);
  QApplication::processEvents();
  QApplication::processEvents();
  for (ui::Form* form : ui::Form::LoadedForms())
    if (auto* viewer = dynamic_cast<frmDisp*>(form)) return *viewer;
  throw std::runtime_error("no viewer opened");
}

class ViewerHeader : public LargerFont, public ::testing::WithParamInterface<const char*> {};

TEST_P(ViewerHeader, LinesShowWholeOrCutWithTheirToolTip) {
  ChooseLargerFont(GetParam());
  StartMain(false);
  // As a session in a smaller font left it: narrower than the lines need.
  Store("DPosW", "6000");
  Store("DPosH", "4500");
  frmDisp& f = OpenViewer();
  ASSERT_EQ(f.lblFrom.FontSize(), std::stod(GetParam()));
  Grab(f, "ViewerHeader");
  HeaderFaults h = CheckHeaderLines(f);
  EXPECT_TRUE(h.faults.empty()) << Report(f, h.faults);
  // Room below the header for the text.
  EXPECT_GE(f.txtRecv.Widget()->height(), 3 * f.txtRecv.Widget()->fontMetrics().lineSpacing()) << Report(f, h.faults);

  // Made narrow, the lines follow the window: they are cut, and whole again once it is wide.
  const int wide = f.Width();
  f.Move(f.Left(), f.Top(), 3000, f.Height());
  QApplication::processEvents();
  h = CheckHeaderLines(f);
  EXPECT_GT(h.cut, 0);
  EXPECT_TRUE(f.lblFrom.CaptionCut());
  for (const ui::Label* l : {&f.lblFrom, &f.lblTo, &f.lblSubject, &f.lblTime, &f.lblDateReceived})
    EXPECT_TRUE(f.ContainerWidget()->rect().contains(l->Widget()->geometry())) << l->Name;
  f.Move(f.Left(), f.Top(), wide, f.Height());
  QApplication::processEvents();
  h = CheckHeaderLines(f);
  EXPECT_TRUE(h.faults.empty()) << Report(f, h.faults);
}

// A subject too long for any screen ends with "..." and holds the whole subject in its tool tip;
// the window does not grow for it, and the other lines show whole where the screen has room.
TEST_P(ViewerHeader, ALineTooLongForTheScreenEndsWithDots) {
  ChooseLargerFont(GetParam());
  StartMain(false);
  frmDisp& f = OpenViewer(std::string(40, 'W') + " " + std::string(200, 'x') + " end");
  HeaderFaults h = CheckHeaderLines(f);
  EXPECT_TRUE(h.faults.empty()) << Report(f, h.faults);
  EXPECT_TRUE(f.lblSubject.CaptionCut());
  EXPECT_EQ(f.lblSubject.ToolTipText(), f.lblSubject.Caption());
  EXPECT_EQ(f.lblSubject.Caption(), "Subject: " + std::string(40, 'W') + " " + std::string(200, 'x') + " end");
}

INSTANTIATE_TEST_SUITE_P(Fonts, ViewerHeader, ::testing::Values("8", "12", "16", "20"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) + "pt";
                         });

// Compose windows open whole on the screen, frame and all, from a stored place near or past its
// edge, and never exactly over an open compose window: one opened over another opens 320 twips
// further right and lower, and at the screen's corner further left and up instead.
class ComposePlacement : public LargerFont, public ::testing::WithParamInterface<const char*> {
 protected:
  // Left, Top, Width and Height count the window's frame.
  static QRect FrameOf(const ui::Form& f) {
    return QRect(ui::PixelsFromTwipsX(f.Left()), ui::PixelsFromTwipsY(f.Top()), ui::PixelsFromTwipsX(f.Width()),
                 ui::PixelsFromTwipsY(f.Height()));
  }
  static QRect Area(const ui::Form& f) { return f.Window()->screen()->availableGeometry(); }
  static frmSend* Newest(const std::vector<ui::Form*>& before) {
    for (ui::Form* form : ui::Form::LoadedForms())
      if (auto* s = dynamic_cast<frmSend*>(form); s && std::find(before.begin(), before.end(), form) == before.end())
        return s;
    return nullptr;
  }
  // Opens a compose window by `how` and returns it once the event loop gave it its room.
  static frmSend* Opened(const std::function<void()>& how) {
    std::vector<ui::Form*> before = ui::Form::LoadedForms();
    how();
    QApplication::processEvents();
    QApplication::processEvents();
    return Newest(before);
  }
};

TEST_P(ComposePlacement, AStoredPlacePastTheScreensEdgeComesBackFrameAndAll) {
  ChooseLargerFont(GetParam());
  frmMain& main = StartMain(false);
  const QRect area = Area(main);
  for (QPoint at : {QPoint(area.right() - 100, area.bottom() - 50), QPoint(area.right() + 500, 40),
                    QPoint(-3000, area.bottom())}) {
    Store("SPosL", std::to_string(ui::TwipsFromPixelsX(at.x())));
    Store("SPosT", std::to_string(ui::TwipsFromPixelsY(at.y())));
    frmSend* f = Opened([] { ui::NewForm<frmSend>().Show(); });
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(area.contains(FrameOf(*f))) << Rect(FrameOf(*f)) << " on " << Rect(area) << " from " << at.x()
                                            << "," << at.y();
    f->Unload();
  }
}

TEST_P(ComposePlacement, ReplyThenNewOpenApart) {
  ChooseLargerFont(GetParam());
  frmMain& main = StartMain(false);
  Store("SPosL", "1200");
  Store("SPosT", "900");
  frmDisp& viewer = OpenViewer();
  frmSend* reply = Opened([&] { viewer.Toolbar1_ButtonClick(viewer.Toolbar1.Buttons()("Redo")); });
  ASSERT_NE(reply, nullptr);
  frmSend* fresh = Opened([&] { main.cmdSend.Press(); });
  ASSERT_NE(fresh, nullptr);
  frmSend* third = Opened([] { ui::NewForm<frmSend>().Show(); });
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(reply->Left(), 1200);
  EXPECT_EQ(reply->Top(), 900);
  EXPECT_EQ(fresh->Left(), 1200 + 320);
  EXPECT_EQ(fresh->Top(), 900 + 320);
  EXPECT_EQ(third->Left(), 1200 + 640);
  EXPECT_EQ(third->Top(), 900 + 640);
  for (frmSend* f : {reply, fresh, third})
    EXPECT_TRUE(Area(main).contains(FrameOf(*f))) << Rect(FrameOf(*f)) << " on " << Rect(Area(main));
}

TEST_P(ComposePlacement, AtTheScreensCornerTheNextOneOpensUpAndLeft) {
  ChooseLargerFont(GetParam());
  frmMain& main = StartMain(false);
  Store("SPosL", std::to_string(ui::TwipsFromPixelsX(Area(main).right())));
  Store("SPosT", std::to_string(ui::TwipsFromPixelsY(Area(main).bottom())));
  frmSend* first = Opened([] { ui::NewForm<frmSend>().Show(); });
  frmSend* second = Opened([] { ui::NewForm<frmSend>().Show(); });
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(Area(main).contains(FrameOf(*first)));
  EXPECT_TRUE(Area(main).contains(FrameOf(*second)));
  EXPECT_NE(FrameOf(*first).topLeft(), FrameOf(*second).topLeft());
}

INSTANTIATE_TEST_SUITE_P(Fonts, ComposePlacement, ::testing::Values("12", "16", "20"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) + "pt";
                         });

struct WindowCase {
  const char* name;
  std::function<ui::Form&()> open;
};

template <class T>
ui::Form& Single() {
  T& f = ui::SingleInstance<T>();
  f.Show();
  return f;
}

template <class T>
ui::Form& PerUse() {
  T& f = ui::NewForm<T>();
  f.Show();
  return f;
}

// The wizard after Next `presses` times.
template <int presses>
ui::Form& WizardPage() {
  frmSetup& f = ui::NewForm<frmSetup>();
  f.Show();
  for (int i = 0; i < presses; ++i) f.cmdNext.Press();
  return f;
}

// A viewer with a message of two parts: the header lines and the part list are shown.
ui::Form& ViewerWithMessage() {
  std::string header =
      "From: Ann Example <ann@example.org>\r\nTo: bob@example.org\r\nSubject: Lunch on Friday\r\n"
      "Date: Tue, 25 Dec 2001 10:15:00 -0500\r\nContent-Type: multipart/mixed; boundary=\"XX\"";
  MessageRecord m = ParseHeaderBlock(header);
  m.Body = "--XX\r\nContent-Type: text/plain\r\n\r\nSee you there.\r\n"
           "--XX\r\nContent-Type: application/pdf; name=\"menu.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           "JVBERi0xLjQK\r\n--XX--\r\n";
  ShowMessage(m, 1, 1);
  for (ui::Form* f : ui::Form::LoadedForms())
    if (auto* viewer = dynamic_cast<frmDisp*>(f)) return *viewer;
  throw std::runtime_error("no viewer opened");
}

class EachWindow : public LargerFont, public ::testing::WithParamInterface<WindowCase> {
 protected:
  void Check() {
    StartMain(false);
    ui::Form& form = GetParam().open();
    QApplication::processEvents();
    // What the window's activation filled in gets its room from the event loop.
    QApplication::processEvents();
    ASSERT_TRUE(form.Visible());
    Grab(form, GetParam().name);
    auto faults = Faults(form);
    EXPECT_TRUE(faults.empty()) << GetParam().name << ": " << Report(form, faults);
  }
};

TEST_P(EachWindow, HoldsItsTextInTheDefaultFont) { Check(); }

TEST_P(EachWindow, HoldsItsTextInTheChosenFont) {
  ChooseLargerFont();
  Check();
}

TEST_P(EachWindow, HoldsItsTextInTheLargestFont) {
  ChooseLargerFont("16");
  Check();
}

INSTANTIATE_TEST_SUITE_P(Windows, EachWindow,
                         ::testing::Values(WindowCase{"Compose", PerUse<frmSend>},
                                           WindowCase{"AddressBook", Single<frmAddressBook>},
                                           WindowCase{"Signatures", Single<frmSignature>},
                                           WindowCase{"Time", Single<frmTime>},
                                           WindowCase{"Options", Single<frmOptions>},
                                           WindowCase{"Viewer", ViewerWithMessage},
                                           WindowCase{"SetupWizardServers", WizardPage<1>},
                                           WindowCase{"SetupWizardPreferences", WizardPage<2>},
                                           WindowCase{"Filters", Single<frmFilters>},
                                           WindowCase{"Search", Single<frmSearch>},
                                           WindowCase{"Update", Single<frmUpdate>},
                                           WindowCase{"PasswordChanger", Single<frmChangePass>},
                                           WindowCase{"MailboxPassword", PerUse<frmPassword>},
                                           WindowCase{"ProtectMailbox", Single<frmPassChange>},
                                           WindowCase{"Encrypt", PerUse<frmEncrypt>}),
                         [](const ::testing::TestParamInfo<WindowCase>& info) { return info.param.name; });

}  // namespace
