#include "accessories/frmStickies.h"

#include <cmath>

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPrinter>
#include <QToolBar>

#include "accessories/OptionSettings.h"
#include "accessories/StickyFile.h"
#include "composer/ComposeShared.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "mainwindow/frmMain.h"
#include "platform/clock/Clock.h"
#include "platform/dialogs/Boxes.h"
#include "platform/files/Files.h"
#include "platform/print/Printer.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Screen.h"

namespace ui = platform::ui;
namespace cc = platform::commctl;
namespace rt = platform::richtext;
using platform::dialogs::MsgBox;

namespace {

template <class F>
void Step(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

constexpr const char* kStickyFilter = "Sticky Files (*.stk)|*.stk|All Files (*.*)|*.*";

// The toolbar's and the close box's pictures.
QIcon DrawStickyPicture(const std::string& key) {
  // The formatting tools look as they do in the compose window.
  for (const char* shared : {"Bold", "Italic", "Underline", "Left", "Center", "Right", "Colour"})
    if (key == shared) return DrawToolPicture(key);
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  auto letters = [&](const char* text, bool bold, bool italic, bool underline, QColor colour = Qt::black) {
    QFont f("DejaVu Sans");
    f.setPixelSize(11);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    p.setFont(f);
    p.setPen(colour);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromLatin1(text));
  };
  if (key == "Save") letters("S", true, false, false, QColor(0, 120, 60));
  else if (key == "Open") letters("O", true, false, false, QColor(160, 110, 0));
  else if (key == "Print") letters("P", true, false, false, QColor(80, 80, 80));
  else if (key == "Close") {
    p.setPen(QPen(QColor(60, 60, 60), 1.6));
    p.drawLine(3, 3, 13, 13);
    p.drawLine(13, 3, 3, 13);
  } else if (key == "Grip") {
    p.setPen(QPen(QColor(90, 90, 60), 1.2));
    for (int i = 0; i < 3; ++i) p.drawLine(15, 5 + i * 4, 5 + i * 4, 15);
  }
  return QIcon(pm);
}

}  // namespace

frmStickies::frmStickies() {
  Name = "frmStickies";
  SetBorderStyle(ui::vbBSNone);
  SetControlBox(false);
  SetShowInTaskbar(false);
  SetMinButton(false);
  SetMaxButton(false);
  SetBackColor(kYellow);
  Move(0, 0, 4230, 2955);

  lblTrap.Name = "lblTrap";
  lblTrap.SetBackStyle(ui::vbTransparent);
  shpBorder.Name = "shpBorder";
  shpTop.Name = "shpTop";
  lblTitle.Name = "lblTitle";
  lblTitle.SetBackStyle(ui::vbTransparent);
  lblTitle.Move(45, 15, 4335, 255);
  lblTitle.SetFontName("Arial");
  lblTitle.SetFontSize(8.25);
  lblTitle.SetFontBold(true);
  txtTitle.Name = "txtTitle";
  txtTitle.Move(10, 10, 3975, 225);
  txtTitle.SetFontName("Small Fonts");
  txtTitle.SetFontSize(6);
  txtTitle.SetVisible(false);
  Image1.Name = "Image1";
  Image1.SetBorderStyle(ui::vbBSSingle);
  Image1.SetStretch(true);
  Image1.SetPicture(ui::Picture(DrawStickyPicture("Close").pixmap(16, 16)));
  Image1.Move(4055, 60, 135, 135);
  Image1.SetToolTipText("Click to Close, Right Click to Toggle Always on Top Mode");
  txtStick.Name = "txtStick";
  txtStick.Move(20, 260, 4190, 2675);
  txtStick.SetFontName("Arial");
  txtStick.SetFontSize(9.75);
  txtStick.SetBackColor(kYellow);
  pctNW.Name = "pctNW";
  pctNW.SetBorderStyle(ui::vbBSNoBorder);
  pctNW.SetBackColor(kYellow);
  pctNW.SetPicture(ui::Picture(DrawStickyPicture("Grip").pixmap(16, 16)));
  pctNW.SetMousePointer(ui::vbSizeNWSE);
  BuildToolbar();

  lblTitle.MouseDown = [this](int b, int s, float x, float y) { lblTitle_MouseDown(b, s, x, y); };
  lblTitle.MouseMove = [this](int b, int s, float x, float y) { lblTitle_MouseMove(b, s, x, y); };
  lblTitle.MouseUp = [this](int b, int s, float x, float y) { lblTitle_MouseUp(b, s, x, y); };
  lblTitle.DblClick = [this] { BeginTitleEdit(); };
  txtTitle.KeyPress = [this](int& key) {
    if (key == ui::vbKeyReturn) {
      key = 0;
      EndTitleEdit();
    }
  };
  txtTitle.LostFocus = [this] {
    if (txtTitle.Visible()) EndTitleEdit();
  };
  Image1.MouseUp = [this](int b, int s, float x, float y) { Image1_MouseUp(b, s, x, y); };
  Image1.MouseMove = [this](int, int, float, float) { SetToolbarShown(false); };
  pctNW.MouseDown = [this](int b, int s, float x, float y) { pctNW_MouseDown(b, s, x, y); };
  pctNW.MouseMove = [this](int b, int s, float x, float y) { pctNW_MouseMove(b, s, x, y); };
  pctNW.MouseUp = [this](int b, int s, float x, float y) { pctNW_MouseUp(b, s, x, y); };
  lblTrap.MouseMove = [this](int, int, float, float) { SetToolbarShown(true); };
  txtStick.MouseMove = [this](int, int, float, float) { SetToolbarShown(false); };
  txtStick.SelChange = [this] { txtStick_SelChange(); };
  tlbFormat.ButtonClick = [this](cc::ToolbarButton& b) { tlbFormat_ButtonClick(b); };
}

void frmStickies::BuildToolbar() {
  imlStick.Name = "imlStick";
  for (const char* key : {"Save", "Open", "Print", "Bold", "Italic", "Underline", "Left", "Center", "Right", "Colour"})
    imlStick.Add(0, key, DrawStickyPicture(key));
  tlbFormat.Name = "tlbFormat";
  tlbFormat.SetImageList(&imlStick);
  struct B { const char* key; const char* tip; int style; const char* image; };
  static const B buttons[] = {
      {"Save", "Save Sticky as File", cc::tbrDefault, "Save"},
      {"Open", "Open Sticky from File", cc::tbrDefault, "Open"},
      {"Print", "Print Sticky", cc::tbrDefault, "Print"},
      {"", "", cc::tbrSeparator, ""},
      {"Bold", "Bold Selected Text", cc::tbrCheck, "Bold"},
      {"Italic", "Italicize Selected Text", cc::tbrCheck, "Italic"},
      {"Underline", "Underline Selected Text", cc::tbrCheck, "Underline"},
      {"", "", cc::tbrSeparator, ""},
      {"Left", "Left Justify Selected Text", cc::tbrButtonGroup, "Left"},
      {"Center", "Center Selected Text", cc::tbrButtonGroup, "Center"},
      {"Right", "Right Justify Selected Text", cc::tbrButtonGroup, "Right"},
      {"", "", cc::tbrSeparator, ""},
      {"Colour", "Change Colour of Selected Text", cc::tbrDefault, "Colour"},
      {"BColour", "Change Background Colour", cc::tbrDefault, "Colour"},
  };
  for (const B& b : buttons) {
    auto& button = tlbFormat.Buttons().Add(0, b.key, "", b.style, b.image);
    button.SetToolTipText(b.tip);
  }
  tlbFormat.SetAlign(ui::vbAlignBottom);
  tlbFormat.SetHeight(360);
  // Small buttons, so all eleven fit beside the grip on a note of the first size.
  if (QToolBar* bar = tlbFormat.ToolBarWidget()) {
    bar->setIconSize(QSize(16, 16));
    bar->setStyleSheet("QToolBar { spacing: 0px; padding: 0px; } QToolButton { padding: 0px; margin: 0px; }");
  }
  tlbFormat.SetVisible(false);
  pctNW.SetVisible(false);
}

// ------------------------------------------------------------------------------ life

void frmStickies::Form_Load() {
  Step([&] {
    // "True" means the last note closed was not on top; anything else counts as "False".
    OnTop = GetRegSetting("SAOT") == "True";
    ToggleOnTop();
  });
  const char* names[] = {"SLeft", "STop", "SHeight", "SWidth"};
  for (const char* name : names) {
    Step([&] {
      std::string v = GetRegSetting(name);
      if (!OptionSettings::IsSet(v)) return;
      auto n = WholeNumberInRange(v, -100000000, 100000000);
      if (!n) return;
      std::string which = name;
      if (which == "SLeft") SetLeft(int(*n));
      else if (which == "STop") SetTop(int(*n));
      else if (which == "SHeight") SetHeight(int(*n));
      else SetWidth(int(*n));
    });
  }
  // A place left on a screen that is gone comes back onto the primary screen.
  Step([&] {
    if (!ui::Screen.MeetsAnyScreen(Left(), Top(), Width(), Height(), 300)) {
      SetLeft(std::clamp(Left(), 0, std::max(0, ui::Screen.Width() - Width())));
      SetTop(std::clamp(Top(), 0, std::max(0, ui::Screen.Height() - Height())));
    }
  });
  LayOutControls();
}

void frmStickies::Form_Activate() {
  MainWindowActive = false;
  LayOutControls();
}

void frmStickies::Form_Resize() { LayOutControls(); }

void frmStickies::Form_Unload(int& cancel) {
  Step([&] {
    SaveRegSetting("SLeft", std::to_string(Left()));
    SaveRegSetting("STop", std::to_string(Top()));
    SaveRegSetting("SHeight", std::to_string(Height()));
    SaveRegSetting("SWidth", std::to_string(Width()));
    SaveRegSetting("SAOT", OnTop ? "False" : "True");
  });
}

void frmStickies::LayOutControls() {
  const int w = Width(), h = Height();
  const int toolbarHeight = tlbFormat.Height() > 0 ? tlbFormat.Height() : 360;
  // The grip sits at the toolbar's right end.
  Step([&] { pctNW.Move(w - 240, h - toolbarHeight + (toolbarHeight - 240), 255, 255); });
  Step([&] { Image1.SetLeft(w - 175); });
  Step([&] { shpBorder.Move(0, 0, w, h); });
  Step([&] { shpTop.Move(0, 0, w, 255); });
  Step([&] { txtTitle.SetWidth(std::max(15, w - 255)); });
  Step([&] { txtStick.Move(20, 260, std::max(15, w - 40), std::max(15, h - 280)); });
  Step([&] { lblTrap.Move(0, h - 375, w, 375); });
  Step([&] {
    pctNW.ZOrder(0);
    Image1.ZOrder(0);
  });
}

void frmStickies::SetNoteColour(long colour) {
  txtStick.SetBackColor(colour);
  SetBackColor(colour);
  pctNW.SetBackColor(colour);
}

void frmStickies::ToggleOnTop() {
  OnTop = !OnTop;
  auto pixels = [](int twips) { return int(std::lround(double(twips) / 15.0)); };
  ui::SetWindowPos(*this, OnTop ? ui::HWND_TOPMOST : ui::HWND_NOTOPMOST, pixels(Left()), pixels(Top()),
                   pixels(Width()), pixels(Height()), ui::SWP_SHOWWINDOW | ui::SWP_NOACTIVATE);
}

void frmStickies::SetToolbarShown(bool shown) {
  if (tlbFormat.Visible() == shown) return;
  tlbFormat.SetVisible(shown);
  pctNW.SetVisible(shown);
  if (shown) LayOutControls();
}

// ------------------------------------------------------------------------------ title

void frmStickies::lblTitle_MouseDown(int button, int shift, float x, float y) {
  Dragging = true;
  DragX = x;
  DragY = y;
}

void frmStickies::lblTitle_MouseMove(int button, int shift, float x, float y) {
  SetToolbarShown(false);
  if (!Dragging) return;
  SetLeft(int(std::lround(Left() + x - DragX)));
  SetTop(int(std::lround(Top() + y - DragY)));
}

void frmStickies::lblTitle_MouseUp(int button, int shift, float x, float y) { Dragging = false; }

void frmStickies::BeginTitleEdit() {
  txtTitle.SetText(lblTitle.Caption());
  txtTitle.SetVisible(true);
  txtTitle.ZOrder(0);
  txtTitle.SetFocus();
}

void frmStickies::EndTitleEdit() {
  lblTitle.SetCaption(txtTitle.Text());
  txtTitle.SetVisible(false);
}

// ------------------------------------------------------------------------------ close box, grip

void frmStickies::Image1_MouseUp(int button, int shift, float x, float y) {
  if (button == ui::vbLeftButton) ui::Unload(*this);
  else if (button == ui::vbRightButton) ToggleOnTop();
}

void frmStickies::pctNW_MouseDown(int button, int shift, float x, float y) { Resizing = true; }

void frmStickies::pctNW_MouseMove(int button, int shift, float x, float y) {
  if (button != ui::vbLeftButton || !Resizing) return;
  int w = Width() + int(std::lround(x)), h = Height() + int(std::lround(y));
  if (w < kMinimumSize || h < kMinimumSize) return;
  SetWidth(w);
  SetHeight(h);
  LayOutControls();
}

void frmStickies::pctNW_MouseUp(int button, int shift, float x, float y) { Resizing = false; }

// ------------------------------------------------------------------------------ format toolbar

void frmStickies::txtStick_SelChange() {
  auto& b = tlbFormat.Buttons();
  Step([&] { b("Underline").SetValue(txtStick.SelUnderline().value_or(false) ? cc::tbrPressed : cc::tbrUnpressed); });
  Step([&] { b("Bold").SetValue(txtStick.SelBold().value_or(false) ? cc::tbrPressed : cc::tbrUnpressed); });
  Step([&] { b("Italic").SetValue(txtStick.SelItalic().value_or(false) ? cc::tbrPressed : cc::tbrUnpressed); });
  Step([&] {
    auto a = txtStick.SelAlignment();
    if (!a) return;
    if (*a == rt::Alignment::Left) b("Left").SetValue(cc::tbrPressed);
    else if (*a == rt::Alignment::Right) b("Right").SetValue(cc::tbrPressed);
    else if (*a == rt::Alignment::Center) b("Center").SetValue(cc::tbrPressed);
  });
}

void frmStickies::tlbFormat_ButtonClick(cc::ToolbarButton& button) {
  const std::string& key = button.Key();
  if (key == "Save") SaveNote();
  else if (key == "Open") OpenNote();
  else if (key == "Print") PrintNote();
  else if (key == "Bold") txtStick.SetSelBold(button.Value() == cc::tbrPressed);
  else if (key == "Italic") txtStick.SetSelItalic(button.Value() == cc::tbrPressed);
  else if (key == "Underline") txtStick.SetSelUnderline(button.Value() == cc::tbrPressed);
  else if (key == "Left") txtStick.SetSelAlignment(rt::Alignment::Left);
  else if (key == "Center") txtStick.SetSelAlignment(rt::Alignment::Center);
  else if (key == "Right") txtStick.SetSelAlignment(rt::Alignment::Right);
  else if (key == "Colour") {
    Comm.DialogTitle = "Select a Colour";
    if (auto c = txtStick.SelColor()) Comm.Color = *c;
    if (Comm.ShowColor()) txtStick.SetSelColor(Comm.Color);
  } else if (key == "BColour") {
    Comm.DialogTitle = "Select a Colour";
    Comm.Color = NoteColour();
    if (Comm.ShowColor()) SetNoteColour(Comm.Color);
  }
}

// ------------------------------------------------------------------------------ files

bool frmStickies::SaveToFile(const std::string& path) {
  std::string bytes = StickyFile::Compose(lblTitle.Caption(), txtStick.Text(), NoteColour());
  // Written beside the file and renamed into place: a failed save leaves the old file whole.
  if (platform::files::ReplaceFileAtomically(path, bytes, 0644)) return true;
  MsgBox("The sticky could not be saved to " + path + ".", platform::dialogs::vbOKOnly | platform::dialogs::vbCritical);
  return false;
}

bool frmStickies::OpenFromFile(const std::string& path) {
  auto bytes = platform::files::ReadWholeFile(path);
  auto contents = bytes ? StickyFile::Parse(*bytes) : std::nullopt;
  if (!contents) {
    MsgBox("Invalid sticky file", platform::dialogs::vbOKOnly | platform::dialogs::vbCritical);
    return false;
  }
  lblTitle.SetCaption(contents->Title);
  txtStick.SetText("");
  if (contents->Body.compare(0, 5, "{\\rtf") == 0) txtStick.SetTextRTF(contents->Body);
  else txtStick.SetText(contents->Body);
  if (contents->BackColour) SetNoteColour(*contents->BackColour);
  return true;
}

void frmStickies::SaveNote() {
  Comm.DialogTitle = "Save Sticky As";
  Comm.Filter = kStickyFilter;
  Comm.FilterIndex = 1;
  Comm.FileName = "";
  Comm.Flags = platform::dialogs::cdlOFNHideReadOnly;
  if (!Comm.ShowSave() || Comm.FileName.empty()) return;
  SaveToFile(Comm.FileName);
}

void frmStickies::OpenNote() {
  Comm.DialogTitle = "Select Sticky File";
  Comm.Filter = kStickyFilter;
  Comm.FilterIndex = 1;
  Comm.FileName = "";
  Comm.Flags = platform::dialogs::cdlOFNHideReadOnly;
  if (!Comm.ShowOpen() || Comm.FileName.empty()) return;
  OpenFromFile(Comm.FileName);
}

std::string frmStickies::PrintHeader(const std::string& title, const std::string& when) {
  return "Printed from Orvane Mail  at " + when + "\r\nTitle: " + title + "\r\n\r\n";
}

void frmStickies::PrintNote() {
  Comm.Flags = platform::dialogs::cdlPDNoSelection;
  if (!Comm.ShowPrinter()) return;
  PrintBox.SetTextRTF(txtStick.TextRTF());
  const std::string header =
      PrintHeader(lblTitle.Caption(), platform::clock::FormatGeneralDate(platform::clock::Now()));
  PrintBox.SetSelStart(0);
  PrintBox.SetSelLength(0);
  PrintBox.SetSelText(header);
  const long headerEnd = PrintBox.SelStart();
  PrintBox.SetSelStart(0);
  PrintBox.SetSelLength(headerEnd);
  PrintBox.SetSelFontSize(12);
  PrintBox.SetSelBold(true);
  PrintBox.SetSelStart(0);
  PrintBox.SetSelLength(long(PrintBox.Text().size()));
  platform::print::PrintTarget target = Comm.PrintTarget();
  std::string error;
  auto printer = platform::print::MakePrinter(target, &error);
  if (!printer || !PrintBox.PrintSelection(*printer, target.Copies))
    MsgBox("The sticky could not be printed." + (error.empty() ? std::string() : " " + error),
           platform::dialogs::vbOKOnly | platform::dialogs::vbCritical);
}

frmStickies& NewSticky() {
  frmStickies& note = ui::NewForm<frmStickies>();
  note.lblTitle.SetCaption("New Sticky");
  note.Show(ui::vbModeless);
  return note;
}
