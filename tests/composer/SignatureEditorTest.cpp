// The signature editor and the signature store: the settings and the two files per signature,
// the list commands with their edge cases, saving whole pairs, removing with the later
// signatures and the accounts' default signatures moving down, the tools, the printout.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include <QAbstractButton>

#include "ComposerFixture.h"
#include "composer/SignatureFiles.h"
#include "composer/frmSignature.h"
#include "platform/files/Files.h"
#include "platform/sound/Sound.h"

using orvane::test::ComposerTest;
using orvane::test::ReadFileBytes;
using orvane::test::WriteFileBytes;
namespace ui = platform::ui;
namespace dlg = platform::dialogs;
namespace files = platform::files;
using platform::dialogs::DialogAnswer;
using platform::dialogs::Prompter;

namespace {

class SignatureEditorTest : public ComposerTest {
 protected:
  void SetUp() override {
    ComposerTest::SetUp();
    previousBeeper = platform::sound::SetBeeper([this] { ++beeps; });
  }
  void TearDown() override {
    platform::sound::SetBeeper(previousBeeper);
    files::SetRenameHook({});
    files::SetSyncHook({});
    ComposerTest::TearDown();
  }
  static frmSignature& Editor() {
    frmSignature& f = ui::SingleInstance<frmSignature>();
    f.Show(ui::vbModeless);
    return f;
  }
  static void Press(ui::CommandButton& b) { static_cast<QAbstractButton*>(b.Widget())->click(); }
  static void Tool(frmSignature& f, const std::string& key) { f.tlbSig.Buttons()(key).Button()->click(); }
  // Signatures 0 to n - 1 named S0, S1, ..., each saved with the text "text k".
  static void Signatures(int n) {
    SaveRegSetting("NSig", std::to_string(n));
    for (int k = 0; k < n; ++k) {
      SaveRegSetting("Sig" + std::to_string(k), "S" + std::to_string(k));
      ASSERT_TRUE(SaveSignatureFiles(k, "text " + std::to_string(k), "{\\rtf1\\ansi text " + std::to_string(k) + "}"));
    }
  }
  static std::string PlainOf(long k) { return ReadStoredTextField(PlainSignaturePath(k)).value_or("<none>"); }

  int beeps = 0;
  platform::sound::Beeper previousBeeper;
};

TEST_F(SignatureEditorTest, AFirstRunWritesTheStandardSignatureAndShowsIt) {
  frmSignature& f = Editor();
  EXPECT_EQ(GetRegSetting("Sig0"), "Standard");
  EXPECT_EQ(GetRegSetting("NSig"), "1");
  ASSERT_EQ(f.cboSig.ListCount(), 1);
  EXPECT_EQ(f.cboSig.List(0), "Standard");
  EXPECT_EQ(f.cboSig.ListIndex(), 0);
  EXPECT_EQ(f.Text1.Text(), "");
  EXPECT_EQ(f.Caption(), "Signature");
  EXPECT_GT(f.cboFonts.ListCount(), 0);
  EXPECT_EQ(f.cboFonts.ListIndex(), 0);
  EXPECT_TRUE(f.cboFonts.Sorted());
}

TEST_F(SignatureEditorTest, SaveWritesBothFilesOfTheSelectedSignatureAndAQuoteSurvives) {
  SaveRegSetting("NSig", "4");
  for (int k = 0; k < 4; ++k) SaveRegSetting("Sig" + std::to_string(k), "S" + std::to_string(k));
  frmSignature& f = Editor();
  struct Case {
    int k;
    const char *plain, *rich;
  } cases[] = {{0, "mlsnff.sig", "mlsig.rtf"}, {3, "mlsnff3.sig", "mlsig3.rtf"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.k);
    f.cboSig.SetListIndex(c.k);
    f.Text1.SetText("Say \"hi\" \xe2\x80\x94 " + std::to_string(c.k));
    Tool(f, "Save");
    const std::string text = "Say \"hi\" \xe2\x80\x94 " + std::to_string(c.k);
    EXPECT_EQ(ReadFileBytes(UserDataDir + c.plain), "\"" + text + "\"\r\n");
    EXPECT_EQ(ReadFileBytes(UserDataDir + c.rich), "\"" + f.Text1.TextRTF() + "\"\r\n");
    EXPECT_FALSE(files::FileExists(UserDataDir + c.plain + ".new"));
    // Read back whole, quotation marks and all.
    f.cboSig.SetListIndex(c.k == 0 ? 3 : 0);
    f.cboSig.SetListIndex(c.k);
    EXPECT_EQ(f.Text1.Text(), text);
  }
  // A file written by the old rule (text without inner quotes) reads the same.
  WriteFileBytes(UserDataDir + "mlsnff2.sig", "\"plain old\"\r\n");
  EXPECT_EQ(PlainOf(2), "plain old");
}

TEST_F(SignatureEditorTest, AddRenameAndTheirEdgeCases) {
  Signatures(2);
  frmSignature& f = Editor();
  const int fonts = f.cboFonts.ListCount();
  EXPECT_EQ(f.Text1.Text(), "text 0");
  // Add: the new entry is selected and empty; nothing is written until Save.
  prompter.ExpectInputBox("Name for new signature?", "Private");
  Press(f.cmdAdd);
  EXPECT_EQ(GetRegSetting("Sig2"), "Private");
  EXPECT_EQ(GetRegSetting("NSig"), "3");
  EXPECT_EQ(f.cboSig.ListIndex(), 2);
  EXPECT_EQ(f.Text1.Text(), "");
  EXPECT_FALSE(files::FileExists(PlainSignaturePath(2)));
  EXPECT_FALSE(files::FileExists(RichSignaturePath(2)));
  // An empty answer adds nothing.
  prompter.ExpectInputBox("Name for new signature?", "");
  Press(f.cmdAdd);
  EXPECT_EQ(f.cboSig.ListCount(), 3);
  // Rename keeps the position and the files; the font list stays.
  f.cboSig.SetListIndex(1);
  prompter.ExpectInputBox("Rename it to?", "Work");
  Press(f.cmdRename);
  EXPECT_EQ(GetRegSetting("Sig1"), "Work");
  EXPECT_EQ(f.cboSig.ListIndex(), 1);
  EXPECT_EQ(f.cboSig.List(1), "Work");
  EXPECT_EQ(f.Text1.Text(), "text 1");
  EXPECT_EQ(PlainOf(1), "text 1");
  EXPECT_EQ(f.cboFonts.ListCount(), fonts);
  EXPECT_EQ(beeps, 0);
}

TEST_F(SignatureEditorTest, RemovingMovesTheLaterSignaturesAndTheDefaultSignaturesDown) {
  Signatures(5);
  for (const char* a : {"E0", "E1", "E2", "E3"}) SaveRegSetting(a, a);
  SaveRegSetting("DefSig0", "3");  // names old 3, now 2
  SaveRegSetting("DefSig1", "2");  // names the removed one: cleared
  SaveRegSetting("DefSig2", "1");  // before it: stays
  SaveRegSetting("DefSig3", "4");  // the last: now 3
  frmSignature& f = Editor();
  f.cboSig.SetListIndex(2);
  prompter.ExpectMsgBox("Are you sure you want to permanently remove this signature?", dlg::vbYes);
  Press(f.cmdRemove);
  EXPECT_EQ(GetRegSetting("NSig"), "4");
  bool found = true;
  GetRegSetting("Sig4", &found);
  EXPECT_FALSE(found);
  std::vector<std::string> names, texts;
  for (int k = 0; k < 4; ++k) {
    names.push_back(GetRegSetting("Sig" + std::to_string(k)));
    texts.push_back(PlainOf(k));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"S0", "S1", "S3", "S4"}));
  EXPECT_EQ(texts, (std::vector<std::string>{"text 0", "text 1", "text 3", "text 4"}));
  EXPECT_EQ(ReadStoredTextField(RichSignaturePath(3)), "{\\rtf1\\ansi text 4}");
  EXPECT_FALSE(files::FileExists(PlainSignaturePath(4)));
  EXPECT_FALSE(files::FileExists(RichSignaturePath(4)));
  EXPECT_EQ(files::ListFiles(UserDataDir + "*.removed").size(), 0u);
  EXPECT_EQ(GetRegSetting("DefSig0"), "2");
  EXPECT_EQ(GetRegSetting("DefSig1"), "False");
  EXPECT_EQ(GetRegSetting("DefSig2"), "1");
  EXPECT_EQ(GetRegSetting("DefSig3"), "3");
  // The last entry is selected and shown.
  EXPECT_EQ(f.cboSig.ListCount(), 4);
  EXPECT_EQ(f.cboSig.ListIndex(), 3);
  EXPECT_EQ(f.Text1.Text(), "text 4");
}

TEST_F(SignatureEditorTest, RemoveRefusesTheFirstSignatureAndNoChangesNothing) {
  Signatures(2);
  frmSignature& f = Editor();
  Press(f.cmdRemove);  // signature 0 selected: only a beep
  EXPECT_EQ(beeps, 1);
  f.cboSig.SetListIndex(-1);
  Press(f.cmdRename);  // nothing selected
  EXPECT_EQ(beeps, 2);
  f.cboSig.SetListIndex(1);
  prompter.ExpectMsgBox(dlg::vbNo);
  Press(f.cmdRemove);
  EXPECT_EQ(GetRegSetting("NSig"), "2");
  EXPECT_EQ(PlainOf(1), "text 1");
  EXPECT_TRUE(prompter.Prompts().size() == 1);
}

TEST_F(SignatureEditorTest, ARenameThatFailsDuringRemovePutsEverythingBack) {
  Signatures(4);
  SaveRegSetting("E0", "Outbox");
  SaveRegSetting("DefSig0", "3");
  // Moving signature 3's rich file down fails, after its plain file and all of 2 were moved.
  files::SetRenameHook([](const std::string& from, const std::string&) { return from != RichSignaturePath(3); });
  frmSignature& f = Editor();
  f.cboSig.SetListIndex(1);
  prompter.ExpectMsgBox(dlg::vbYes);
  prompter.ExpectMsgBox("The signature could not be removed: a signature file could not be renamed. Nothing was changed.",
                        dlg::vbOK);
  Press(f.cmdRemove);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(PlainOf(k), "text " + std::to_string(k)) << k;
    EXPECT_EQ(GetRegSetting("Sig" + std::to_string(k)), "S" + std::to_string(k));
  }
  EXPECT_EQ(ReadStoredTextField(RichSignaturePath(1)), "{\\rtf1\\ansi text 1}");
  EXPECT_EQ(GetRegSetting("NSig"), "4");
  EXPECT_EQ(GetRegSetting("DefSig0"), "3");
  EXPECT_EQ(f.cboSig.ListCount(), 4);
  EXPECT_EQ(files::ListFiles(UserDataDir + "*.removed").size(), 0u);
}

// The renames of a removal reach the disk before the settings that name the files: the data
// folder itself is synced between the last rename and the first settings write. Saving syncs it
// after its renames too.
TEST_F(SignatureEditorTest, RemoveAndSaveSyncTheDataFolderAfterTheirRenames) {
  Signatures(4);
  std::vector<std::string> events;
  files::SetRenameHook([&](const std::string&, const std::string& to) {
    events.push_back("rename " + to);
    return true;
  });
  files::SetSyncHook([&](const std::string& path) {
    events.push_back("sync " + path);
    return true;
  });
  const std::string folder = UserDataDir.substr(0, UserDataDir.size() - 1);
  EXPECT_EQ(RemoveSignature(1, 4), "");
  files::SetSyncHook(nullptr);
  auto lastRename = std::find_if(events.rbegin(), events.rend(), [](const std::string& e) { return e.rfind("rename ", 0) == 0; });
  ASSERT_NE(lastRename, events.rend());
  const std::string settings = "sync " + files::ConfigHome();
  auto firstSetting = std::find_if(lastRename.base(), events.end(), [&](const std::string& e) {
    return e.rfind(settings, 0) == 0;
  });
  ASSERT_NE(firstSetting, events.end());
  EXPECT_NE(std::find(lastRename.base(), firstSetting, "sync " + folder), firstSetting) << ::testing::PrintToString(events);
  EXPECT_EQ(PlainOf(1), "text 2");

  events.clear();
  files::SetSyncHook([&](const std::string& path) {
    events.push_back("sync " + path);
    return true;
  });
  ASSERT_TRUE(SaveSignatureFiles(2, "new", "{\\rtf1 new}"));
  files::SetSyncHook(nullptr);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "sync " + folder);
}

// When the data folder cannot be synced, the removal is taken back before any setting changes.
TEST_F(SignatureEditorTest, ARemovalWhoseRenamesCannotBeSyncedChangesNothing) {
  Signatures(3);
  const std::string folder = UserDataDir.substr(0, UserDataDir.size() - 1);
  files::SetSyncHook([folder](const std::string& path) { return path != folder; });
  frmSignature& f = Editor();
  f.cboSig.SetListIndex(1);
  prompter.ExpectMsgBox(dlg::vbYes);
  prompter.ExpectMsgBox(
      "The signature could not be removed: the signature files could not be written to the disk. Nothing was changed.",
      dlg::vbOK);
  Press(f.cmdRemove);
  files::SetSyncHook(nullptr);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(PlainOf(k), "text " + std::to_string(k)) << k;
    EXPECT_EQ(GetRegSetting("Sig" + std::to_string(k)), "S" + std::to_string(k));
  }
  EXPECT_EQ(GetRegSetting("NSig"), "3");
  EXPECT_EQ(f.cboSig.ListCount(), 3);
  EXPECT_EQ(files::ListFiles(UserDataDir + "*.removed").size(), 0u);
}

TEST_F(SignatureEditorTest, ASaveThatFailsKeepsTheOldPairAndSaysSo) {
  Signatures(2);
  frmSignature& f = Editor();
  f.cboSig.SetListIndex(1);
  // Something that is not a file stands where the new rich file goes.
  ASSERT_TRUE(files::CreateFolder(RichSignaturePath(1) + ".new"));
  f.Text1.SetText("new text");
  prompter.ExpectMsgBox(dlg::vbOK);
  Tool(f, "Save");
  EXPECT_EQ(prompter.Prompts().back().Text.rfind("The signature could not be saved", 0), 0u);
  EXPECT_EQ(PlainOf(1), "text 1");
  EXPECT_EQ(ReadStoredTextField(RichSignaturePath(1)), "{\\rtf1\\ansi text 1}");
  EXPECT_FALSE(files::FileExists(PlainSignaturePath(1) + ".new"));
}

TEST_F(SignatureEditorTest, ASaveCutOffLeavesTheOldPairOrTheNewOne) {
  Signatures(1);
  // Cut off before the first rename: both new files beside the old ones.
  WriteFileBytes(PlainSignaturePath(0) + ".new", StoredTextField("new plain"));
  WriteFileBytes(RichSignaturePath(0) + ".new", StoredTextField("{\\rtf1 new rich}"));
  SettleSignatureFiles(0);
  EXPECT_EQ(PlainOf(0), "text 0");
  EXPECT_EQ(ReadStoredTextField(RichSignaturePath(0)), "{\\rtf1\\ansi text 0}");
  // Cut off between the renames: the plain file is new, the rich one waits beside.
  WriteFileBytes(PlainSignaturePath(0), StoredTextField("new plain"));
  WriteFileBytes(RichSignaturePath(0) + ".new", StoredTextField("{\\rtf1 new rich}"));
  frmSignature& f = Editor();  // reading settles it
  EXPECT_EQ(ReadStoredTextField(RichSignaturePath(0)), "{\\rtf1 new rich}");
  EXPECT_EQ(f.Text1.Text(), "new rich");
  EXPECT_EQ(files::ListFiles(UserDataDir + "*.new").size(), 0u);
}

TEST_F(SignatureEditorTest, ColourCancelChangesNothingOpenReadsAFileIntoTheEditor) {
  frmSignature& f = Editor();
  f.Text1.SetText("Ann");
  f.Text1.SetSelStart(0);
  f.Text1.SetSelLength(3);
  f.Text1.SetSelColor(65280);
  prompter.ExpectDialogCancel(Prompter::DialogKind::Color);
  Tool(f, "Colour");
  EXPECT_EQ(f.Text1.SelColor(), 65280);
  DialogAnswer red;
  red.Color = 255;
  prompter.ExpectDialog(Prompter::DialogKind::Color, red);
  Tool(f, "Colour");
  EXPECT_EQ(f.Text1.SelColor(), 255);
  // Open: rich text through our reader, other files as plain text; nothing is saved.
  for (const auto& [name, content, shown] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"s.rtf", "{\\rtf1\\ansi Best {\\b wishes}}", "Best wishes"}, {"s.txt", "Plain\r\nline", "Plain\r\nline"}}) {
    DialogAnswer a;
    a.FileName = WriteFile(name, content);
    prompter.ExpectDialog(Prompter::DialogKind::Open, a);
    Tool(f, "Open");
    EXPECT_EQ(f.Text1.Text(), shown);
    EXPECT_EQ(prompter.Prompts().back().FilterIndex, 2);
  }
  EXPECT_FALSE(files::FileExists(PlainSignaturePath(0)));
}

TEST_F(SignatureEditorTest, ThePrintoutNamesTheSignatureUnderItsHeader) {
  SaveRegSetting("NSig", "1");
  SaveRegSetting("Sig0", "Business");
  frmSignature& f = Editor();
  f.Text1.SetText("Ann Smith\r\nExample Ltd");
  f.Text1.SetSelStart(0);
  f.Text1.SetSelLength(3);  // a selection: the whole signature is printed all the same
  const std::string pdf = files + "sig.pdf";
  DialogAnswer a;
  a.PrintToFile = pdf;
  a.Selection = true;
  prompter.ExpectDialog(Prompter::DialogKind::Printer, a);
  Tool(f, "Print");
  const std::string head = "Printed from Orvane Mail  at 2003-01-05 13:45:10\r\nSignature: Business\r\n\r\n";
  EXPECT_EQ(f.PrintBox.Text(), head + "Ann Smith\r\nExample Ltd");
  f.PrintBox.SetSelStart(0);
  f.PrintBox.SetSelLength(long(head.size()) - 4);
  EXPECT_EQ(f.PrintBox.SelBold(), true);
  EXPECT_EQ(f.PrintBox.SelFontSize(), 12);
  EXPECT_TRUE(prompter.Prompts().back().Flags & dlg::cdlPDSelection);
  const std::string text = orvane::test::PdfText(pdf);
  std::size_t header = text.find("Printed from Orvane Mail at 2003-01-05 13:45:10");
  std::size_t name = text.find("Signature: Business"), body = text.find("Example Ltd");
  EXPECT_TRUE(header != std::string::npos && header < name && name < body) << text;
}

// Edit Signatures while the editor is open on another signature brings it forward as it is:
// its list and its text (unsaved edits too) stay, and Save writes them to that signature only.
TEST_F(SignatureEditorTest, EditSignaturesWithTheEditorOpenKeepsItsSignatureAndText) {
  Signatures(3);
  frmMain& main = MainWindow();
  main.mnuSig_Click();
  frmSignature& f = ui::SingleInstance<frmSignature>();
  f.cboSig.SetListIndex(2);
  ASSERT_EQ(f.Text1.Text(), "text 2");
  f.Text1.SetText("text 2, edited");
  main.mnuSig_Click();
  EXPECT_TRUE(f.Visible());
  EXPECT_EQ(f.cboSig.ListIndex(), 2);
  EXPECT_EQ(f.Text1.Text(), "text 2, edited");
  Tool(f, "Save");
  EXPECT_EQ(PlainOf(2), "text 2, edited");
  EXPECT_EQ(PlainOf(0), "text 0");
  EXPECT_EQ(ReadStoredTextField(RichSignaturePath(0)), "{\\rtf1\\ansi text 0}");
  // Saved again unchanged after another Edit Signatures: still signature 2's own text.
  main.mnuSig_Click();
  Tool(f, "Save");
  EXPECT_EQ(PlainOf(2), "text 2, edited");
  EXPECT_EQ(PlainOf(0), "text 0");
}

TEST_F(SignatureEditorTest, EditSignaturesOpensTheOneEditorWithTheFirstSignature) {
  Signatures(1);
  frmMain& main = MainWindow();
  main.mnuSig_Click();
  main.mnuSig_Click();
  int editors = 0;
  for (ui::Form* form : ui::Form::LoadedForms()) editors += dynamic_cast<frmSignature*>(form) != nullptr;
  EXPECT_EQ(editors, 1);
  frmSignature& f = ui::SingleInstance<frmSignature>();
  EXPECT_TRUE(f.Visible());
  EXPECT_EQ(f.Text1.Text(), "text 0");
}

}  // namespace
