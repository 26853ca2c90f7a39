// Every window of the program, opened offscreen: each visible control lies whole inside its
// window's client area (or inside the frame or picture box that holds it), each caption fits
// its control in the font the control is drawn with (a caption the program set is cut across,
// never at the bottom), no two controls overlap that did not before the window was laid out, a
// titled frame holds its controls below its title, and no window is larger than the screen. A
// long caption set once a window is shown leaves its size as it was. With ORVANE_LAYOUT_GRABS
// set to a folder, a picture of each window is saved there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <algorithm>
#include <map>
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
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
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
#include "core/Status.h"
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
#include "platform/ui/Layout.h"
#include "platform/tray/TrayIcon.h"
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
    // A caption the program set is shown within the label's size: a line of it, at least.
    const ui::Control* c = ui::Control::FromWidget(w);
    if (c && c->DesignCaption() != l->text()) {
      if (fm.height() > room.height())
        out << "label \"" << text(l->text()) << "\" needs a line of " << fm.height() << " in " << room.height();
      return out.str();
    }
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

// A control's name among its container's controls, the same for every window made alike.
std::string Key(const QWidget* w, const std::string& parent, std::map<std::string, int>& seen) {
  const ui::Control* c = ui::Control::FromWidget(w);
  std::string name = c && !c->Name.empty() ? c->Name + "(" + std::to_string(c->Index) + ")" : w->metaObject()->className();
  return parent + "/" + name + "#" + std::to_string(seen[name]++);
}

// Each control's place (pixels in its container) under its key.
using Places = std::map<std::string, QRect>;

QRect PlaceOf(const QWidget* w) {
  const ui::Control* c = ui::Control::FromWidget(w);
  // A line's widget pads it on every side: the line itself runs between its points.
  if (auto* line = dynamic_cast<const ui::Line*>(c))
    return QRect(QPoint(ui::PixelsFromTwipsX(line->X1()), ui::PixelsFromTwipsY(line->Y1())),
                 QPoint(ui::PixelsFromTwipsX(line->X2()), ui::PixelsFromTwipsY(line->Y2())))
        .normalized();
  return w->geometry();
}

void NotePlaces(const QWidget* area, const std::string& parent, Places& places) {
  std::map<std::string, int> seen;
  for (QObject* o : area->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow()) continue;
    const ui::Control* c = ui::Control::FromWidget(w);
    if (!c || c->Widget() != w) continue;
    std::string key = Key(w, parent, seen);
    places[key] = PlaceOf(w);
    NotePlaces(w, key, places);
  }
}

std::string Text(const QRect& r) {
  std::ostringstream out;
  out << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
  return out.str();
}

// The widgets whose geometry the window's Resize handler sets: the handler runs for a size a
// pixel wider and again for the size it has.
std::vector<QPointer<QWidget>> PlacedByResize(ui::Form& form) {
  ui::detail::GeometryWrites writes;
  const int width = form.Width();
  form.SetWidth(width + ui::TwipsPerPixelX());
  form.SetWidth(width);
  QApplication::processEvents();
  std::vector<QPointer<QWidget>> out;
  for (const ui::detail::Placed& p : writes.Writes()) out.push_back(p.widget);
  return out;
}

// Visible controls of one container that the layout places and that overlap now but did not
// in `design`. What the Resize handler places is its own.
void CheckOverlaps(const QWidget* area, const std::string& parent, const Places& design,
                   const std::vector<QPointer<QWidget>>& handlers, std::vector<std::string>& faults) {
  struct Shown {
    std::string key;
    QRect now, before;
  };
  std::vector<Shown> shown;
  std::map<std::string, int> seen;
  for (QObject* o : area->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow()) continue;
    const ui::Control* c = ui::Control::FromWidget(w);
    if (!c || c->Widget() != w) continue;
    std::string key = Key(w, parent, seen);
    CheckOverlaps(w, key, design, handlers, faults);
    auto before = design.find(key);
    bool handled = std::find(handlers.begin(), handlers.end(), w) != handlers.end();
    if (w->isVisible() && !handled && before != design.end()) shown.push_back({key, PlaceOf(w), before->second});
  }
  for (std::size_t i = 0; i < shown.size(); ++i)
    for (std::size_t j = i + 1; j < shown.size(); ++j)
      if (!shown[i].before.intersects(shown[j].before) && shown[i].now.intersects(shown[j].now))
        faults.push_back(shown[i].key + " " + Text(shown[i].now) + " overlaps " + shown[j].key + " " +
                         Text(shown[j].now) + " (designed " + Text(shown[i].before) + ", " + Text(shown[j].before) + ")");
}

// A visible control of a titled frame that reaches up into the title.
void CheckFrameTitles(const QWidget* area, std::vector<std::string>& faults) {
  for (QObject* o : area->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow() || !w->isVisible()) continue;
    CheckFrameTitles(w, faults);
    auto* frame = qobject_cast<const QGroupBox*>(area);
    const ui::Control* c = ui::Control::FromWidget(w);
    if (!frame || frame->title().isEmpty() || !c || c->Widget() != w) continue;
    int below = frame->contentsRect().top();
    if (PlaceOf(w).top() < below)
      faults.push_back(c->Name + " at " + std::to_string(PlaceOf(w).top()) + " lies in the title of " +
                       Shown(frame->title()).toStdString() + " (contents from " + std::to_string(below) + ")");
  }
}

// A window larger than its screen's available area.
std::string ScreenFault(const ui::Form& form) {
  QScreen* screen = form.Window()->screen();
  if (!screen) return "";
  QSize room = screen->availableGeometry().size();
  QSize size(ui::PixelsFromTwipsX(form.Width()), ui::PixelsFromTwipsY(form.Height()));
  if (size.width() <= room.width() && size.height() <= room.height()) return "";
  std::ostringstream out;
  out << "window " << size.width() << "x" << size.height() << " on a screen of " << room.width() << "x"
      << room.height();
  return out.str();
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

// Called with a window, loaded, just before it is first shown: its design.
using DesignNote = std::function<void(const ui::Form&)>;

struct WindowCase {
  const char* name;
  std::function<ui::Form&(WindowLayout&, const DesignNote&)> open;
};

template <class T>
ui::Form& Single(WindowLayout&, const DesignNote& design) {
  T& f = ui::SingleInstance<T>();
  design(f);
  f.Show();
  return f;
}
template <class T>
ui::Form& PerUse(WindowLayout&, const DesignNote& design) {
  T& f = ui::NewForm<T>();
  design(f);
  f.Show();
  return f;
}

class EveryWindow : public WindowLayout, public ::testing::WithParamInterface<WindowCase> {
 public:
  frmMain& MainWindow() { return Main(); }

 protected:
  ui::Form& Open() {
    ui::Form& form =
        GetParam().open(*this, [this](const ui::Form& f) { NotePlaces(f.ContainerWidget(), "", design); });
    QApplication::processEvents();
    // What the window's activation filled in gets its room from the event loop.
    QApplication::processEvents();
    return form;
  }

  // Opens the case's window and checks every visible control of it.
  void Check() {
    ui::Form& form = Open();
    ASSERT_TRUE(form.Visible());
    if (const char* dir = std::getenv("ORVANE_LAYOUT_GRABS")) {
      QDir().mkpath(dir);
      form.Window()->grab().save(QString("%1/%2%3.png").arg(dir, GetParam().name, grabSuffix));
    }
    std::vector<std::string> faults;
    CheckControls(form.ContainerWidget(), faults);
    ASSERT_FALSE(design.empty());
    CheckOverlaps(form.ContainerWidget(), "", design, PlacedByResize(form), faults);
    CheckFrameTitles(form.ContainerWidget(), faults);
    if (std::string screen = ScreenFault(form); !screen.empty()) faults.push_back(screen);
    std::string all;
    for (const std::string& f : faults) all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << GetParam().name << " (client area " << form.ContainerWidget()->width() << "x"
                                << form.ContainerWidget()->height() << "):" << all;
  }
  // A long caption on every label of the shown window (and a long status on the main window)
  // leaves the window's size as it was.
  void CheckLongCaptions() {
    ui::Form& form = Open();
    ASSERT_TRUE(form.Visible());
    const int width = form.Width(), height = form.Height();
    const std::string longText(300, 'W');
    SetStatus(longText);
    std::vector<ui::Label*> labels;
    std::function<void(const QWidget*)> find = [&](const QWidget* area) {
      for (QObject* o : area->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow()) continue;
        if (auto* l = dynamic_cast<ui::Label*>(ui::Control::FromWidget(w)); l && l->Widget() == w) labels.push_back(l);
        find(w);
      }
    };
    find(form.ContainerWidget());
    for (ui::Label* l : labels) l->SetCaption(longText);
    QApplication::processEvents();
    EXPECT_EQ(form.Width(), width) << GetParam().name << ": " << labels.size() << " labels";
    EXPECT_EQ(form.Height(), height) << GetParam().name;
    if (std::string screen = ScreenFault(form); !screen.empty()) ADD_FAILURE() << GetParam().name << ": " << screen;
  }

  QString grabSuffix;
  Places design;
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

// And in the largest font the windows are made whole in.
class EveryWindowInTheLargestFont : public EveryWindow {
 protected:
  void SetUp() override {
    EveryWindow::SetUp();
    Store("FontName", "DejaVu Serif");
    Store("FontSize", "16");
    grabSuffix = "-16pt";
  }
};

ui::Form& OpenMain(WindowLayout& t, const DesignNote& design) {
  frmMain& f = static_cast<EveryWindow&>(t).MainWindow();
  design(f);
  f.Show();
  return f;
}

// A later start that restores a size smaller than the design, as a session in a larger font
// that never grew the window stored it.
ui::Form& OpenMainAtAStoredSize(WindowLayout& t, const DesignNote& design) {
  SaveRegSetting("PosW", "8505");
  SaveRegSetting("PosH", "7005");
  frmMain& f = static_cast<EveryWindow&>(t).MainWindow();
  design(f);
  InitMainWindow();
  return f;
}

ui::Form& OpenSticky(WindowLayout&, const DesignNote& design) {
  frmStickies& f = NewSticky();
  design(f);
  f.Show();
  return f;
}

ui::Form& OpenSplash(WindowLayout&, const DesignNote& design) {
  frmSplash& f = frmSplash::Create();
  design(f);
  f.Show();
  return f;
}

// The wizard after Next `presses` times: its pages appear in the window already shown.
template <int presses>
ui::Form& OpenWizardPage(WindowLayout&, const DesignNote& design) {
  frmSetup& f = ui::NewForm<frmSetup>();
  design(f);
  f.Show();
  for (int i = 0; i < presses; ++i) f.cmdNext.Press();
  return f;
}

template <int tab>
ui::Form& OpenOptionsTab(WindowLayout&, const DesignNote& design) {
  frmOptions& f = ui::SingleInstance<frmOptions>();
  design(f);
  f.Show();
  f.tbsOptions.Tabs()(tab).SetSelected(true);
  return f;
}

// A viewer of a message of two parts with that subject: the header lines and the part list
// are shown.
frmDisp& ShowViewer(const std::string& subject) {
  std::string header =
      "From: Ann Example <ann@example.org>\r\nTo: bob@example.org\r\nSubject: " + subject + "\r\n"
      "Date: Tue, 25 Dec 2001 10:15:00 -0500\r\nContent-Type: multipart/mixed; boundary=\"XX\"";
  MessageRecord m = ParseHeaderBlock(header);
  m.Body = "--XX\r\nContent-Type: text/plain\r\n\r\nSee you there.\r\n"
           "--XX\r\nContent-Type: application/pdf; name=\"menu.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
           "JVBERi0xLjQK\r\n--XX--\r\n";
  std::vector<ui::Form*> before = ui::Form::LoadedForms();
  ShowMessage(m, 1, 1);
  for (ui::Form* f : ui::Form::LoadedForms())
    if (auto* viewer = dynamic_cast<frmDisp*>(f); viewer && std::find(before.begin(), before.end(), f) == before.end())
      return *viewer;
  throw std::runtime_error("no viewer opened");
}

// Its design is that of a viewer loaded alike.
ui::Form& OpenViewerWithMessage(WindowLayout&, const DesignNote& design) {
  {
    frmDisp& probe = ui::NewForm<frmDisp>();
    design(probe);
    probe.Unload();
  }
  UserDataDir = orvane::test::MakeTempDir("user") + "/";
  ProgramDataDir = orvane::test::MakeTempDir("program") + "/";
  return ShowViewer("Lunch on Friday");
}

TEST_P(EveryWindow, HoldsItsControlsAndTheirCaptions) { Check(); }

TEST_P(EveryWindowInTheChosenFont, HoldsItsControlsAndTheirCaptions) { Check(); }

TEST_P(EveryWindowInTheLargestFont, HoldsItsControlsAndTheirCaptions) { Check(); }

TEST_P(EveryWindow, KeepsItsSizeForALongCaption) { CheckLongCaptions(); }

TEST_P(EveryWindowInTheChosenFont, KeepsItsSizeForALongCaption) { CheckLongCaptions(); }

const auto kWindows = ::testing::Values(WindowCase{"Main", OpenMain}, WindowCase{"MainAtAStoredSize", OpenMainAtAStoredSize},
                      WindowCase{"SetupWizard", PerUse<frmSetup>},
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
INSTANTIATE_TEST_SUITE_P(Windows, EveryWindowInTheLargestFont, kWindows, CaseName);

// The faults of a shown window's controls.
std::vector<std::string> FaultList(const ui::Form& form) {
  std::vector<std::string> faults;
  CheckControls(form.ContainerWidget(), faults);
  return faults;
}

// The same for the controls the layout places: not those the Resize handler placed while
// `writes` lived.
std::vector<std::string> LayoutFaults(ui::Form& form, const ui::detail::GeometryWrites& writes) {
  std::vector<std::string> out;
  std::vector<QPointer<QWidget>> handled;
  for (const ui::detail::Placed& p : writes.Writes()) handled.push_back(p.widget);
  for (const std::string& f : FaultList(form)) {
    bool theHandlers = false;
    for (const QPointer<QWidget>& w : handled) {
      const ui::Control* c = w ? ui::Control::FromWidget(w) : nullptr;
      if (c && !c->Name.empty() && (f.rfind(c->Name + " ", 0) == 0 || f.rfind(c->Name + ":", 0) == 0))
        theHandlers = true;
    }
    if (!theHandlers) out.push_back(f);
  }
  return out;
}

// The same, one a line.
std::string Faults(const ui::Form& form) {
  std::string all;
  for (const std::string& f : FaultList(form)) all += "\n  " + f;
  return all;
}

void UseTheLargeFont(const std::string& size) {
  SaveRegSetting("FontName", "DejaVu Serif");
  SaveRegSetting("FontSize", size);
}

TEST_F(WindowLayout, ALongSubjectOpensTheViewerAtItsUsualSize) {
  UserDataDir = orvane::test::MakeTempDir("user") + "/";
  ProgramDataDir = orvane::test::MakeTempDir("program") + "/";
  frmDisp& usual = ShowViewer("Lunch on Friday");
  const int width = usual.Width(), height = usual.Height();
  usual.Unload();
  frmDisp& viewer = ShowViewer(std::string(250, 'W'));
  QApplication::processEvents();
  EXPECT_EQ(viewer.Width(), width);
  EXPECT_EQ(viewer.Height(), height);
}

TEST_F(WindowLayout, QuitStoresTheSizeTheMainWindowHadBeforeALongStatus) {
  frmMain& f = Main();
  f.Show();
  QApplication::processEvents();
  const int width = f.Width();
  SetStatus(std::string(300, 'W'));
  QApplication::processEvents();
  SetStatus("Done checking mail");
  QApplication::processEvents();
  f.mnuQuit_Click();
  EXPECT_EQ(Setting("PosW"), std::to_string(width));
}

struct FontCase {
  const char* name;
  const char* size;  // "" for the default font
};

class OptionsInAFont : public WindowLayout, public ::testing::WithParamInterface<FontCase> {};

TEST_P(OptionsInAFont, ShowingATabLeavesTheWindowsSize) {
  if (*GetParam().size) UseTheLargeFont(GetParam().size);
  frmOptions& f = ui::SingleInstance<frmOptions>();
  f.Show();
  QApplication::processEvents();
  const int width = f.Width(), height = f.Height();
  for (int tab : {2, 3, 1}) {
    f.tbsOptions.Tabs()(tab).SetSelected(true);
    QApplication::processEvents();
    EXPECT_EQ(f.Width(), width) << "tab " << tab;
    EXPECT_EQ(f.Height(), height) << "tab " << tab;
    EXPECT_EQ(Faults(f), "") << "tab " << tab;
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, OptionsInAFont,
                         ::testing::Values(FontCase{"Default", ""}, FontCase{"Chosen", "12"}),
                         [](const ::testing::TestParamInfo<FontCase>& info) { return std::string(info.param.name); });

struct FirstStateCase {
  const char* name;
  std::vector<std::string> args;
  const char* storedState;
};

class MainWindowFirstShown : public WindowLayout, public ::testing::WithParamInterface<FirstStateCase> {};

// In a large font the window needs room its design does not give; first shown minimised or
// maximised, it gets it once restored, as one first shown normal does.
TEST_P(MainWindowFirstShown, GetsItsRoomWhenRestored) {
  platform::tray::TrayAvailableForTesting tray(false);
  UseTheLargeFont("20");
  auto start = [](const std::vector<std::string>& args) -> frmMain& {
    SetCommandLine(args);
    frmMain& f = ui::SingleInstance<frmMain>();
    f.Timer1.SetEnabled(false);
    InitMainWindow();
    QApplication::processEvents();
    return f;
  };
  std::vector<std::string> normalFaults;
  int normalWidth = 0, normalHeight = 0;
  {
    ui::detail::GeometryWrites writes;
    frmMain& f = start({});
    ASSERT_EQ(f.WindowState(), ui::vbNormal);
    normalFaults = LayoutFaults(f, writes);
    normalWidth = f.Width();
    normalHeight = f.Height();
    ui::Form::DiscardAll();
    MainWindowInitialised = false;  // the next start is another program's
  }
  Store("WND", GetParam().storedState);
  ui::detail::GeometryWrites writes;
  frmMain& f = start(GetParam().args);
  ASSERT_TRUE(f.Visible());
  ASSERT_NE(f.WindowState(), ui::vbNormal);
  f.SetWindowState(ui::vbNormal);
  QApplication::processEvents();
  ASSERT_EQ(f.WindowState(), ui::vbNormal);
  // What the Resize handler places is its own.
  EXPECT_LE(LayoutFaults(f, writes).size(), normalFaults.size()) << Faults(f);
  EXPECT_EQ(f.Width(), normalWidth);
  EXPECT_EQ(f.Height(), normalHeight);
}

INSTANTIATE_TEST_SUITE_P(
    States, MainWindowFirstShown,
    ::testing::Values(FirstStateCase{"StoredMaximised", {}, "2"}, FirstStateCase{"MinimisedWithoutATray", {"-m"}, "0"}),
    [](const ::testing::TestParamInfo<FirstStateCase>& info) { return std::string(info.param.name); });

}  // namespace
