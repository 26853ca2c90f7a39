#include "viewer/frmDisp.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QFont>
#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "mainwindow/frmMain.h"
#include "platform/random/Random.h"
#include "platform/richtext/Rtf.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Units.h"
#include "viewer/PartFiles.h"

namespace ui = platform::ui;
namespace cc = platform::commctl;

namespace {

bool IsSet(const std::string& v) { return !v.empty() && v != "False"; }

// The viewer's pictures, drawn here: a coloured mark with a letter for each command, and an
// eye for the attachment symbol.
QIcon DrawPicture(const std::string& key) {
  if (key == "Eye") {
    QPixmap pm(156, 76);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(40, 40, 40), 3));
    p.setBrush(QColor(235, 240, 250));
    p.drawEllipse(QRectF(18, 12, 120, 52));
    p.setBrush(QColor(40, 90, 170));
    p.drawEllipse(QRectF(58, 18, 40, 40));
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(70, 30, 16, 16));
    return QIcon(pm);
  }
  struct Mark { const char* key; QColor colour; const char* text; };
  static const Mark marks[] = {
      {"Save", QColor(0, 120, 60), "S"},      {"Redo", QColor(30, 100, 200), "R"},
      {"For", QColor(0, 110, 140), "F"},      {"Print", QColor(90, 90, 90), "P"},
      {"Mag", QColor(120, 90, 30), "H"},      {"Add", QColor(0, 140, 0), "+"},
      {"bar", QColor(160, 0, 0), "!"},        {"Back", QColor(60, 60, 160), "<"},
      {"Forward", QColor(60, 60, 160), ">"},  {"Delete", QColor(190, 30, 30), "X"},
      {"BackW", QColor(110, 110, 110), "<"},  {"ForwardW", QColor(110, 110, 110), ">"},
      {"Home", QColor(110, 110, 110), "^"},
  };
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  QColor colour(128, 128, 128);
  const char* text = "";
  for (const Mark& m : marks)
    if (key == m.key) colour = m.colour, text = m.text;
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRoundedRect(1, 1, 14, 14, 3, 3);
  p.setPen(Qt::white);
  QFont f("DejaVu Sans");
  f.setPixelSize(10);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromLatin1(text));
  return QIcon(pm);
}

// Where the design puts the message text.
constexpr int kDesignTextTop = 1380;

// A size in twips rounded to a whole number, then halved with truncation.
int Half(double twips) { return int(std::lround(twips)) / 2; }

}  // namespace

frmDisp::frmDisp() {
  Name = "frmDisp";
  Move(2310, 2265, 8610, 6270);
  BuildPictures();
  BuildToolbar();
  PlaceControls();

  cboMIME.Click = [this] { cboMIME_Click(); };
  Toolbar1.ButtonClick = [this](cc::ToolbarButton& b) { Toolbar1_ButtonClick(b); };
  cmdExtract.Click = [this] { cmdExtract_Click(); };
  cmdView.Click = [this] { cmdView_Click(); };
  txtRecv.MouseUp = [this](int button, int shift, float x, float y) { txtRecv_MouseUp(button, shift, x, y); };
  Picture1.OLEStartDrag = [this](ui::DataObject& data, int& effects) { Picture1_OLEStartDrag(data, effects); };
}

frmDisp::~frmDisp() {
  // A window ended without its close steps (the program's end) leaves no part files either.
  RemovePartFiles();
}

void frmDisp::BuildPictures() {
  imlDisp.Name = "imlDisp";
  for (const char* key : {"Save", "Redo", "For", "Print", "Mag", "Add", "bar", "Back", "Forward", "Delete", "BackW",
                          "ForwardW", "Home", "Eye"})
    imlDisp.Add(0, key, DrawPicture(key));
}

void frmDisp::BuildToolbar() {
  Toolbar1.Name = "Toolbar1";
  Toolbar1.SetImageList(&imlDisp);
  Toolbar1.SetAlign(ui::vbAlignTop);
  Toolbar1.Move(0, 0, 8610, 390);
  struct B { const char* key; const char* tip; const char* image; };
  static const B buttons[] = {
      {"Save", "Save Email as File", "Save"},
      {"Redo", "Reply to Email", "Redo"},
      {"Forward", "Forward Email", "For"},
      {"Print", "Print Email", "Print"},
      {"Headers", "View Message Header", "Mag"},
      {"Add", "Add Sender to Address Book", "Add"},
      {"bar", "Delete further messages from sender", "bar"},
      {nullptr, nullptr, nullptr},
      {"Prev", "Previous Email", "Back"},
      {"Next", "Next Email", "Forward"},
      {nullptr, nullptr, nullptr},
      {"Delete", "Delete Current Email", "Delete"},
      {nullptr, nullptr, nullptr},
      {"GoBack", "Go Back", "BackW"},
      {"GoForward", "Go Forward", "ForwardW"},
      {nullptr, nullptr, nullptr},
      {"Go Home", "Go Home", "Home"},
  };
  for (const B& b : buttons) {
    if (!b.key) {
      Toolbar1.Buttons().Add(0, "", "", cc::tbrSeparator);
      continue;
    }
    Toolbar1.Buttons().Add(0, b.key, "", cc::tbrDefault, b.image).SetToolTipText(b.tip);
  }
}

void frmDisp::PlaceControls() {
  txtURL.Name = "txtURL";
  txtURL.SetVisible(false);
  cmdPriority.Name = "cmdPriority";
  cmdPriority.SetBorderStyle(ui::vbBSNoBorder);
  cmdPriority.Move(0, 455, 8610, 50);

  struct Header { ui::Label& label; const char* name; int left, top, width; };
  Header headers[] = {{lblFrom, "lblFrom", 120, 560, 4560},   {lblTo, "lblTo", 120, 800, 4560},
                      {lblSubject, "lblSubject", 120, 1040, 4560}, {lblTime, "lblTime", 4800, 560, 3600},
                      {lblDateReceived, "lblDateReceived", 4800, 800, 3600}};
  for (Header& h : headers) {
    h.label.Name = h.name;
    h.label.SetWordWrap(false);
    h.label.SetBackStyle(ui::vbTransparent);
    // A header line too long for the window ends with "..." and shows whole in its tool tip.
    h.label.SetEndEllipsis(true);
    h.label.Move(h.left, h.top, h.width, 240);
    // A header set on an open window gets its share of the width.
    h.label.Change = [this] {
      if (Visible()) LayOutControls();
    };
  }
  cboMIME.Name = "cboMIME";
  cboMIME.Move(4800, 1010, 2100, 315);
  cboMIME.SetVisible(false);
  cmdExtract.Name = "cmdExtract";
  cmdExtract.Move(6960, 1010, 1500, 315);
  cmdExtract.SetVisible(false);
  Image1.Name = "Image1";
  Image1.Move(0, 1350, 8610, 15);
  txtRecv.Name = "txtRecv";
  txtRecv.SetLocked(true);
  txtRecv.Move(0, 1380, 8505, 4070);
  Picture1.Name = "Picture1";
  Picture1.SetBorderStyle(ui::vbBSNoBorder);
  Picture1.Move(3135, 2700, 2340, 1140);
  Picture1.SetVisible(false);
  cmdView.Name = "cmdView";
  cmdView.Move(270, 750, 1800, 330);
  cmdView.SetVisible(false);
  StatusBar1.Name = "StatusBar1";
  StatusBar1.SetAlign(ui::vbAlignBottom);
  StatusBar1.Move(0, 5700, 8610, 300);
  StatusBar1.Panels().Add(0, "", "", cc::sbrText).SetAutoSize(cc::sbrSpring);
  Comm.Name = "Comm";
  for (auto [label, name] : {std::pair<ui::Label*, const char*>{&lblMsgNumb, "lblMsgNumb"}, {&lblFile, "lblFile"},
                             {&lblHead, "lblHead"}, {&lblReply, "lblReply"}}) {
    label->Name = name;
    label->SetVisible(false);
  }
  Timer1.Name = "Timer1";
  Timer1.SetInterval(1000);
  Timer1.SetEnabled(false);
}

// ---------------------------------------------------------------- window handlers

void frmDisp::Form_Load() {
  try {
    ApplyAppearance(*this);
  } catch (...) {
  }
  struct Pos { const char* name; void (frmDisp::*set)(int); };
  for (Pos p : {Pos{"DPosL", &frmDisp::SetLeft}, {"DPosT", &frmDisp::SetTop}, {"DPosH", &frmDisp::SetHeight},
                {"DPosW", &frmDisp::SetWidth}}) {
    std::string v = GetRegSetting(p.name);
    if (!IsSet(v)) continue;
    if (auto n = WholeNumberInRange(v, -2147483647 - 1, 2147483647)) (this->*p.set)(int(*n));
  }
}

void frmDisp::Form_Resize() {
  try {
    if (WindowState() == ui::vbMinimized) return;
    if (Width() < 3000) SetWidth(3000);
    if (Height() < 3000) SetHeight(3000);
    LayOutControls();
  } catch (...) {
  }
}

void frmDisp::LayOutControls() {
  int w = Width(), h = Height();
  // In a larger font the View button takes its caption's width (before the header places it).
  if (cmdView.Visible() && cmdView.Width() < cmdView.CaptionWidth()) cmdView.SetWidth(cmdView.CaptionWidth());
  PlaceHeaderLines();
  cmdPriority.SetWidth(w);
  // Below the tool bar as in the design, yet above the header lines: our tool bar is taller
  // than the one the design counts, and the line would reach into them.
  const int top = Toolbar1.Height() + 65;
  cmdPriority.SetTop(std::max(Toolbar1.Height(), std::min(top, lblFrom.Top() - cmdPriority.Height())));
  txtRecv.SetWidth(std::max(0, w - 105));
  // It ends above the status bar as in the design, also when a larger font moved it down or
  // made the bar taller.
  // Docked at the bottom of the client area (its own top may not follow yet a size set while the
  // window is hidden). In a larger font the header took room from the text: it takes the room
  // down to the bar again.
  int above = ScaleHeight() - StatusBar1.Height() - 70 - txtRecv.Top();
  int designed = h - 2200;
  if (txtRecv.Top() > kDesignTextTop) designed = above;
  txtRecv.SetHeight(std::max(0, above > 0 ? std::min(designed, above) : designed));
  Image1.SetWidth(w);
  if (!buttonsBesideText_) {
    // In a larger font the symbol's box holds the View button, which took its caption's width.
    if (cmdView.Visible()) {
      if (Picture1.Width() < cmdView.Width() + 240) Picture1.SetWidth(cmdView.Width() + 240);
      if (Picture1.Height() < cmdView.Height() + 240) Picture1.SetHeight(cmdView.Height() + 240);
      // The room the symbol does not fill reads as part of the text it stands in.
      if (Picture1.Width() > 2340 || Picture1.Height() > 1140) Picture1.SetBackColor(txtRecv.BackColor());
    }
    Picture1.SetLeft(Half(w) - Half(Picture1.Width()));
    Picture1.SetTop(txtRecv.Top() + Half(txtRecv.Height() + 800) - Half(Picture1.Height()));
  }
  cmdView.SetLeft(Half(Picture1.Width()) - Half(cmdView.Width()));
  cmdView.SetTop(Half(Picture1.Height()) - Half(cmdView.Height()));
}

// The header lines in two columns as designed, From, To and Subject on the left and the dates
// with the part list on the right, each line as high as its font needs. The columns share the
// window's width: the left one takes what its longest line needs from the design's column on,
// the right one what the dates and the part list need. A window too narrow for both has the
// lines one below the other. The text box starts below them.
namespace {
constexpr int kHeaderLeft = 120, kHeaderTop = 560, kHeaderGap = 120, kHeaderRight = 120;
constexpr int kRightColumn = 4800;  // where the design puts the dates
constexpr int kLineHeight = 240;    // a header line in the design's font

// The width (twips) a label needs for its whole caption on one line.
int CaptionWidth(const ui::Label& l) {
  const QWidget* w = l.Widget();
  QFontMetricsF fm(w->font());
  const QString text = ui::detail::Shown(QString::fromStdString(l.Caption()));
  return ui::TwipsFromPixelsX(int(std::ceil(fm.horizontalAdvance(text))) + 2);
}

// A header line's height: the design's, or the font's line and a little room below it, which
// the part list beside the next line may take.
int LineHeight(const ui::Label& l) {
  return std::max(kLineHeight, ui::TwipsFromPixelsY(l.Widget()->fontMetrics().height()) + 30);
}
}  // namespace

int frmDisp::LeftColumnNeed() const {
  return std::max({CaptionWidth(lblFrom), CaptionWidth(lblTo), CaptionWidth(lblSubject)});
}

int frmDisp::RightColumnNeed() const {
  int need = std::max(CaptionWidth(lblTime), CaptionWidth(lblDateReceived));
  if (cboMIME.Visible() || cmdExtract.Visible()) need = std::max(need, cboMIME.Width() + 60 + cmdExtract.Width());
  if (buttonsBesideText_) need = std::max(need, cboMIME.Width() + 60 + cmdExtract.Width() + 60 + Picture1.Width());
  return need;
}

void frmDisp::PlaceHeaderLines() {
  const int width = ScaleWidth() - kHeaderLeft - kHeaderRight;
  const int leftNeed = LeftColumnNeed(), rightNeed = RightColumnNeed();
  const int top = std::max(kHeaderTop, Toolbar1.Height() + cmdPriority.Height());
  ui::Label* const leftLines[] = {&lblFrom, &lblTo, &lblSubject};
  ui::Label* const rightLines[] = {&lblTime, &lblDateReceived};
  int y = top, bottom = top, listLeft = kHeaderLeft;
  if (leftNeed + kHeaderGap + rightNeed <= width) {
    const int left = std::max(leftNeed, std::min(kRightColumn - kHeaderGap - kHeaderLeft, width - kHeaderGap - rightNeed));
    listLeft = kHeaderLeft + left + kHeaderGap;
    for (ui::Label* l : leftLines) {
      l->Move(kHeaderLeft, y, left, LineHeight(*l));
      y += l->Height();
    }
    bottom = y;
    y = top;
    for (ui::Label* l : rightLines) {
      l->Move(listLeft, y, std::max(0, width + kHeaderLeft - listLeft), LineHeight(*l));
      y += l->Height();
    }
    // On the Subject's line, as designed 30 twips above it; in a larger font, whose lines have
    // no room to spare, below the dates.
    y = std::max(y, lblSubject.Top());
    if (LineHeight(lblDateReceived) > kLineHeight) y += 30;
  } else {
    // Too narrow for two columns: the lines one below the other across the window, the part
    // list on a line of its own; a line too long even so is cut.
    for (ui::Label* l : leftLines) {
      l->Move(kHeaderLeft, y, std::max(0, width), LineHeight(*l));
      y += l->Height();
    }
    for (ui::Label* l : rightLines) {
      l->Move(kHeaderLeft, y, std::max(0, width), LineHeight(*l));
      y += l->Height();
    }
    bottom = y;
    y += 30;
  }
  const int listTop = y - 30;
  cboMIME.SetLeft(listLeft);
  cboMIME.SetTop(listTop);
  cmdExtract.SetLeft(listLeft + cboMIME.Width() + 60);
  cmdExtract.SetTop(listTop);
  bottom = std::max(bottom, y) + 70;
  if (buttonsBesideText_) Picture1.Move(cmdExtract.Left() + cmdExtract.Width() + 60, listTop, cmdView.Width(), cmdView.Height());
  for (ui::Control* c : {static_cast<ui::Control*>(&cboMIME), static_cast<ui::Control*>(&cmdExtract)})
    if (c->Visible()) bottom = std::max(bottom, c->Top() + c->Height() + 25);
  if (buttonsBesideText_) bottom = std::max(bottom, Picture1.Top() + Picture1.Height() + 25);
  Image1.SetTop(bottom);
  txtRecv.SetTop(bottom + Image1.Height() + 15);
}

// Room for the header lines whole, and the text box below them a few lines high. A line too
// long for the screen's width is cut whatever the window's width: the window does not grow
// for it.
void frmDisp::Form_Room(int& width, int& height) {
  const int frameW = Width() - ScaleWidth(), frameH = Height() - ScaleHeight();
  const int longest = WorkAreaWidth() - frameW - kHeaderLeft - kHeaderRight;
  int left = 0;
  for (const ui::Label* l : {&lblFrom, &lblTo, &lblSubject})
    if (int need = CaptionWidth(*l); need <= longest) left = std::max(left, need);
  width = kHeaderLeft + left + kHeaderGap + RightColumnNeed() + kHeaderRight + frameW;
  const int lines = 5 * ui::TwipsFromPixelsY(txtRecv.Widget()->fontMetrics().lineSpacing());
  height = txtRecv.Top() + lines + 70 + StatusBar1.Height() + frameH;
}

void frmDisp::Form_Activate() { MainWindowActive = false; }

void frmDisp::Form_Unload(int& cancel) {
  if (!ProgramDataDir.empty()) {
    SaveRegSetting("DPosL", std::to_string(Left()));
    SaveRegSetting("DPosT", std::to_string(Top()));
    SaveRegSetting("DPosW", std::to_string(Width()));
    SaveRegSetting("DPosH", std::to_string(Height()));
  }
  RemovePartFiles();
}

void frmDisp::RemovePartFiles() {
  if (partFolder_.empty()) return;
  RemovePartFolder(partFolder_);
  partFolder_.clear();
}

// ---------------------------------------------------------------- part files

std::string frmDisp::PartFilePrefix() {
  if (!lblFile.Caption().empty()) return lblFile.Caption();
  if (partFolder_.empty()) {
    auto folder = MakePartFolder();
    if (!folder) return "";
    partFolder_ = *folder;
  }
  // The number only tells this window's files apart from those a command of it writes later;
  // the folder is the window's own.
  unsigned r = 1000;
  try {
    r += platform::random::RandomBelow(9999);
  } catch (...) {
    // No random source: the number is only a label here.
  }
  std::string prefix = partFolder_ + "/~" + std::to_string(r) + "-";
  lblFile.SetCaption(prefix);
  return prefix;
}

std::string frmDisp::PartFilePath(int n) const {
  std::string prefix = lblFile.Caption();
  if (prefix.empty()) return "";
  return prefix + std::to_string(n) + ".tmp";
}

bool frmDisp::WritePart(int n, std::string_view text) {
  std::string path = PartFilePath(n);
  if (path.empty()) return false;
  return WritePartFile(path, text, true);
}

// ---------------------------------------------------------------- showing

void frmDisp::SetBrowserGroupVisible(bool visible) {
  for (int i = 13; i <= 17 && i <= Toolbar1.Buttons().Count(); ++i) Toolbar1.Buttons()(i).SetVisible(visible);
}

bool frmDisp::BrowserGroupVisible() {
  for (int i = 13; i <= 17 && i <= Toolbar1.Buttons().Count(); ++i)
    if (Toolbar1.Buttons()(i).Visible()) return true;
  return false;
}

void frmDisp::ShowText(const std::string& text, ShownAs as) {
  shown_.valid = false;
  // Text that is not RTF shows unformatted by either property: large ones by parts.
  if (as == ShownAs::RichText && platform::richtext::LooksLikeRtf(text)) {
    partly_.Forget();
    PartlyShownText::StopBreakingAnywhere(txtRecv);
    txtRecv.SetTextRTF(text);
  } else {
    partly_.Show(txtRecv, text);
  }
  shown_ = {true, as, text.size(), std::hash<std::string_view>{}(text)};
}

std::string frmDisp::WholeShownText() const { return partly_.WholeText(txtRecv); }

bool frmDisp::IsShowing(const std::string& text, ShownAs as) const {
  return shown_.valid && shown_.as == as && shown_.size == text.size() &&
         shown_.hash == std::hash<std::string_view>{}(text);
}

void frmDisp::ShowAttachmentSymbol() {
  buttonsBesideText_ = false;
  QIcon eye = imlDisp.PictureFor("Eye");
  Picture1.SetAutoSize(false);
  Picture1.SetPicture(ui::Picture(eye.pixmap(156, 76)));
  Picture1.SetHeight(1140);
  Picture1.SetWidth(2340);
  Picture1.SetVisible(true);
  cmdView.SetVisible(true);
}

void frmDisp::ShowButtonsBesideText() {
  buttonsBesideText_ = true;
  cmdExtract.SetVisible(true);
  Picture1.SetAutoSize(false);
  Picture1.SetPicture(ui::Picture());
  Picture1.SetVisible(true);
  cmdView.SetVisible(true);
  LayOutControls();
}

void frmDisp::SetStatusLine(const std::string& text) {
  if (StatusBar1.Panels().Count() >= 1) StatusBar1.Panels()(1).SetText(text);
}

std::string frmDisp::StatusLine() {
  return StatusBar1.Panels().Count() >= 1 ? StatusBar1.Panels()(1).Text() : std::string();
}

void frmDisp::cboMIME_Click() {
  try {
    if (!cboMIME.Visible()) return;  // a single-part message's placeholder items
    Picture1.SetVisible(false);
    Picture1.SetDragMode(ui::vbManual);
    Picture1.SetOLEDragMode(ui::vbOLEDragManual);
    const bool wereBeside = buttonsBesideText_;
    buttonsBesideText_ = false;
    PartView view = ViewOfPart(ReadPartFile(PartFilePath(cboMIME.ListIndex() + 1)));
    if (view.kind == PartView::Base64) {
      cmdExtract.SetVisible(true);
      ShowText(view.text, view.as);
      ShowAttachmentSymbol();
      LayOutControls();
      SetBrowserGroupVisible(false);
      SetStatusLine(view.status);
      return;
    }
    cmdExtract.SetVisible(false);
    ShowText(view.text, view.as);
    // A text sent in base64 may be data to keep as it came: Extract and View stay offered.
    if (view.base64Text) ShowButtonsBesideText();
    else if (wereBeside) LayOutControls();
    SetStatusLine(view.status);
    if (view.kind == PartView::Html) return;
    SetBrowserGroupVisible(false);
    std::string subject = lblSubject.Caption();
    SetCaption(subject.size() > 9 ? subject.substr(9) : std::string());
  } catch (...) {
  }
}
