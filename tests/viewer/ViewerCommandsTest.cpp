// The viewer's toolbar commands: block sender, delete, next and previous, add sender, save,
// reply, print and the raw header.
#include <gtest/gtest.h>

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include "composer/AddressBookFile.h"
#include "composer/frmAddressBook.h"
#include "core/StoreLibrary.h"
#include "viewer/ViewerCommandsSupport.h"
#include "viewer/frmHeader.h"

namespace {

using namespace orvane::test;
namespace dlg = platform::dialogs;
namespace files = platform::files;
namespace ui = platform::ui;

using Commands = ViewerCommandsTest;

// Presses viewer toolbar buttons by key and checks what the command leaves behind: the filter
// file, the mailbox and its statuses, the address book, a saved file, a compose window or the
// print box. A test opens a message with Open or OpenStored, queues its answers on prompter and
// then calls Press. The queueing has to come first, because the command asks its questions while
// Press is still running. shift stands for the Ctrl key and outlives the press, so a test that
// sets it puts it back to 0. Stepping and deleting close the window they act on, after which its
// pointer serves for nothing but IsOpen.
std::string FilterValue(const std::string& section, const std::string& key) {
  return ReadIniValue(section, key, UserDataDir + "ovfilt.ini");
}

// ---------------------------------------------------------------- block sender

struct BlockCase {
  std::string length;  // the filter file's "length" before; "-" for no file
  // The section the new filter must land in, and the count the file must hold afterwards.
  std::string section, lengthAfter;
};

class BlockSender : public Commands, public ::testing::WithParamInterface<BlockCase> {};

// The old count names the new section: with "3" the filter goes to filt3 and the count becomes 4.
// No file, "0" and the non-numeric "many" give filt0 and a count of 1.
TEST_P(BlockSender, AppendsAFilterThatDropsTheSendersMailInEveryMailbox) {
  Main(1);
  // For "-" nothing is written, so the command has to create the file itself.
  if (GetParam().length != "-") WriteIniValue("main", "length", GetParam().length, UserDataDir + "ovfilt.ini");
  frmDisp* f = Open(Message("From: Ann Smith <Ann.Smith@Example.ORG>\r\nSubject: s", "x"));
  ASSERT_NE(f, nullptr);
  // The question shows the address in the message's own letter case, while the filter stored below
  // has it in lower case.
  prompter.ExpectMsgBox(
      "Delete all further emails from email address Ann.Smith@Example.ORG? You may disable or modify this through "
      "the Filters window.",
      dlg::vbYes);
  Press(*f, "bar");
  EXPECT_EQ(prompter.Prompts().back().Style, dlg::vbYesNo);
  const std::string& s = GetParam().section;
  EXPECT_EQ(FilterValue("main", "length"), GetParam().lengthAfter);
  EXPECT_EQ(FilterValue(s, "delete"), "1");
  EXPECT_EQ(FilterValue(s, "keyfrom0"), "ann.smith@example.org");
  // A second sender with a value here, or a fourth mailbox key below, would mean the filter is
  // wider than asked for.
  EXPECT_EQ(FilterValue(s, "keyfrom1"), "");
  // Three keys, tofilter0 to tofilter2, each hold their own number: "0", "1" and "2".
  for (int k = 0; k < 3; ++k) EXPECT_EQ(FilterValue(s, "tofilter" + std::to_string(k)), std::to_string(k));
  EXPECT_EQ(FilterValue(s, "tofilter3"), "");
  EXPECT_TRUE(IsOpen(f));
}

INSTANTIATE_TEST_SUITE_P(Cases, BlockSender,
                         ::testing::Values(BlockCase{"-", "filt0", "1"}, BlockCase{"3", "filt3", "4"},
                                           BlockCase{"0", "filt0", "1"}, BlockCase{"many", "filt0", "1"}),
                         CaseNumber());

// The Reply-To address takes the place of the From address. The same window is pressed twice: No
// must not even create the file, and the Yes that follows shows that the refusal left the command
// usable.
TEST_F(Commands, BlockSenderTakesTheReplyToAddressAndNoChangesNothing) {
  Main(1);
  frmDisp* f = Open(Message("From: Ann <ann@example.org>\r\nReply-To: Desk <Desk@Example.net>\r\nSubject: s", "x"));
  ASSERT_NE(f, nullptr);
  prompter.ExpectMsgBox(dlg::vbNo);
  Press(*f, "bar");
  // The question mark is part of the text looked for, so nothing may follow the address.
  EXPECT_NE(prompter.Prompts().back().Text.find("address Desk@Example.net?"), std::string::npos);
  EXPECT_FALSE(files::FileExists(UserDataDir + "ovfilt.ini"));
  prompter.ExpectMsgBox(dlg::vbYes);
  Press(*f, "bar");
  EXPECT_EQ(FilterValue("filt0", "keyfrom0"), "desk@example.net");
}

// At a count of 32768 the command still asks, then shows a second box and leaves the file as it
// was. filt0 is filled beforehand because a count that cannot be used, such as "many", otherwise
// leads to filt0, and that would overwrite this filter.
TEST_F(Commands, BlockSenderNeverWritesOverAFilterWhenTheFileIsFull) {
  Main(1);
  WriteIniValue("main", "length", "32768", UserDataDir + "ovfilt.ini");
  WriteIniValue("filt0", "keybody0", "invoice", UserDataDir + "ovfilt.ini");
  // Read after both values are written, so the comparison at the end covers the count as well as
  // the filter.
  const std::string before = ReadFileBytes(UserDataDir + "ovfilt.ini");
  frmDisp* f = Open(Message("From: a@example.org\r\nSubject: s", "x"));
  prompter.ExpectMsgBox(dlg::vbYes);
  // The second box, answered with OK, comes after the Yes; the answers are queued in the order the
  // boxes appear.
  prompter.ExpectMsgBox(dlg::vbOK);
  Press(*f, "bar");
  EXPECT_EQ(ReadFileBytes(UserDataDir + "ovfilt.ini"), before);
}

// ---------------------------------------------------------------- delete

TEST_F(Commands, DeleteAsksThenRemovesTheMessageAndClosesTheWindow) {
  frmMain& main = Main(1);
  for (const char* s : {"zero", "one", "two"}) AddMessage(1, s);
  // Brings the main window's list up to date with the three messages, so that the two entries at
  // the end show the list followed the delete.
  main.RefreshMessageList();
  frmDisp* f = OpenStored(1, 1);
  ASSERT_NE(f, nullptr);
  // No must keep both the message and the window; the second press then works on the same window.
  prompter.ExpectMsgBox("Delete current message?", dlg::vbNo);
  Press(*f, "Delete");
  EXPECT_EQ(Subjects(1), (std::vector<std::string>{"zero", "one", "two"}));
  EXPECT_TRUE(IsOpen(f));
  prompter.ExpectMsgBox("Delete current message?", dlg::vbYes);
  Press(*f, "Delete");
  EXPECT_EQ(Subjects(1), (std::vector<std::string>{"zero", "two"}));
  EXPECT_FALSE(IsOpen(f));
  EXPECT_EQ(main.lstEmails.ListItems().Count(), 2);
}

TEST_F(Commands, CommandsFollowTheMessageWhenMessagesBeforeItAreDeleted) {
  Main(1);
  for (const char* s : {"zero", "one", "two", "three"}) AddMessage(1, s);
  // Number 2 is "two" now. Once message 0 is gone, number 2 is "three", so a delete by the old
  // number would leave "one" and "two".
  frmDisp* f = OpenStored(1, 2);
  ASSERT_NE(f, nullptr);
  // Message 0 goes from the main window while the viewer shows "two".
  OrvaneMsgIO::DeleteMessage(1, 0, false);
  prompter.ExpectMsgBox(dlg::vbYes);
  Press(*f, "Delete");
  EXPECT_EQ(Subjects(1), (std::vector<std::string>{"one", "three"}));

  // A message that is gone is not looked for under its old number.
  frmDisp* g = OpenStored(1, 0);
  OrvaneMsgIO::DeleteMessage(1, 0, false);
  prompter.ExpectMsgBox(dlg::vbYes);
  Press(*g, "Delete");
  EXPECT_EQ(Subjects(1), (std::vector<std::string>{"three"}));
  EXPECT_FALSE(IsOpen(g));
}

// ---------------------------------------------------------------- next and previous

struct StepCase {
  std::vector<std::string> statuses;  // of messages 0 to n-1 before
  // Number of the message shown before the press; it must be a valid index into statuses.
  long from;
  const char* key;
  bool ctrl;
  long opened;  // -1: nothing opens and the window stays
};

class StepTo : public Commands, public ::testing::WithParamInterface<StepCase> {};

// Starts from a loaded message, presses one key and compares the statuses of the whole mailbox.
// Opening through Open does not itself mark a message: Case3 shows the unread message 0, finds
// nothing before it, and expects its "U" to remain.
TEST_P(StepTo, OpensTheNeighbourAndMarksOnlyItRead) {
  const StepCase& c = GetParam();
  Main(1);
  for (std::size_t i = 0; i < c.statuses.size(); ++i) AddMessage(1, "m" + std::to_string(i), c.statuses[i]);
  MessageRecord m;
  ASSERT_TRUE(OrvaneMsgIO::LoadMessage(1, c.from, m, false));
  frmDisp* f = Open(m, c.from, 1);
  ASSERT_NE(f, nullptr);
  // The window that replaces this one must appear at the same place, which the checks of Left and
  // Width below look at.
  f->Move(1500, 1200, 7000, 5000);
  shift = c.ctrl ? ui::vbCtrlMask : 0;
  Press(*f, c.key);
  shift = 0;
  // Starts from the old statuses and changes at most the opened message, so a mark on a message
  // that was merely passed over fails the final comparison.
  std::vector<std::string> expected = c.statuses;
  if (c.opened < 0) {
    EXPECT_TRUE(IsOpen(f));
    EXPECT_EQ(Viewers().size(), 1u);
  } else {
    EXPECT_FALSE(IsOpen(f));
    auto now = Viewers();
    // Stops the test here when the count is wrong, since now[0] is used next.
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0]->lblMsgNumb.Caption(), std::to_string(c.opened));
    EXPECT_EQ(now[0]->Caption(), "m" + std::to_string(c.opened));
    EXPECT_EQ(now[0]->Tag, "1");
    EXPECT_EQ(now[0]->Left(), 1500);
    EXPECT_EQ(now[0]->Width(), 7000);
    // An unread message becomes "R"; another status is expected to stay as it was.
    if (expected[std::size_t(c.opened)] == "U") expected[std::size_t(c.opened)] = "R";
  }
  EXPECT_EQ(Statuses(1), expected);
}

// With Ctrl the step skips what is not "U": from 0 in R R R U U it passes 1 and 2 and opens 3, and
// Prev from 3 in U R R R goes back to 0. "Q" does not count as unread, so Next from 0 in U R Q R
// finds nothing. Without Ctrl the direct neighbour opens, read or not, and at either end the
// window stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, StepTo,
    ::testing::Values(StepCase{{"R", "U", "U"}, 0, "Next", false, 1}, StepCase{{"R", "U", "U"}, 2, "Next", false, -1},
                      StepCase{{"U", "U", "R"}, 2, "Prev", false, 1}, StepCase{{"U", "U", "R"}, 0, "Prev", false, -1},
                      StepCase{{"R", "R", "R", "U", "U"}, 0, "Next", true, 3},
                      StepCase{{"U", "R", "R", "R"}, 3, "Prev", true, 0},
                      StepCase{{"U", "R", "Q", "R"}, 0, "Next", true, -1},
                      StepCase{{"R", "R", "R"}, 1, "Next", false, 2}),
    CaseNumber());

// Chains three commands to show that a window opened by a step counts from its own message. Ctrl
// and Next go from "zero" to "two", plain Next must then give "three" and not "one", and Delete
// must remove "three".
TEST_F(Commands, TheWindowNextOpensActsOnItsOwnMessage) {
  Main(1);
  for (const char* s : {"zero", "one", "two", "three"}) AddMessage(1, s, "R");
  // "two" becomes the one unread message, so the Ctrl step has to pass over "one".
  SetMessageStatus(2, 1, "U");
  frmDisp* f = OpenStored(1, 0);
  shift = ui::vbCtrlMask;
  Press(*f, "Next");
  shift = 0;
  ASSERT_EQ(Viewers().size(), 1u);
  // The press closed the old window, so the new one is fetched afresh from the list; the same is
  // done after the next step.
  frmDisp* g = Viewers()[0];
  EXPECT_EQ(g->Caption(), "two");
  Press(*g, "Next");
  ASSERT_EQ(Viewers().size(), 1u);
  g = Viewers()[0];
  EXPECT_EQ(g->Caption(), "three");
  prompter.ExpectMsgBox(dlg::vbYes);
  Press(*g, "Delete");
  EXPECT_EQ(Subjects(1), (std::vector<std::string>{"zero", "one", "two"}));
}

// Another user of the store library takes message 0 out while a viewer shows "m2" (its number
// now 1): each command of the viewer acts on "m2" and its neighbours as they are now, and marks
// only the message it opens read.
TEST_F(Commands, EachCommandActsOnTheWindowsOwnMessageAfterAnotherProgramChangedTheMailbox) {
  struct Case {
    const char* what;
    const char* key;
    bool ctrl;
    const char* opened;                 // the window that opens ("" none)
    std::vector<std::string> subjects;  // of the mailbox afterwards
    std::vector<std::string> statuses;
  };
  // After message 0 is taken out, m1 to m4 have the numbers 0 to 3, and the viewer's old number 2
  // belongs to m3. Trusting it would make Next open m4 and Delete remove m3. The step rows expect
  // two "R" entries: m2, which was open, and the message the step opened.
  const Case cases[] = {
      {"Next", "Next", false, "m3", {"m1", "m2", "m3", "m4"}, {"U", "R", "R", "U"}},
      {"Previous", "Prev", false, "m1", {"m1", "m2", "m3", "m4"}, {"R", "R", "U", "U"}},
      {"Next unread", "Next", true, "m3", {"m1", "m2", "m3", "m4"}, {"U", "R", "R", "U"}},
      {"Previous unread", "Prev", true, "m1", {"m1", "m2", "m3", "m4"}, {"R", "R", "U", "U"}},
      {"Delete", "Delete", false, "", {"m1", "m3", "m4"}, {"U", "U", "U"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Main(1);
    // Each case needs m0 to m4 at the numbers 0 to 4, so what the case before left in the mailbox
    // goes first: its index file (1) and its message file (2).
    files::DeleteFile(MailboxFilePath(1, 1));
    files::DeleteFile(MailboxFilePath(1, 2));
    OrvaneMsgIO::ForgetStoreState();
    for (int i = 0; i < 5; ++i) AddMessage(1, "m" + std::to_string(i), "U", "Text of m" + std::to_string(i) + "\r\n");
    frmDisp* f = OpenStored(1, 2);
    ASSERT_NE(f, nullptr);
    const std::string index = MailboxFilePath(1, 1), box = MailboxFilePath(1, 2);
    char id[256] = {};
    char* idp = id;
    std::int32_t length = 0;
    // The id and length have to be read before the index entry is deleted, because they are what
    // finds the stored text two calls later.
    ASSERT_EQ(StoreLib::GetEmailInfo(index.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     &idp, &length),
              1);
    // Goes to StoreLib directly and not through OrvaneMsgIO::DeleteMessage, so the program's own
    // message code takes no part in the removal. Both halves must go, the index entry and the
    // stored text.
    ASSERT_EQ(StoreLib::DeleteEmailInfo(index.c_str(), 0), 1);
    ASSERT_EQ(StoreLib::DeleteStoredEmail(box.c_str(), id, std::uint32_t(length)), 1);

    if (std::string(c.key) == "Delete") prompter.ExpectMsgBox("Delete current message?", dlg::vbYes);
    shift = c.ctrl ? ui::vbCtrlMask : 0;
    Press(*f, c.key);
    shift = 0;
    // Checked inside the loop, so an answer left over is reported under the case that queued it.
    orvane::test::ExpectAllPromptsAnswered(prompter);
    EXPECT_FALSE(IsOpen(f));
    auto now = Viewers();
    if (*c.opened) {
      ASSERT_EQ(now.size(), 1u);
      EXPECT_EQ(now[0]->Caption(), c.opened);
      // The body is checked beside the subject, so a right index entry joined to another message's
      // text would fail.
      EXPECT_NE(now[0]->txtRecv.Text().find(std::string("Text of ") + c.opened), std::string::npos);
    } else {
      EXPECT_TRUE(now.empty());
    }
    EXPECT_EQ(Subjects(1), c.subjects);
    EXPECT_EQ(Statuses(1), c.statuses);
    // Closes what this case opened; the next one counts the viewers and must start from none.
    ui::Form::DiscardAll();
  }
}

// ---------------------------------------------------------------- add sender

TEST_F(Commands, AddSenderWritesTheFirstFreeEntry) {
  Main(1);
  frmDisp* f = Open(Message("From: Ann <ann@example.org>\r\nSubject: s", "x"));
  // An empty nickname adds nothing, and the address book file is not created either.
  prompter.ExpectInputBox("Nickname for address book entry with the email address ann@example.org?", "");
  Press(*f, "Add");
  EXPECT_EQ(prompter.Prompts().back().Title, "Add to Address Book");
  EXPECT_FALSE(files::FileExists(AddressBookPath()));

  // The same sender added twice under two nicknames gives two entries, in the order they were
  // added.
  prompter.ExpectInputBox("annie");
  Press(*f, "Add");
  prompter.ExpectInputBox("ann again");
  Press(*f, "Add");
  EXPECT_EQ(AddressBookNicknames(), (std::vector<std::string>{"annie", "ann again"}));
  AddressBookEntry e = ReadAddressBookEntry(0);
  EXPECT_EQ(e.Email, "ann@example.org");
  // The display name "Ann" from the header is not carried over; the entry gets its nickname and
  // address, and the other fields stay empty.
  EXPECT_EQ(e.Name, "");
  EXPECT_EQ(e.Comment, "");
  EXPECT_EQ(e.Phone, "");
  // The look-up ignores letter case: "ANNIE" finds "annie".
  EXPECT_EQ(LookUpNickname("ANNIE"), std::optional<std::string>("ann@example.org"));
  EXPECT_TRUE(IsOpen(f));
}

// A From line without an address does not stop the command. The question then has nothing before
// its question mark, and the nickname is stored with an empty address.
TEST_F(Commands, AddSenderWithoutAnAddressWritesAnEmptyEmail) {
  Main(1);
  frmDisp* f = Open(Message("From: Nobody\r\nSubject: s", "x"));
  prompter.ExpectInputBox("Nickname for address book entry with the email address ?", "nobody");
  Press(*f, "Add");
  EXPECT_EQ(AddressBookNicknames(), std::vector<std::string>{"nobody"});
  EXPECT_EQ(ReadAddressBookEntry(0).Email, "");
}

TEST_F(Commands, AddSenderListsTheEntryInAnOpenAddressBookWindow) {
  Main(1);
  // The address book is shown before the press, so the new entry has to reach a list that is
  // already on screen.
  platform::ui::SingleInstance<frmAddressBook>().Show(platform::ui::vbModeless);
  frmDisp* f = Open(Message("From: Ann <ann@example.org>\r\nSubject: s", "x"));
  prompter.ExpectInputBox("annie");
  Press(*f, "Add");
  frmAddressBook& book = platform::ui::SingleInstance<frmAddressBook>();
  ASSERT_EQ(book.List1.ListCount(), 1);
  EXPECT_EQ(book.List1.List(0), "annie");
  book.Discard();
}

// ---------------------------------------------------------------- save

class SaveCommand : public Commands {
 protected:
  // The second body line is 100 characters with its one space at index 60, so it can wrap in just
  // one place: 60 letters, then 39, with the space gone.
  frmDisp* Viewer() {
    std::string line(100, 'w');
    line[60] = ' ';
    return Open(Message("From: Ann <ann@example.org>\r\nSubject: Lunch plans", "first line\r\n" + line));
  }
  // Queues the answers in the order the command asks: first the file dialog, then the overwrite
  // question. Leave overwrite out when the file does not exist, as no question is expected then.
  void SaveAs(frmDisp& f, const std::string& path, std::optional<int> overwrite = std::nullopt) {
    dlg::DialogAnswer answer;
    answer.FileName = path;
    prompter.ExpectDialog(dlg::Prompter::DialogKind::Save, answer);
    if (overwrite) prompter.ExpectMsgBox("File exists, overwrite?", *overwrite);
    Press(f, "Save");
  }
  // The block put before the body in both the plain and the rich text form. Its time is fixed, so
  // the tests need the program's clock to stand at that moment.
  static constexpr const char* kHeader =
      "Saved from Orvane Mail at 2026-03-01 09:00:00\r\nSubject: Lunch plans\r\nFrom: Ann <ann@example.org>\r\n\r\n";
};

TEST_F(SaveCommand, TheDialogOffersRichTextFirst) {
  frmDisp* f = Viewer();
  prompter.ExpectDialogCancel(dlg::Prompter::DialogKind::Save);
  Press(*f, "Save");
  const auto& asked = prompter.Prompts().back();
  EXPECT_EQ(asked.Title, "Save Message As");
  EXPECT_EQ(asked.Filter, "All Files (*.*)|*.*|Text Files (*.txt)|*.txt|Rich Text Files (*.rtf)|*.rtf");
  // Counted from 1, the third filter is the rich text one.
  EXPECT_EQ(asked.FilterIndex, 3);
  EXPECT_EQ(asked.Flags, 4);
}

TEST_F(SaveCommand, PlainTextIsTheHeaderAndTheWrappedText) {
  frmDisp* f = Viewer();
  const std::string dir = MakeTempDir("saved");
  // The wrapped form of the text from Viewer: the break at the space becomes a CR LF, so the file
  // has line ends the message itself lacks.
  std::string wrapped = "first line\r\n" + std::string(60, 'w') + "\r\n" + std::string(39, 'w');
  // The upper-case ending .RTF and a name with no ending both give plain text. A last CR LF
  // follows the text.
  for (const char* name : {"/a.txt", "/b.RTF", "/c"}) {
    SaveAs(*f, dir + name);
    EXPECT_EQ(ReadFileBytes(dir + name), kHeader + wrapped + "\r\n") << name;
  }
  EXPECT_TRUE(IsOpen(f));
}

TEST_F(SaveCommand, ANameEndingInLowerCaseRtfIsRichTextWithTheHeaderFirst) {
  frmDisp* f = Viewer();
  const std::string path = MakeTempDir("saved") + "/m.rtf";
  SaveAs(*f, path);
  std::string saved = ReadFileBytes(path);
  // rfind with position 0 looks at the start alone, so this asks whether the file begins with the
  // rich text mark.
  ASSERT_EQ(saved.rfind("{\\rtf", 0), 0u);
  EXPECT_EQ(saved.substr(saved.size() - 2), "\r\n");
  platform::richtext::RichTextDocument doc;
  // The final CR LF is outside the rich text, so it is cut off before the document is read back.
  doc.SetTextRTF(saved.substr(0, saved.size() - 2));
  EXPECT_EQ(doc.Text().rfind(std::string(kHeader) + "first line\r\n", 0), 0u) << doc.Text();
}

TEST_F(SaveCommand, AnExistingFileIsKeptUnlessTheUserSaysYes) {
  frmDisp* f = Viewer();
  const std::string path = MakeTempDir("saved") + "/m.txt";
  WriteFileBytes(path, "keep me");
  // No must leave the old bytes untouched; the second save, answered with Yes, replaces them from
  // the start of the file.
  SaveAs(*f, path, dlg::vbNo);
  EXPECT_EQ(ReadFileBytes(path), "keep me");
  SaveAs(*f, path, dlg::vbYes);
  EXPECT_EQ(ReadFileBytes(path).rfind(kHeader, 0), 0u);
}

// ---------------------------------------------------------------- reply

TEST_F(Commands, ReplyQuotesTheTextForTheMessagesAccountAndClosesTheViewer) {
  Main(1);
  // The two colours must show up on the compose window below. The font size is no number, and the
  // reply has to open regardless.
  SaveRegSetting("FontColor", "255");
  SaveRegSetting("BackColor", "65280");
  SaveRegSetting("FontSize", "not a size");
  frmDisp* f = Open(Message("From: Ann <ann@example.org>\r\nReply-To: desk@example.net\r\nSubject: Lunch",
                            "Shall we?\r\nAt noon."),
                    4, 2);
  ASSERT_NE(f, nullptr);
  Press(*f, "Redo");
  EXPECT_FALSE(IsOpen(f));
  auto windows = ComposeWindows();
  ASSERT_EQ(windows.size(), 1u);
  frmSend& w = *windows[0];
  // The reply goes to the Reply-To address, while the line above the quoted text names the From
  // sender.
  EXPECT_EQ(w.txtTo.Text(), "desk@example.net");
  EXPECT_EQ(w.txtSubject.Text(), "Re: Lunch");
  EXPECT_EQ(w.txtRecv.Text(), "Ann <ann@example.org> writes:\r\n\r\n> Shall we?\r\n> At noon.\r\n\r\n");
  // The viewer was opened for account 2, and the compose window carries that number on in its Tag.
  EXPECT_EQ(w.Tag, "2");
  EXPECT_TRUE(w.Visible());
  // The caret stands after the quoted text with nothing selected, ready for typing. The position
  // counts CR and LF as two characters, just as the length of the text does.
  EXPECT_EQ(w.txtRecv.SelStart(), long(w.txtRecv.Text().size()));
  EXPECT_EQ(w.txtRecv.SelLength(), 0);
  EXPECT_EQ(w.Label2.ForeColor(), 255);
  EXPECT_EQ(w.lblFont.ForeColor(), 255);
  EXPECT_EQ(w.BackColor(), 65280);
}

TEST_F(Commands, AnOutboxCopyCannotBeRepliedTo) {
  MessageRecord m = Message("From: Me <me@example.org>\r\nSubject: s", "x");
  // This Reply-To value marks a copy from the outbox. It is set on the record itself, after the
  // header has been parsed.
  m.ReplyTo = "OUTBOX1990";
  frmDisp* f = Open(m);
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->Toolbar1.Buttons()("Redo").Enabled());
}

// ---------------------------------------------------------------- print

TEST_F(Commands, PrintPutsTheHeaderInBoldFirstAndPrintsTheWholeMessage) {
  frmDisp* f = Open(Message("From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: Lunch\r\n"
                            "Date: Tue, 25 Dec 2001 10:15:00 -0500",
                            "Shall we meet?"));
  ASSERT_NE(f, nullptr);
  const std::string pdf = MakeTempDir("print") + "/m.pdf";
  dlg::DialogAnswer answer;
  // Printing goes to a file, so the test needs no printer.
  answer.PrintToFile = pdf;
  answer.Copies = 2;
  prompter.ExpectDialog(dlg::Prompter::DialogKind::Printer, answer);
  Press(*f, "Print");
  // Flags is a sum of bits, so the one of interest is masked out. With no text selected the dialog
  // must not offer the selection.
  EXPECT_EQ(prompter.Prompts().back().Flags & dlg::cdlPDNoSelection, dlg::cdlPDNoSelection);
  std::string printed = ReadFileBytes(pdf);
  // The file is checked for its PDF mark alone; the wording is checked in PrintBox, from which the
  // print is made up.
  ASSERT_EQ(printed.rfind("%PDF", 0), 0u);
  // The sent time stays 10:15:00 as the Date line has it; the -0500 is not applied.
  const std::string header =
      "Printed from Orvane Mail  at 2026-03-01 09:00:00\r\nTo: bob@example.org\r\nFrom: Ann <ann@example.org>\r\n"
      "Subject: Lunch\r\nDate Sent: 2001-12-25 10:15:00\r\n\r\n\r\n";
  EXPECT_EQ(f->PrintBox.Text(), header + "Shall we meet?");
  QTextCursor c(f->PrintBox.Document());
  // charFormat describes the character before the cursor, so position 3 looks at a letter inside
  // "Printed".
  c.setPosition(3);
  EXPECT_TRUE(c.charFormat().font().bold());
  EXPECT_EQ(c.charFormat().font().pointSizeF(), 12.0);
  // The character count includes the closing paragraph mark, so two less lies just before the
  // body's last character, well past the bold header.
  c.setPosition(f->PrintBox.Document()->characterCount() - 2);
  EXPECT_FALSE(c.charFormat().font().bold());
  EXPECT_TRUE(IsOpen(f));
}

TEST_F(Commands, PrintOffersTheSelectionOnlyWhenTextIsSelectedAndACancelPrintsNothing) {
  frmDisp* f = Open(Message("From: a@example.org\r\nSubject: s", "some text"));
  // Selects "some", which must turn on the selection choice in the dialog.
  f->txtRecv.SetSelStart(0);
  f->txtRecv.SetSelLength(4);
  prompter.ExpectDialogCancel(dlg::Prompter::DialogKind::Printer);
  Press(*f, "Print");
  EXPECT_EQ(prompter.Prompts().back().Flags & dlg::cdlPDSelection, dlg::cdlPDSelection);
  // The box is still empty after a cancel, so it may be filled only once the dialog has been
  // accepted.
  EXPECT_EQ(f->PrintBox.Text(), "");
}

// ---------------------------------------------------------------- raw header, browser group

TEST_F(Commands, RawHeaderOpensANewWindowOnEveryClick) {
  frmDisp* f = Open(Message("From: a@example.org\r\nSubject: s\r\nX-Thing: 1", "x"));
  Press(*f, "Headers");
  Press(*f, "Headers");
  std::vector<frmHeader*> windows;
  // The viewer itself is among the loaded forms, so the cast picks out the header windows.
  for (ui::Form* form : ui::Form::LoadedForms())
    if (auto* h = dynamic_cast<frmHeader*>(form)) windows.push_back(h);
  ASSERT_EQ(windows.size(), 2u);
  // The header lines come through unparsed, X-Thing included, and without the blank line that ends
  // them.
  EXPECT_EQ(windows[0]->txtRTF.Text(), "From: a@example.org\r\nSubject: s\r\nX-Thing: 1");
  EXPECT_TRUE(windows[1]->Visible());
  EXPECT_TRUE(IsOpen(f));
}

TEST_F(Commands, TheBrowserGroupRunsNothing) {
  frmDisp* f = Open(Message("From: a@example.org\r\nSubject: s", "x"));
  for (const char* key : {"GoBack", "GoForward", "Go Home"}) Press(*f, key);
  EXPECT_TRUE(prompter.Prompts().empty());
  EXPECT_TRUE(IsOpen(f));
  // Main is not called in this test, so the viewer is the one form there may be.
  EXPECT_EQ(ui::Form::LoadedForms().size(), 1u);
}

}  // namespace
