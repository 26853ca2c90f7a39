// The address book: the file's rules as every reader and writer keeps them, and the window
// driven through its toolbar, list and boxes.
#include <gtest/gtest.h>

#include <QListWidget>

#include "ComposerFixture.h"
#include "FullDisk.h"
#include "composer/AddressBookFile.h"
#include "composer/frmAddressBook.h"
#include "platform/profile/Profile.h"
#include "platform/ui/Screen.h"

using orvane::test::ComposerTest;
using orvane::test::FullDisk;
using orvane::test::ReadFileBytes;
using orvane::test::WriteFileBytes;
namespace ui = platform::ui;
using platform::dialogs::vbOK;

namespace {

// An entry with a nickname and an address only.
AddressBookEntry Entry(const std::string& nick, const std::string& email = "") {
  // Name, comment, phone, ICQ and postal address keep their defaults, so a test using this helper
  // says nothing about them.
  AddressBookEntry e;
  e.Nick = nick;
  e.Email = email;
  return e;
}

// Adds a direct look into the stored file, and mouse and toolbar input for the window, to the
// shared composer fixture. The helpers are static and get the window as an argument, so they carry
// no state from one test to the next.
class AddressBookTest : public ComposerTest {
 protected:
  void TearDown() override {
    // The window is one shared instance, so it is dropped here, before the base fixture tears
    // down. Otherwise the next test could meet this test's list and boxes. The loaded check keeps
    // tests that did not open it from touching the instance.
    if (ui::IsSingleInstanceLoaded<frmAddressBook>()) ui::SingleInstance<frmAddressBook>().Discard();
    ComposerTest::TearDown();
  }
  static std::string Value(const std::string& section, const std::string& key) {
    // Reads the raw bytes instead of going through ReadAddressBookEntry, so escapes show as they
    // are stored. "<missing>" tells an absent key from a key with an empty value, a difference the
    // deletion test depends on.
    return platform::profile::LookupProfileValue(ReadFileBytes(AddressBookPath()), section, key).value_or("<missing>");
  }
  // Three entries, each with every value.
  static void ThreeEntries() {
    // The digit runs through each field, so a value names its entry: number 2 has ICQ "1002" and
    // phone "555-2". A failing ASSERT_TRUE leaves this helper only; the calling test goes on.
    for (int n = 0; n < 3; ++n) {
      std::string i = std::to_string(n);
      ASSERT_TRUE(AddAddressBookEntry({"nick" + i, "Name " + i, "e" + i + "@example.org", "comment " + i, "555-" + i,
                                       "100" + i, "Street " + i + "\r\nTown " + i}));
    }
  }
  static frmAddressBook& Window() {
    frmAddressBook& w = ui::SingleInstance<frmAddressBook>();
    // Shown modeless so that the call returns and the test can drive the window.
    w.Show(ui::vbModeless);
    return w;
  }
  // Clicks the Qt button behind the keyed toolbar button, so the window's own click handling runs.
  // A QToolButton that is disabled ignores click().
  static void Press(frmAddressBook& w, const std::string& key) { w.tlbAddress.Buttons()(key).Button()->click(); }
  static void Select(frmAddressBook& w, int index) {
    auto* list = static_cast<QListWidget*>(w.List1.Widget());
    // Item views receive mouse events on their viewport, and visualItemRect is in viewport
    // coordinates, so both belong together. The index must be an existing row, as item() returns
    // null outside the list.
    QRect r = list->visualItemRect(list->item(index));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
  }
  static std::vector<std::string> Listed(frmAddressBook& w) {
    std::vector<std::string> out;
    for (int i = 0; i < w.List1.ListCount(); ++i) out.push_back(w.List1.List(i));
    return out;
  }
};


// The steps build on one file: each write adds to what the steps before it left, so the entry
// numbers below depend on their order.
TEST_F(AddressBookTest, TheFileRules) {
  // A blank nickname is stored as "Blank"; the postal address keeps its lines as "$$%0D".
  ASSERT_TRUE(WriteAddressBookEntry(0, {"", "Ann", "ann@example.org", "", "", "", "1 Road\r\nTown"}));
  EXPECT_EQ(Value("Index", "Nick0"), "Blank");
  EXPECT_EQ(Value("Nick0", "Postal"), "1 Road$$%0DTown");
  EXPECT_EQ(ReadAddressBookEntry(0).Postal, "1 Road\r\nTown");
  // The escape in lower case is a line break too.
  WriteIniValue("Nick0", "Postal", "a$$%0db$$%0Dc", AddressBookPath());
  // The value splits as "a", "$$%0d", "b", "$$%0D", "c". The "b" right after the first escape is
  // text, not part of the code.
  EXPECT_EQ(ReadAddressBookEntry(0).Postal, "a\r\nb\r\nc");
  // A nickname "False" is an entry like any other: it and the entries after it are listed and found.
  ASSERT_TRUE(AddAddressBookEntry(Entry("False", "f@example.org")));
  ASSERT_TRUE(AddAddressBookEntry(Entry("bob", "bob@example.org")));
  EXPECT_EQ(AddressBookNicknames(), (std::vector<std::string>{"Blank", "False", "bob"}));
  // Nicknames are matched without regard to case: "BOB" finds the entry stored as "bob".
  EXPECT_EQ(LookUpNickname("BOB"), "bob@example.org");
  // Numbers start at 0 and run without gaps, so with entries 0, 1 and 2 the first free number
  // equals the count.
  EXPECT_EQ(FirstFreeAddressBookEntry(), 3);
  // Entries after an empty nickname are not seen.
  WriteIniValue("Index", "Nick1", "", AddressBookPath());
  // The list ends at the first empty nickname. Number 2 still holds bob in the file, but neither
  // the list nor the lookup gets past number 1.
  EXPECT_EQ(AddressBookNicknames(), (std::vector<std::string>{"Blank"}));
  EXPECT_FALSE(LookUpNickname("bob"));
}

// Deletion has to close the gap, because reading stops at the first empty nickname: a hole at
// number 1 would hide nick2.
TEST_F(AddressBookTest, DeletingMovesLaterEntriesDownAndEmptiesTheLastNumber) {
  ThreeEntries();
  ASSERT_TRUE(DeleteAddressBookEntry(1));
  EXPECT_EQ(AddressBookNicknames(), (std::vector<std::string>{"nick0", "nick2"}));
  AddressBookEntry moved = ReadAddressBookEntry(1);
  EXPECT_EQ(moved.Nick, "nick2");
  EXPECT_EQ(moved.ICQ, "1002");
  EXPECT_EQ(moved.Postal, "Street 2\r\nTown 2");
  EXPECT_EQ(Value("Nick1", "Postal"), "Street 2$$%0DTown 2");  // copied as stored
  // The freed last section keeps its keys with empty values. A removed key would come back from
  // Value as "<missing>" and fail here.
  for (const char* key : {"Name", "Email", "Comment", "Phone", "ICQ", "Postal"}) EXPECT_EQ(Value("Nick2", key), "") << key;
  EXPECT_EQ(Value("Index", "Nick2"), "");
  // The only entry.
  ASSERT_TRUE(DeleteAddressBookEntry(1));
  // The call before took nick2 from number 1, so number 0 is now the only entry and has nothing
  // after it to move down.
  ASSERT_TRUE(DeleteAddressBookEntry(0));
  EXPECT_TRUE(AddressBookNicknames().empty());
  EXPECT_EQ(Value("Nick0", "Email"), "");
  // With no entry at this number, the call reports false.
  EXPECT_FALSE(DeleteAddressBookEntry(0));
}

TEST_F(AddressBookTest, AFailedWriteLeavesTheWholeFileAsItWas) {
  ThreeEntries();
  const std::string before = ReadFileBytes(AddressBookPath());
  {
    // Half the present size is too little for the whole file written anew, so each of the three
    // changes must fail. The block ends the guard before the file is read again.
    FullDisk full(before.size() / 2);
    EXPECT_FALSE(DeleteAddressBookEntry(0));
    EXPECT_FALSE(AddAddressBookEntry(Entry("dan", "dan@example.org")));
    EXPECT_FALSE(WriteAddressBookEntry(1, Entry("x")));
  }
  // Comparing bytes, not just nicknames, also catches a deletion that stopped after moving some of
  // the values.
  EXPECT_EQ(ReadFileBytes(AddressBookPath()), before);
  EXPECT_EQ(AddressBookNicknames(), (std::vector<std::string>{"nick0", "nick1", "nick2"}));
}

TEST_F(AddressBookTest, TheWindowShowsEditsAndSavesEntries) {
  ThreeEntries();
  frmAddressBook& w = Window();
  EXPECT_EQ(w.Caption(), "Address Book");
  EXPECT_EQ(Listed(w), (std::vector<std::string>{"nick0", "nick1", "nick2"}));
  // Opening the window selects the first entry and fills the boxes from it, without a click.
  EXPECT_EQ(w.List1.ListIndex(), 0);
  EXPECT_EQ(w.txtEmail.Text(), "e0@example.org");
  Select(w, 2);
  EXPECT_EQ(w.txtICQ.Text(), "1002");
  EXPECT_EQ(w.txtPostal.Text(), "Street 2\r\nTown 2");
  // Changing the boxes does not store anything yet; Save writes them to the number of the selected
  // row, here 2.
  w.txtNick.SetText("");
  w.txtPhone.SetText("555-9999");
  Press(w, "Save");
  EXPECT_EQ(Value("Index", "Nick2"), "Blank");
  EXPECT_EQ(Value("Nick2", "Phone"), "555-9999");
  EXPECT_EQ(Listed(w), (std::vector<std::string>{"nick0", "nick1", "Blank"}));
  // Save fills the list again and returns to the same row. The box then shows the stored "Blank",
  // not the empty text that was typed.
  EXPECT_EQ(w.List1.ListIndex(), 2);
  EXPECT_EQ(w.txtNick.Text(), "Blank");
}

TEST_F(AddressBookTest, NewSelectsTheNewEntrySoSaveFillsItInsteadOfAnother) {
  ThreeEntries();
  frmAddressBook& w = Window();
  Select(w, 1);
  // The prompt returns an empty string for Cancel, and no entry may come of it.
  prompter.ExpectInputBox("Nick?", "");  // Cancel changes nothing
  Press(w, "New");
  EXPECT_EQ(AddressBookNicknames().size(), 3u);
  prompter.ExpectInputBox("Nick?", "dan");
  Press(w, "New");
  // Three entries occupy rows 0 to 2, so the new one is row 3. Save goes by the selected row: had
  // row 1 stayed selected, dan's boxes would have overwritten nick1.
  EXPECT_EQ(w.List1.ListIndex(), 3);
  EXPECT_EQ(w.txtNick.Text(), "dan");
  EXPECT_EQ(w.txtEmail.Text(), "");
  w.txtEmail.SetText("dan@example.org");
  Press(w, "Save");
  EXPECT_EQ(LookUpNickname("dan"), "dan@example.org");
  EXPECT_EQ(ReadAddressBookEntry(1).Email, "e1@example.org");  // the entry selected before is untouched
  EXPECT_EQ(prompter.Prompts().back().Title, "Add User");
}

TEST_F(AddressBookTest, DeleteInTheWindowSelectsTheLastEntryAndClearsTheBoxesWhenNoneIsLeft) {
  ThreeEntries();
  frmAddressBook& w = Window();
  Select(w, 1);
  Press(w, "Delete");
  EXPECT_EQ(Listed(w), (std::vector<std::string>{"nick0", "nick2"}));
  // Two rows are left and the last is row 1, now nick2, which the ICQ number confirms.
  EXPECT_EQ(w.List1.ListIndex(), 1);
  EXPECT_EQ(w.txtICQ.Text(), "1002");
  // Each deletion leaves a row selected while entries remain, so two presses empty the book with
  // no selecting in between.
  Press(w, "Delete");
  Press(w, "Delete");
  EXPECT_EQ(w.List1.ListCount(), 0);
  for (ui::TextBox* box : {&w.txtNick, &w.txtName, &w.txtPhone, &w.txtEmail, &w.txtComment, &w.txtICQ, &w.txtPostal})
    EXPECT_EQ(box->Text(), "") << box->Name;
  Press(w, "Delete");  // nothing left to delete
  EXPECT_TRUE(prompter.Prompts().empty());
}

TEST_F(AddressBookTest, TheWindowReportsAFailedWrite) {
  ThreeEntries();
  frmAddressBook& w = Window();
  const std::string before = ReadFileBytes(AddressBookPath());
  // The answer must be queued before the click, since the message box appears while the click is
  // being handled.
  prompter.ExpectMsgBox(vbOK);
  {
    FullDisk full(before.size() / 2);
    Press(w, "Delete");
  }
  EXPECT_EQ(ReadFileBytes(AddressBookPath()), before);
  EXPECT_EQ(w.List1.ListCount(), 3);
  EXPECT_NE(prompter.Prompts().back().Text.find("could not be written"), std::string::npos);
}

TEST_F(AddressBookTest, PlacementIsStoredAndAPositionOffTheScreenComesBackAt100) {
  // A left edge equal to the screen width already counts as off the screen. Left and top are
  // judged separately: left becomes 100 while the stored top of 2000 is kept.
  SaveRegSetting("APosL", std::to_string(ui::Screen.Width()));
  SaveRegSetting("APosT", "2000");
  frmAddressBook& w = Window();
  EXPECT_EQ(w.Left(), 100);
  EXPECT_EQ(w.Top(), 2000);
  w.SetLeft(1500);
  // Placement is written on unloading. 1500 differs from both the stored and the corrected value,
  // so it can only come from the moved window.
  ui::Unload(w);
  EXPECT_EQ(GetRegSetting("APosL"), "1500");
  EXPECT_EQ(GetRegSetting("APosT"), "2000");
}

TEST_F(AddressBookTest, TheCommandsShowTheWindowAnewAndItsDragCarriesTheAddresses) {
  ThreeEntries();
  frmMain& main = MainWindow();
  main.mnuAddrBk_Click();
  ASSERT_TRUE(ui::IsSingleInstanceLoaded<frmAddressBook>());
  frmAddressBook* first = &ui::SingleInstance<frmAddressBook>();
  EXPECT_TRUE(first->Visible());
  // An entry added meanwhile shows once the command reopens the window.
  ASSERT_TRUE(AddAddressBookEntry(Entry("eve", "eve@example.org")));
  frmSend& compose = NewCompose();
  Click(compose, "AB");
  frmAddressBook& w = ui::SingleInstance<frmAddressBook>();
  // Three entries plus eve. The list is filled when the window loads, so a window merely brought
  // to the front would still show three.
  EXPECT_EQ(w.List1.ListCount(), 4);
  EXPECT_EQ(GetRegSetting("APosL"), std::to_string(w.Left()));  // it was unloaded in between
  Choose(compose.mnuAddr);
  EXPECT_EQ(&ui::SingleInstance<frmAddressBook>(), &w);  // only shown
  ui::DataObject data;
  int effects = 0;
  // Starts the list's drag by hand with an empty data object. Row 0 is selected after loading, so
  // its address is what the drag carries.
  w.List1.OLEStartDrag(data, effects);
  EXPECT_EQ(data.GetText(), "e0@example.org");
}

}  // namespace
