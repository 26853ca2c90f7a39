/*
 * Edits the signatures as rich text, one at a time. A signature's position in cboSig is its number
 * everywhere: the setting "Sig" + number holds its name, "NSig" holds the count, and its files are
 * found by the same number. Picking an entry loads its rich text into Text1; the formatting tools
 * change Text1 alone, and the text goes back to the files through the Save tool. Formatting passes
 * both ways between Text1 and the font and size boxes, and showingSelection_ keeps the two
 * directions apart.
 */
#include "composer/frmSignature.h"

#include <initializer_list>

#include <QPrinter>

#include "composer/ComposeShared.h"
#include "composer/SignatureFiles.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "core/TextRoutines.h"
#include "platform/clock/Clock.h"
#include "platform/dialogs/Boxes.h"
#include "platform/print/Printer.h"
#include "platform/sound/Sound.h"

namespace ui = platform::ui;
namespace cc = platform::commctl;
namespace dlg = platform::dialogs;
namespace rt = platform::richtext;
using platform::dialogs::MsgBox;
using platform::dialogs::vbOKOnly;

namespace {
constexpr long kGreen = 0x008000;
constexpr long kWhite = 16777215;

// A setting counts as missing when it is empty or holds the text "False", so a signature named
// "False" in Sig0 would be replaced by the default.
bool IsSet(const std::string& value) { return !value.empty() && value != "False"; }
}  // namespace

frmSignature::frmSignature() {
  Name = "frmSignature";
  SetCaption("Signature");
  SetBorderStyle(ui::vbFixedSingle);
  SetMaxButton(false);
  SetBackColor(kGreen);
  SetWidth(7200);
  SetHeight(5400);
  BuildToolbar();
  PlaceControls();
  // Wired after PlaceControls, so the starting size "8.5" set there reaches no handler and formats
  // nothing.
  tlbSig.ButtonClick = [this](cc::ToolbarButton& b) { tlbSig_ButtonClick(b); };
  cboSig.Click = [this] { cboSig_Click(); };
  cmdAdd.Click = [this] { cmdAdd_Click(); };
  cmdRemove.Click = [this] { cmdRemove_Click(); };
  cmdRename.Click = [this] { cmdRename_Click(); };
  cboFonts.Click = [this] { cboFonts_Click(); };
  cboFonts.Change = [this] { cboFonts_Click(); };
  Text2.Change = [this] { Text2_Change(); };
  Text1.SelChange = [this] { Text1_SelChange(); };
}

frmSignature::~frmSignature() = default;

void frmSignature::BuildToolbar() {
  imlSig.Name = "imlSig";
  static const char* pictures[] = {"Save", "Open", "Print", "Bold", "Italic", "Underline", "Left", "Center", "Right", "Colour"};
  for (const char* key : pictures) imlSig.Add(0, key, DrawToolPicture(key));
  tlbSig.Name = "tlbSig";
  tlbSig.SetImageList(&imlSig);
  tlbSig.SetAlign(ui::vbAlignTop);
  // The first text of each entry is the key that tlbSig_ButtonClick compares, so a key renamed
  // here must be renamed there too.
  AddTools(tlbSig, {{"Save", "Save as File", cc::tbrDefault},
                    {"Open", "Open File", cc::tbrDefault},
                    {"Print", "Print Signature", cc::tbrDefault},
                    {"", "", cc::tbrSeparator}});
  AddTools(tlbSig, FormattingTools());
}

void frmSignature::PlaceControls() {
  cboSig.Name = "cboSig";
  cboSig.Move(120, 480, 3000, 315);
  cboSig.SetToolTipText("Select a Signature");
  cmdAdd.Name = "cmdAdd";
  cmdAdd.Move(3240, 480, 1200, 315);
  cmdRemove.Name = "cmdRemove";
  cmdRemove.Move(4500, 480, 1200, 315);
  cmdRename.Name = "cmdRename";
  cmdRename.Move(5760, 480, 1200, 315);
  for (ui::Label* l : {&lblName, &lblSize}) {
    l->SetForeColor(kWhite);
    l->SetBackStyle(ui::vbTransparent);
  }
  lblName.Name = "lblName";
  lblName.Move(120, 930, 1000, 255);
  cboFonts.Name = "cboFonts";
  cboFonts.SetSorted(true);
  cboFonts.Move(1140, 900, 3000, 315);
  lblSize.Name = "lblSize";
  lblSize.Move(4320, 930, 1000, 255);
  Text2.Name = "Text2";
  Text2.Move(5340, 900, 600, 315);
  Text2.SetText("8.5");
  Text1.Name = "Text1";
  Text1.Move(120, 1320, 6840, 3540);
  Comm.Name = "Comm";
}

// ------------------------------------------------------------------------------ load and list

void frmSignature::Form_Load() {
  try {
    ApplyAppearance(*this);
    cboFonts.Clear();
    for (const std::string& font : FontList()) cboFonts.AddItem(font);
    if (cboFonts.ListCount() > 0) cboFonts.SetListIndex(0);
    FillSignatureList();
  } catch (...) {
    // The remaining steps are skipped.
  }
}

void frmSignature::FillSignatureList() {
  cboSig.Clear();
  // Without a name for signature 0 or a count, the list starts again as the single entry
  // "Standard"; names stored under higher numbers are then not listed.
  if (!IsSet(GetRegSetting("Sig0")) || !IsSet(GetRegSetting("NSig"))) {
    SaveRegSetting("Sig0", "Standard");
    SaveRegSetting("NSig", "1");
  }
  // A count that is no number or lies outside 0 to 10000 gives an empty list with nothing
  // selected, which is why the handlers test for a negative index. "3" lists Sig0, Sig1 and Sig2.
  const std::int64_t count = WholeNumberInRange(GetRegSetting("NSig"), 0, 10000).value_or(0);
  for (std::int64_t i = 0; i < count; ++i) cboSig.AddItem(GetRegSetting("Sig" + std::to_string(i)));
  if (cboSig.ListCount() > 0) cboSig.SetListIndex(0);
}

void frmSignature::cboSig_Click() {
  const int i = cboSig.ListIndex();
  if (i < 0) return;
  SettleSignatureFiles(i);
  std::optional<std::string> rtf = ReadStoredTextField(RichSignaturePath(i));
  // With no rich text to read, the box is emptied; otherwise the previous signature's text would
  // stay and Save would store it under this number.
  if (rtf)
    Text1.SetTextRTF(*rtf);
  else
    Text1.SetText("");
}

void frmSignature::cmdAdd_Click() {
  std::string name = dlg::InputBox("Name for new signature?");
  if (name.empty()) return;
  // The old count is the new number: with three signatures the name goes to Sig3 and NSig becomes
  // 4. The name is stored before the count, so the count never covers a number whose name is still
  // unwritten. cboSig must stay unsorted for the new entry to land at n.
  const int n = cboSig.ListCount();
  SaveRegSetting("Sig" + std::to_string(n), name);
  cboSig.AddItem(name);
  SaveRegSetting("NSig", std::to_string(cboSig.ListCount()));
  cboSig.SetListIndex(n);
}

void frmSignature::cmdRename_Click() {
  const int i = cboSig.ListIndex();
  if (i < 0) {
    platform::sound::Beep();
    return;
  }
  std::string name = dlg::InputBox("Rename it to?");
  if (name.empty()) return;
  SaveRegSetting("Sig" + std::to_string(i), name);
  // Only the name changed, as the files go by number. Refilling selects entry 0, so the renamed
  // entry is selected again afterwards.
  FillSignatureList();
  if (i < cboSig.ListCount()) cboSig.SetListIndex(i);
}

void frmSignature::cmdRemove_Click() {
  const int i = cboSig.ListIndex();
  // Signature 0 cannot be removed, and the same test catches an empty selection (-1).
  if (i <= 0) {
    platform::sound::Beep();
    return;
  }
  if (MsgBox("Are you sure you want to permanently remove this signature?", dlg::vbYesNo) != dlg::vbYes) return;
  // Takes the count from before the removal. On an error the list and NSig are left as they were,
  // so both still agree.
  const std::string error = RemoveSignature(i, cboSig.ListCount());
  if (!error.empty()) {
    MsgBox(error, vbOKOnly);
    return;
  }
  cboSig.RemoveItem(i);
  SaveRegSetting("NSig", std::to_string(cboSig.ListCount()));
  // Entry 0 is never removed, so there is a last entry to select: removing 1 of 4 stores NSig 3
  // and selects index 2.
  cboSig.SetListIndex(cboSig.ListCount() - 1);
}

// ------------------------------------------------------------------------------ formatting

void frmSignature::cboFonts_Click() {
  // Text1_SelChange is filling the box from the selection; writing the value back would reformat
  // text the user only moved through.
  if (showingSelection_) return;
  const std::string font = cboFonts.Text();
  if (!font.empty()) Text1.SetSelFontName(font);
}

void frmSignature::Text2_Change() {
  if (showingSelection_) return;
  if (auto size = ParseFontSize(Text2.Text())) Text1.SetSelFontSize(*size);
}

void frmSignature::Text1_SelChange() {
  showingSelection_ = true;
  try {
    ShowSelectionFormat(Text1, tlbSig, Text2, cboFonts);
  } catch (...) {
  }
  // Reached after an exception too, since the catch above swallows it; a flag left set would make
  // the font and size boxes dead.
  showingSelection_ = false;
}

void frmSignature::tlbSig_ButtonClick(cc::ToolbarButton& button) {
  try {
    const std::string& key = button.Key();
    // The button's value is taken as the wanted state: pressed turns the style on, released turns
    // it off.
    const bool down = button.Value() == cc::tbrPressed;
    if (key == "Save") SaveSignature();
    else if (key == "Open") OpenFile();
    else if (key == "Print") PrintSignature();
    else if (key == "Bold") Text1.SetSelBold(down);
    else if (key == "Italic") Text1.SetSelItalic(down);
    else if (key == "Underline") Text1.SetSelUnderline(down);
    else if (key == "Left") Text1.SetSelAlignment(rt::Alignment::Left);
    else if (key == "Center") Text1.SetSelAlignment(rt::Alignment::Center);
    else if (key == "Right") Text1.SetSelAlignment(rt::Alignment::Right);
    else if (key == "Colour") ChangeColour();
  } catch (...) {
    // A failing tool leaves the window as it is.
  }
}

// ------------------------------------------------------------------------------ tools

void frmSignature::SaveSignature() {
  const int i = cboSig.ListIndex();
  if (i < 0) return;
  if (!SaveSignatureFiles(i, Text1.Text(), Text1.TextRTF()))
    MsgBox("The signature could not be saved in " + UserDataDir + "; the files saved before are kept.", vbOKOnly);
}

void frmSignature::OpenFile() {
  // Without a file the editor keeps its text. An opened file replaces only what is shown until
  // Save stores it.
  std::optional<std::string> bytes = AskAndReadFileToOpen(Comm);
  if (!bytes) return;
  // Through our own reader: objects, pictures and includes are refused; other text is plain.
  Text1.SetTextRTF(*bytes);
}

void frmSignature::ChangeColour() {
  // A selection that reports no single colour starts the dialog at 0, black.
  Comm.Color = Text1.SelColor().value_or(0);
  Comm.Flags = dlg::cdlCCRGBInit;
  // Cancel leaves the colour as it was.
  if (Comm.ShowColor()) Text1.SetSelColor(Comm.Color);
}

void frmSignature::PrintSignature() {
  Comm.Flags = dlg::cdlPDReturnDC | (Text1.SelLength() > 0 ? dlg::cdlPDSelection : dlg::cdlPDNoSelection);
  if (!Comm.ShowPrinter()) return;
  // The header is inserted into this copy, so it never becomes part of the signature being edited.
  PrintBox.SetTextRTF(Text1.TextRTF());
  const int i = cboSig.ListIndex();
  InsertPrintHeader(PrintBox, "Printed from Orvane Mail  at " +
                                  platform::clock::FormatGeneralDate(platform::clock::Now()) + "\r\nSignature: " +
                                  (i >= 0 ? cboSig.List(i) : std::string()) + "\r\n\r\n");
  platform::print::PrintTarget target = Comm.PrintTarget();
  std::string error;
  auto printer = platform::print::MakePrinter(target, &error);
  if (!printer || !PrintBox.PrintSelection(*printer, target.Copies))
    MsgBox("The signature could not be printed." + (error.empty() ? std::string() : " " + error), vbOKOnly);
}
