// Every window of the program, opened offscreen: each visible control lies whole inside its
// window's client area (or inside the frame or picture box that holds it), and each caption fits
// its control in the font the control is drawn with. With ORVANE_LAYOUT_GRABS set to a folder,
// a picture of each window is saved there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

#include "accessories/frmAbout.h"
#include "accessories/frmChangePass.h"
#include "accessories/frmOptions.h"
#include "accessories/frmPassChange.h"
#include "accessories/frmPassword.h"
#include "accessories/frmProgress.h"
#include "accessories/frmSetup.h"
#include "accessories/frmSplash.h"
#include "accessories/frmStickies.h"
#include "accessories/frmTime.h"
#include "accessories/frmTip.h"
#include "accessories/frmUpdate.h"
#include "composer/frmAddressBook.h"
#include "composer/frmDecrypt.h"
#include "composer/frmEncrypt.h"
#include "composer/frmSend.h"
#include "composer/frmSignature.h"
#include "filters/frmFilters.h"
#include "filters/frmPlugins.h"
#include "mainwindow/MainWindowFixture.h"
#include "support/TestEnvironment.h"
#include "platform/ui/Control.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Units.h"
#include "viewer/PartFiles.h"
#include "viewer/ShowMessage.h"
#include "core/HeaderParser.h"
#include "viewer/frmDisp.h"
#include "viewer/frmHeader.h"
#include "viewer/frmPreview.h"
#include "viewer/frmSearch.h"

namespace {

namespace ui = platform::ui;
using orvane::test::MainWindowTest;

// A caption as its widget shows it: "&x" is x, "&&" is "&".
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

// The room a label's text is laid out in (as the label itself computes it).
QRect LabelTextRect(const QLabel* l) {
  QRect r = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
  int indent = l->indent();
  if (indent < 0 && l->frameWidth()) indent = l->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - l->margin();
  if (indent > 0) {
    Qt::Alignment a = l->alignment();
    if (a & Qt::AlignLeft) r.setLeft(r.left() + indent);
    if (a & Qt::AlignRight) r.setRight(r.right() - indent);
    if (a & Qt::AlignTop) r.setTop(r.top() + indent);
    if (a & Qt::AlignBottom) r.setBottom(r.bottom() - indent);
  }
  return r;
}

// Why a caption does not fit its widget ("" when it fits).
std::string CaptionFault(const QWidget* w) {
  std::ostringstream out;
  auto text = [](const QString& s) { return s.toStdString(); };
  if (auto* l = qobject_cast<const QLabel*>(w)) {
    if (l->text().isEmpty()) return "";
    QRect room = LabelTextRect(l);
    QFontMetrics fm = l->fontMetrics();
    QRect need = fm.boundingRect(QRect(0, 0, room.width(), 100000), int(l->alignment()) | Qt::TextWordWrap, l->text());
    if (need.width() > room.width() || need.height() > room.height())
      out << "label \"" << text(l->text()) << "\" needs " << need.width() << "x" << need.height() << " in "
          << room.width() << "x" << room.height();
    return out.str();
  }
  if (qobject_cast<const QToolButton*>(w)) return "";
  if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w)) {
    auto* b = static_cast<const QAbstractButton*>(w);
    if (b->text().isEmpty()) return "";
    QSize need = b->sizeHint();
    int textHeight = b->fontMetrics().height();
    if (need.width() > b->width() || textHeight > b->height())
      out << b->metaObject()->className() << " \"" << text(Shown(b->text())) << "\" needs " << need.width() << "x"
          << textHeight << " in " << b->width() << "x" << b->height();
    return out.str();
  }
  if (auto* b = qobject_cast<const QPushButton*>(w)) {
    if (b->text().isEmpty()) return "";
    QStyleOptionButton opt;
    opt.initFrom(b);
    if (b->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
    if (b->autoDefault()) opt.features |= QStyleOptionButton::AutoDefaultButton;
    QFontMetrics fm = b->fontMetrics();
    const int wide = 1000;
    int padding = b->style()->sizeFromContents(QStyle::CT_PushButton, &opt, QSize(wide, fm.height()), b).width() - wide;
    int need = fm.horizontalAdvance(Shown(b->text())) + padding;
    if (!b->icon().isNull()) need += b->iconSize().width() + 4;
    if (need > b->width() || fm.height() > b->height())
      out << "button \"" << text(Shown(b->text())) << "\" needs " << need << "x" << fm.height() << " in " << b->width()
          << "x" << b->height();
    return out.str();
  }
  if (auto* g = qobject_cast<const QGroupBox*>(w)) {
    if (g->title().isEmpty()) return "";
    int need = g->minimumSizeHint().width();
    if (need > g->width()) out << "frame \"" << text(Shown(g->title())) << "\" needs " << need << " in " << g->width();
    return out.str();
  }
  return "";
}

// The faults of every visible control under `area`: outside its container, or its caption cut.
void CheckControls(const QWidget* area, std::vector<std::string>& faults) {
  for (QObject* o : area->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow() || !w->isVisible()) continue;
    ui::Control* c = ui::Control::FromWidget(w);
    if (c && c->Widget() == w) {
      std::string name = c->Name.empty() ? w->metaObject()->className() : c->Name;
      QRect r = w->geometry();
      // A line's widget pads it on every side: the line itself runs between its points.
      if (auto* line = dynamic_cast<ui::Line*>(c))
        r = QRect(QPoint(ui::PixelsFromTwipsX(line->X1()), ui::PixelsFromTwipsY(line->Y1())),
                  QPoint(ui::PixelsFromTwipsX(line->X2()), ui::PixelsFromTwipsY(line->Y2())))
                .normalized();
      QRect room = w->parentWidget()->rect();
      if (r.width() > 0 && r.height() > 0 && !room.contains(r)) {
        std::ostringstream out;
        out << name << " at " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << " lies outside "
            << room.width() << "x" << room.height();
        faults.push_back(out.str());
      }
      std::string caption = CaptionFault(w);
      if (!caption.empty()) faults.push_back(name + ": " + caption);
    }
    CheckControls(w, faults);
  }
}

class WindowLayout : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The data folders as the start settles them: windows such as the filter editor write files.
    SettleProgramDataDir();
    StoreAccounts({"Outbox", "MyEmails"});
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    RemoveAllPartFolders();
  }
};

struct WindowCase {
  const char* name;
  std::function<ui::Form&(WindowLayout&)> open;
};

template <class T>
ui::Form& Single(WindowLayout&) {
  T& f = ui::SingleInstance<T>();
  f.Show();
  return f;
}
template <class T>
ui::Form& PerUse(WindowLayout&) {
  T& f = ui::NewForm<T>();
  f.Show();
  return f;
}

class EveryWindow : public WindowLayout, public ::testing::WithParamInterface<WindowCase> {
 public:
  frmMain& MainWindow() { return Main(); }

 protected:
  // Opens the case's window and checks every visible control of it.
  void Check() {
    ui::Form& form = GetParam().open(*this);
    QApplication::processEvents();
    ASSERT_TRUE(form.Visible());
    if (const char* dir = std::getenv("ORVANE_LAYOUT_GRABS")) {
      QDir().mkpath(dir);
      form.Window()->grab().save(QString("%1/%2%3.png").arg(dir, GetParam().name, grabSuffix));
    }
    std::vector<std::string> faults;
    CheckControls(form.ContainerWidget(), faults);
    std::string all;
    for (const std::string& f : faults) all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << GetParam().name << " (client area " << form.ContainerWidget()->width() << "x"
                                << form.ContainerWidget()->height() << "):" << all;
  }
  QString grabSuffix;
};

// The same windows drawn in the larger font the user chose in Options.
class EveryWindowInTheChosenFont : public EveryWindow {
 protected:
  void SetUp() override {
    EveryWindow::SetUp();
    Store("FontName", "DejaVu Serif");
    Store("FontSize", "12");
    grabSuffix = "-chosen-font";
  }
};

ui::Form& OpenMain(WindowLayout& t) {
  frmMain& f = static_cast<EveryWindow&>(t).MainWindow();
  f.Show();
  return f;
}

ui::Form& OpenSticky(WindowLayout&) {
  frmStickies& f = NewSticky();
  f.Show();
  return f;
}

ui::Form& OpenSplash(WindowLayout&) {
  frmSplash& f = frmSplash::Create();
  f.Show();
  return f;
}

// The wizard after Next `presses` times: its pages appear in the window already shown.
template <int presses>
ui::Form& OpenWizardPage(WindowLayout&) {
  frmSetup& f = ui::NewForm<frmSetup>();
  f.Show();
  for (int i = 0; i < presses; ++i) f.cmdNext.Press();
  return f;
}

template <int tab>
ui::Form& OpenOptionsTab(WindowLayout&) {
  frmOptions& f = ui::SingleInstance<frmOptions>();
  f.Show();
  f.tbsOptions.Tabs()(tab).SetSelected(true);
  return f;
}

// A viewer with a message of two parts: the header lines and the part list are shown.
ui::Form& OpenViewerWithMessage(WindowLayout&) {
  UserDataDir = orvane::test::MakeTempDir("user") + "/";
  ProgramDataDir = orvane::test::MakeTempDir("program") + "/";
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

TEST_P(EveryWindow, HoldsItsControlsAndTheirCaptions) { Check(); }

TEST_P(EveryWindowInTheChosenFont, HoldsItsControlsAndTheirCaptions) { Check(); }

const auto kWindows = ::testing::Values(WindowCase{"Main", OpenMain}, WindowCase{"SetupWizard", PerUse<frmSetup>},
                      WindowCase{"SetupWizardServers", OpenWizardPage<1>},
                      WindowCase{"SetupWizardPreferences", OpenWizardPage<2>},
                      WindowCase{"Options", Single<frmOptions>}, WindowCase{"OptionsSecondTab", OpenOptionsTab<2>},
                      WindowCase{"OptionsThirdTab", OpenOptionsTab<3>}, WindowCase{"About", Single<frmAbout>},
                      WindowCase{"Credits", Single<frmHidden>}, WindowCase{"Tips", Single<frmTip>},
                      WindowCase{"Splash", OpenSplash}, WindowCase{"StickyNote", OpenSticky},
                      WindowCase{"Time", Single<frmTime>}, WindowCase{"Update", Single<frmUpdate>},
                      WindowCase{"PasswordChanger", Single<frmChangePass>},
                      WindowCase{"MailboxPassword", PerUse<frmPassword>},
                      WindowCase{"ProtectMailbox", Single<frmPassChange>}, WindowCase{"Progress", Single<frmProgress>},
                      WindowCase{"Compose", PerUse<frmSend>}, WindowCase{"AddressBook", Single<frmAddressBook>},
                      WindowCase{"Encrypt", PerUse<frmEncrypt>}, WindowCase{"Decrypt", PerUse<frmDecrypt>},
                      WindowCase{"Signatures", Single<frmSignature>}, WindowCase{"Viewer", PerUse<frmDisp>},
                      WindowCase{"ViewerWithMessage", OpenViewerWithMessage},
                      WindowCase{"Header", PerUse<frmHeader>}, WindowCase{"Preview", Single<frmPreview>},
                      WindowCase{"Search", Single<frmSearch>}, WindowCase{"Filters", Single<frmFilters>},
                      WindowCase{"PlugIns", Single<frmPlugins>});

std::string CaseName(const ::testing::TestParamInfo<WindowCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Windows, EveryWindow, kWindows, CaseName);
INSTANTIATE_TEST_SUITE_P(Windows, EveryWindowInTheChosenFont, kWindows, CaseName);

}  // namespace
