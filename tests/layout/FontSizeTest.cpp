// The main window, the viewer and the compose window at 16 and 20 pt, opened in that size after a
// restart and laid out again when the size is changed in Options while they are open: no two
// visible controls of a container cover each other that lay apart in the design, every caption
// shows whole, the viewer's message text reaches the status bar, the compose body shows a few
// lines, and every button's caption is readable on its face. The geometry and Qt's font metrics
// decide; no control is named for the checks that apply to every control. With
// ORVANE_LAYOUT_GRABS set to a folder, a picture of each window is saved there.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

#include "accessories/frmOptions.h"
#include "composer/frmSend.h"
#include "core/HeaderParser.h"
#include "mainwindow/MainWindowFixture.h"
#include "platform/ui/Control.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Units.h"
#include "viewer/PartFiles.h"
#include "viewer/ShowMessage.h"
#include "viewer/frmDisp.h"

namespace {

namespace ui = platform::ui;
using orvane::test::MainWindowTest;

std::string Rect(const QRect& r) {
  std::ostringstream out;
  out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
  return out.str();
}

ui::Control* Own(const QWidget* w) {
  ui::Control* c = ui::Control::FromWidget(w);
  return c && c->Widget() == w ? c : nullptr;
}

std::string NameOf(const QWidget* w) {
  ui::Control* c = Own(w);
  return c && !c->Name.empty() ? c->Name : w->metaObject()->className();
}

QString Shown(const QString& caption) {
  QString out;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') out.append('&'), ++i;
      continue;
    }
    out.append(caption[i]);
  }
  return out;
}

// Relative luminance of a colour (sRGB).
double Luminance(const QColor& c) {
  auto channel = [](double v) {
    v /= 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
}

double Contrast(const QColor& a, const QColor& b) {
  double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Why a control's caption is not shown whole ("" when it is).
std::string CaptionFault(const QWidget* w) {
  std::ostringstream out;
  if (auto* l = qobject_cast<const QLabel*>(w)) {
    if (l->text().isEmpty()) return "";
    auto* label = dynamic_cast<ui::Label*>(Own(w));
    // A line cut with "..." holds its whole text in its tool tip.
    if (label && label->CaptionCut()) return label->ToolTipText() == label->Caption() ? "" : "cut without its tool tip";
    QRect room = l->contentsRect();
    QFontMetrics fm = l->fontMetrics();
    // A caption set by the program is shown within the label's size: a line of it, at least.
    if (label && label->DesignCaption() != l->text()) {
      if (fm.height() > room.height()) out << "label needs a line of " << fm.height() << " in " << room.height();
      return out.str();
    }
    QRect need = fm.boundingRect(QRect(0, 0, room.width(), 100000), int(l->alignment()) | Qt::TextWordWrap, l->text());
    if (need.width() > room.width() || need.height() > room.height())
      out << "label \"" << l->text().toStdString() << "\" needs " << need.width() << "x" << need.height() << " in "
          << room.width() << "x" << room.height();
    return out.str();
  }
  // A single-line box shows the text it was designed with whole (a number in a narrow box).
  if (auto* e = qobject_cast<const QLineEdit*>(w)) {
    const ui::Control* c = Own(w);
    if (!c || e->text().isEmpty() || e->text() != c->DesignCaption() || e->echoMode() != QLineEdit::Normal) return "";
    const int need = e->fontMetrics().horizontalAdvance(e->text());
    const QRect room = e->contentsRect();
    if (need > room.width() - 4)
      out << "text \"" << e->text().toStdString() << "\" needs " << need << " px in " << room.width() - 4;
    return out.str();
  }
  if (qobject_cast<const QToolButton*>(w)) return "";
  if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
    auto* b = static_cast<const QAbstractButton*>(w);
    if (b->text().isEmpty()) return "";
    QSize need = b->sizeHint();
    if (need.width() > b->width() || b->fontMetrics().height() > b->height())
      out << "\"" << Shown(b->text()).toStdString() << "\" needs " << need.width() << "x" << b->fontMetrics().height()
          << " in " << b->width() << "x" << b->height();
    return out.str();
  }
  if (auto* b = qobject_cast<const QPushButton*>(w)) {
    if (b->text().isEmpty()) return "";
    QStyleOptionButton opt;
    opt.initFrom(b);
    const int wide = 1000;
    QFontMetrics fm = b->fontMetrics();
    int padding = b->style()->sizeFromContents(QStyle::CT_PushButton, &opt, QSize(wide, fm.height()), b).width() - wide;
    int need = fm.horizontalAdvance(Shown(b->text())) + padding;
    if (!b->icon().isNull()) need += b->iconSize().width() + 4;
    if (need > b->width() || fm.height() > b->height())
      out << "button \"" << Shown(b->text()).toStdString() << "\" needs " << need << "x" << fm.height() << " in "
          << b->width() << "x" << b->height();
    return out.str();
  }
  if (auto* g = qobject_cast<const QGroupBox*>(w)) {
    if (!g->title().isEmpty() && g->minimumSizeHint().width() > g->width())
      out << "frame needs " << g->minimumSizeHint().width() << " in " << g->width();
    return out.str();
  }
  return "";
}

// The faults of the visible controls under `area`: two that cover each other though their design
// places lay apart, a caption not shown whole, a button's caption hard to read on its face.
void CheckArea(const ui::Form& form, const QWidget* area, std::vector<std::string>& faults) {
  struct Shown {
    const QWidget* w;
    QRect now, design;
  };
  std::vector<Shown> shown;
  for (QObject* o : area->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow() || !w->isVisible()) continue;
    ui::Control* c = Own(w);
    if (!c) {
      CheckArea(form, w, faults);
      continue;
    }
    if (std::string f = CaptionFault(w); !f.empty()) faults.push_back(NameOf(w) + ": " + f);
    // A disabled button's caption is greyed on purpose.
    if (auto* b = qobject_cast<QPushButton*>(w); b && b->isEnabled()) {
      double contrast = Contrast(b->palette().color(QPalette::ButtonText), b->palette().color(QPalette::Button));
      if (contrast < 3.0)
        faults.push_back(NameOf(w) + ": caption in " + b->palette().color(QPalette::ButtonText).name().toStdString() +
                         " on " + b->palette().color(QPalette::Button).name().toStdString() + ", contrast " +
                         std::to_string(contrast));
    }
    if (!dynamic_cast<ui::Line*>(c) && w->width() > 0 && w->height() > 0) {
      shown.push_back({w, w->geometry(), form.DesignPlace(w)});
      // Whole inside what holds it; in the client area, what the Resize handler sizes from the
      // window's outer size may reach past it by the frame, shown cut there.
      QRect room = area->rect();
      if (area == form.ContainerWidget())
        room.adjust(0, 0, ui::PixelsFromTwipsX(form.Width() - form.ScaleWidth()),
                    ui::PixelsFromTwipsY(form.Height() - form.ScaleHeight()));
      if (!room.contains(w->geometry()))
        faults.push_back(NameOf(w) + " at " + Rect(w->geometry()) + " lies outside " + Rect(area->rect()));
    }
    CheckArea(form, w, faults);
  }
  for (std::size_t i = 0; i < shown.size(); ++i)
    for (std::size_t j = i + 1; j < shown.size(); ++j) {
      const Shown &a = shown[i], &b = shown[j];
      // Docked bars have no design place of their own; the rest were placed apart or together.
      bool designedApart = a.design.isValid() && b.design.isValid() ? !a.design.intersects(b.design)
                                                                    : !a.design.isValid() || !b.design.isValid();
      // Placed edge to edge by twips, two may share a pixel.
      const QRect common = a.now.intersected(b.now);
      if (designedApart && common.width() > 1 && common.height() > 1)
        faults.push_back(NameOf(a.w) + " at " + Rect(a.now) + " covers " + NameOf(b.w) + " at " + Rect(b.now));
    }
}

// The faults of a whole window, with the window's own checks: the message list's columns lie in
// it, the viewer's text reaches down to its status bar and the compose body shows `bodyLines`.
std::vector<std::string> Faults(ui::Form& form, int bodyLines = 5) {
  std::vector<std::string> faults;
  CheckArea(form, form.ContainerWidget(), faults);
  const QRect client = form.ContainerWidget()->rect();
  if (auto* main = dynamic_cast<frmMain*>(&form)) {
    auto* header = main->lstEmails.Widget()->findChild<QHeaderView*>();
    if (header && header->length() > header->width())
      faults.push_back("the list's columns take " + std::to_string(header->length()) + " px of " +
                       std::to_string(header->width()));
  }
  if (auto* viewer = dynamic_cast<frmDisp*>(&form)) {
    const QRect text = viewer->txtRecv.Widget()->geometry(), bar = viewer->StatusBar1.Widget()->geometry();
    // As in the design: a few pixels between them.
    const int gap = bar.top() - text.bottom() - 1;
    if (gap < 0 || gap > ui::PixelsFromTwipsY(70) + 2)
      faults.push_back("the message text " + Rect(text) + " ends " + std::to_string(gap) + " px above the bar at " +
                       Rect(bar));
    const int lines = viewer->txtRecv.Widget()->height() / viewer->txtRecv.Widget()->fontMetrics().lineSpacing();
    if (lines < 3) faults.push_back("the message text shows " + std::to_string(lines) + " lines");
  }
  if (auto* compose = dynamic_cast<frmSend*>(&form)) {
    auto* body = qobject_cast<QAbstractScrollArea*>(compose->txtRecv.Widget());
    const int lines = body ? body->viewport()->height() / body->fontMetrics().lineSpacing() : 0;
    if (lines < bodyLines)
      faults.push_back("the body shows " + std::to_string(lines) + " lines, not " + std::to_string(bodyLines));
  }
  // The window lies on its screen.
  const QRect area = form.Window()->screen()->availableGeometry();
  const QRect window(ui::PixelsFromTwipsX(form.Left()), ui::PixelsFromTwipsY(form.Top()),
                     ui::PixelsFromTwipsX(form.Width()), ui::PixelsFromTwipsY(form.Height()));
  if (!area.contains(window)) faults.push_back("window " + Rect(window) + " is not on the screen's " + Rect(area));
  return faults;
}

std::string Report(ui::Form& form, const std::vector<std::string>& faults) {
  std::string all = form.Name + " (client area " + std::to_string(form.ContainerWidget()->width()) + "x" +
                    std::to_string(form.ContainerWidget()->height()) + "):";
  for (const std::string& f : faults) all += "\n  " + f;
  return all;
}

// Each control's place (pixels) and size, to compare two layouts of one window.
std::vector<std::pair<std::string, QRect>> Places(const ui::Form& form) {
  std::vector<std::pair<std::string, QRect>> out;
  for (QWidget* w : form.ContainerWidget()->findChildren<QWidget*>())
    if (ui::Control* c = Own(w); c && !w->isHidden() && c->Align() == ui::vbAlignNone)
      out.push_back({NameOf(w) + "(" + std::to_string(c->Index) + ")", w->geometry()});
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

class FontSize : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    SettleProgramDataDir();
    StoreAccounts({"Outbox", "MyEmails"});
    Store("Ex", "7470");
    Store("dsodr", "01");
    // Rich text on: the compose window shows its font name and size boxes.
    Store("Opt", "1000001011");
    Store("FontName", "DejaVu Serif");
    // The colours a first run stores: white text on dark green.
    Store("FontColor", "16777215");
    Store("BackColor", "4227072");
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    RemoveAllPartFolders();
  }

  // The screen the test runs on holds a window of 1280x1024 pixels: the larger sizes are judged
  // there (a smaller screen leaves windows cut whatever the layout does).
  static bool RoomyScreen() {
    QRect area = QApplication::primaryScreen()->availableGeometry();
    return area.width() >= 1280 && area.height() >= 1000;
  }

  frmMain& StartMain(const std::string& size) {
    Store("FontSize", size);
    frmMain& f = Main();
    InitMainWindow();
    f.Show();
    QApplication::processEvents();
    return f;
  }

  // The program ends and starts again with what it stored.
  frmMain& Restart(const std::string& size) {
    Main().mnuQuit_Click();
    ui::Form::DiscardAll();
    MainWindowInitialised = false;
    return StartMain(size);
  }

  // Options: the size typed and OK pressed, while the main window is open.
  static void ChangeSizeInOptions(const std::string& size) {
    frmOptions& options = ui::SingleInstance<frmOptions>();
    options.Show();
    options.txtFSize.SetText(size);
    options.cmdOK.Press();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }

  // A viewer of a message whose only part is an attachment: the part list, Extract, the symbol and
  // View are shown.
  static frmDisp& OpenViewer() {
    std::string header =
        "From: Alice Adams <alice@example.org>\r\nTo: Bob Brown <bob@example.org>\r\n"
        "Subject: The menu for Friday\r\nDate: Tue, 25 Dec 2001 10:15:00 -0500\r\n"
        "Content-Type: multipart/mixed; boundary=\"XX\"";
    MessageRecord m = ParseHeaderBlock(header);
    m.Body = "--XX\r\nContent-Type: application/pdf; name=\"menu.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
             "JVBERi0xLjQK\r\n--XX--\r\n";
    std::vector<ui::Form*> before = ui::Form::LoadedForms();
    ShowMessage(m, 1, 1);
    QApplication::processEvents();
    QApplication::processEvents();
    for (ui::Form* form : ui::Form::LoadedForms())
      if (auto* v = dynamic_cast<frmDisp*>(form); v && std::find(before.begin(), before.end(), form) == before.end())
        return *v;
    throw std::runtime_error("no viewer opened");
  }

  static frmSend& OpenCompose() {
    frmSend& f = ui::NewForm<frmSend>();
    f.Show();
    QApplication::processEvents();
    QApplication::processEvents();
    return f;
  }

  void Grab(ui::Form& form, const std::string& name) const {
    if (const char* dir = std::getenv("ORVANE_LAYOUT_GRABS")) {
      QDir().mkpath(dir);
      form.Window()->grab().save(QString("%1/%2.png").arg(dir, QString::fromStdString(name)));
    }
  }

  // The three windows in the size in use: the main window as it is, a viewer and a compose window
  // opened now.
  void CheckAll(frmMain& main, const std::string& name, bool viewerAndCompose = true) {
    Grab(main, "main-" + name);
    auto faults = Faults(main);
    EXPECT_TRUE(faults.empty()) << Report(main, faults);
    if (!viewerAndCompose) return;
    frmDisp& viewer = OpenViewer();
    ASSERT_TRUE(viewer.cmdView.Widget()->isVisible());
    ASSERT_TRUE(viewer.cmdExtract.Widget()->isVisible());
    Grab(viewer, "viewer-" + name);
    faults = Faults(viewer);
    EXPECT_TRUE(faults.empty()) << Report(viewer, faults);
    frmSend& compose = OpenCompose();
    ASSERT_TRUE(compose.Text1.Widget()->isVisible());
    Grab(compose, "compose-" + name);
    faults = Faults(compose);
    EXPECT_TRUE(faults.empty()) << Report(compose, faults);
    compose.Unload();
    viewer.Unload();
    QApplication::processEvents();
  }
};

class AfterARestart : public FontSize, public ::testing::WithParamInterface<const char*> {};

TEST_P(AfterARestart, EveryWindowHoldsItsControlsApart) {
  if (std::string(GetParam()) == "20" && !RoomyScreen()) GTEST_SKIP() << "the screen is smaller than 1280x1024";
  StartMain("8");
  frmMain& main = Restart(GetParam());
  ASSERT_EQ(main.txtName.FontSize(), std::stod(GetParam()));
  CheckAll(main, std::string(GetParam()) + "pt");
}

INSTANTIATE_TEST_SUITE_P(Sizes, AfterARestart, ::testing::Values("8", "16", "20"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param) + "pt";
                         });

// A size changed in Options lays the open main window out as a restart in that size would.
struct Change {
  const char* name;
  std::vector<const char*> sizes;  // the first at the start, the others chosen in Options
};

class ChangedInOptions : public FontSize, public ::testing::WithParamInterface<Change> {};

TEST_P(ChangedInOptions, TheOpenWindowIsLaidOutAsARestartWouldLayItOut) {
  const std::vector<const char*>& sizes = GetParam().sizes;
  for (const char* s : sizes)
    if (std::string(s) == "20" && !RoomyScreen()) GTEST_SKIP() << "the screen is smaller than 1280x1024";
  frmMain& main = StartMain(sizes.front());
  for (std::size_t i = 1; i < sizes.size(); ++i) {
    ChangeSizeInOptions(sizes[i]);
    ASSERT_EQ(main.txtName.FontSize(), std::stod(sizes[i]));
    auto faults = Faults(main);
    EXPECT_TRUE(faults.empty()) << "after " << sizes[i] << " pt: " << Report(main, faults);
  }
  CheckAll(main, GetParam().name);
  // The same places as the window gets when the program starts again at that size.
  const auto changed = Places(main);
  const int width = main.Width(), height = main.Height();
  frmMain& again = Restart(sizes.back());
  ASSERT_EQ(again.Width(), width);
  ASSERT_EQ(again.Height(), height);
  const auto restarted = Places(again);
  ASSERT_EQ(changed.size(), restarted.size());
  for (std::size_t i = 0; i < changed.size(); ++i) {
    EXPECT_EQ(changed[i].first, restarted[i].first);
    EXPECT_EQ(changed[i].second, restarted[i].second)
        << changed[i].first << " at " << Rect(changed[i].second) << " after the change, " << Rect(restarted[i].second)
        << " after a restart";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChangedInOptions,
                         ::testing::Values(Change{"10to16", {"10", "16"}}, Change{"20to10to16", {"20", "10", "16"}},
                                           Change{"20to10", {"20", "10"}}),
                         [](const ::testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

}  // namespace
