// The filter engine on single messages: which filters match (the AND/OR rule as a table), the
// actions and their order, copy and move targets, the reply window, the plug-in hooks, and that
// the file is parsed once while it does not change.
#include "FiltersTestSupport.h"
#include "filters/PluginMenus.h"
#include "filters/PluginTable.h"

using namespace orvane::test;

namespace {

using Engine = FiltersTest;

// One row of the AND/OR table. FilterMatches answers with three values here: 1 when the filter
// hits, 99 when it misses, and 0 when the section holds no condition at all, so a filter with
// actions only is told apart from one whose conditions failed.
struct MatchCase {
  const char* name;
  std::string section;  // keys of filt0 after "tofilter0=1"
  std::uint8_t expected;
};

// WithParamInterface adds only the parameter. FiltersTest is already a googletest fixture, so
// deriving from TestWithParam as well would bring in a second Test base.
class FilterMatching : public FiltersTest, public ::testing::WithParamInterface<MatchCase> {};

// The message: subject "Your INVOICE for March", from Ann, body "Hello...", to bob.
TEST_P(FilterMatching, AndNeedsEveryConditionOrAnyOneAndNoConditionNeverMatches) {
  Filters("[main]\r\nlength=1\r\n[filt0]\r\ntofilter0=1\r\n" + GetParam().section);
  MessageRecord m = Message("Your INVOICE for March");
  // k picks the section, so 0 stands for [filt0].
  std::int16_t k = 0;
  std::int32_t mailbox = 1;
  EXPECT_EQ(FilterMatches(m, k, mailbox), GetParam().expected) << GetParam().name;
}

// The same misses give different results under the two rules: invoice hits and carol misses, which
// is 99 under AND, while absent misses and bob@ hits, which is 1 under OR. The message's text is
// compared in lower case but the keyword is taken as written, so INVOICE finds nothing even in a
// subject that contains it. In the last row the empty keysubj0 ends the list before keysubj1 is
// read, which leaves no condition and gives 0, not 99.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterMatching,
    ::testing::Values(
        MatchCase{"no condition", "delete=1\r\n", 0},
        MatchCase{"lower keyword hits capitals", "keysubj0=invoice\r\n", 1},
        MatchCase{"a capital keyword never hits", "keysubj0=INVOICE\r\n", 99},
        MatchCase{"AND: both hit", "keysubj0=invoice\r\nkeyfrom0=ann@\r\n", 1},
        MatchCase{"AND: one misses", "keysubj0=invoice\r\nkeyfrom0=carol\r\n", 99},
        MatchCase{"AND: two of one category, one misses", "keysubj0=invoice\r\nkeysubj1=april\r\n", 99},
        MatchCase{"missing boolean is AND", "keybody0=hello\r\nkeyto0=nobody\r\n", 99},
        MatchCase{"OR: one hits", "boolean=False\r\nkeybody0=absent\r\nkeyto0=bob@\r\n", 1},
        MatchCase{"OR: none hits", "boolean=false\r\nkeybody0=absent\r\nkeyhead0=nothing\r\n", 99},
        MatchCase{"header block", "keyhead0=x-tag: header-only\r\n", 1},
        MatchCase{"AND with a condition plug-in that says no", "keysubj0=invoice\r\nplugin0=OrvaneTest.Recorder\r\n", 99},
        MatchCase{"OR with a condition plug-in that says no", "boolean=False\r\nkeysubj0=invoice\r\nplugin0=OrvaneTest.Recorder\r\n", 1},
        MatchCase{"a plug-in that cannot be made does not hit", "plugin0=No.Such.Class\r\n", 99},
        MatchCase{"list ends at the first empty entry", "keysubj0=\r\nkeysubj1=invoice\r\n", 0}),
    CaseNumber());

// The x at tofilter1 ends the list, so the 0 at tofilter2 is not reached. The 99 for mailbox 0
// also shows that x is not read as the number 0.
TEST_F(Engine, TheMailboxListEndsAtItsFirstEntryThatIsNoNumber) {
  Filters("[main]\r\nlength=1\r\n[filt0]\r\ntofilter0=1\r\ntofilter1=x\r\ntofilter2=0\r\nkeysubj0=a\r\n");
  MessageRecord m = Message("a");
  std::int16_t k = 0;
  std::int32_t zero = 0, one = 1, two = 2;
  EXPECT_EQ(FilterMatches(m, k, zero), 99);
  EXPECT_EQ(FilterMatches(m, k, one), 1);
  EXPECT_EQ(FilterMatches(m, k, two), 99);
}

TEST_F(Engine, ALengthThatIsNoNumberRunsNoFilter) {
  Filters("[main]\r\nlength=abc\r\n[filt0]\r\ntofilter0=1\r\nkeysubj0=a\r\ndelete=1\r\n");
  MessageRecord m = Message("a");
  std::int32_t mailbox = 1;
  // ApplyFilters returns 0 to keep the message and -1 to drop it from the checked mailbox. If abc
  // were read as 0, [filt0] would still run, because length is the last index and not a count, and
  // its delete=1 would give -1.
  EXPECT_EQ(ApplyFilters(m, mailbox), 0);
  // With the file gone the result is the same: no filter runs and the message is kept.
  std::remove(filters::FilterFilePath().c_str());
  EXPECT_EQ(ApplyFilters(m, mailbox), 0);
}

TEST_F(Engine, EveryMatchingFilterActsInOrderUpToAndIncludingLength) {
  // "length" 2 and three sections: all three are tested.
  Filters("[main]\r\nlength=2\r\n"
          "[filt0]\r\ntofilter0=1\r\nkeysubj0=a\r\nplayen=1\r\nplayfle=/s/zero.wav\r\n"
          "[filt1]\r\ntofilter0=1\r\nkeysubj0=zzz\r\nplayen=1\r\nplayfle=/s/one.wav\r\n"
          "[filt2]\r\ntofilter0=1\r\nkeysubj0=a\r\nplayen=1\r\nplayfle=/s/two.wav\r\ntxtalen=1\r\ntxtaltxt=Look\r\n");
  // Subject "a" hits filt0 and filt2 and misses filt1's zzz, so the expected sounds skip one.wav.
  // They also show that neither a hit nor a miss stops the filters after it.
  MessageRecord m = Message("a");
  std::int32_t mailbox = 1;
  // The answer has to be queued before ApplyFilters runs, because the text alert opens its box
  // during that call.
  prompter.ExpectMsgBox("Filter Message: Look", platform::dialogs::vbOK);
  EXPECT_EQ(ApplyFilters(m, mailbox), 0);
  EXPECT_EQ(sounds, (std::vector<std::string>{"/s/zero.wav", "/s/two.wav"}));
  EXPECT_EQ(prompter.Prompts().back().Style, platform::dialogs::vbExclamation | platform::dialogs::vbOKOnly);
}

// One row of actions for a filter that always matches the message, with what ApplyFilters must
// return and leave behind.
struct ActionCase {
  const char* name;
  std::string actions;
  std::int16_t result;
  std::vector<std::size_t> counts;  // messages in mailboxes 0..3 afterwards
  // True only for a target that is a mailbox but cannot be written. A target that is no mailbox at
  // all, such as an empty one, x or 9, leaves it false and shows in the status text instead.
  bool storeFailed = false;
  std::string status;  // a part of the status text, "" for none expected
};

class FilterActions : public FiltersTest, public ::testing::WithParamInterface<ActionCase> {};

TEST_P(FilterActions, CopyMoveAndDeleteLeaveTheMessageWhereTheySay) {
  // Mailbox 3 cannot be written: its index path is a folder.
  ASSERT_TRUE(platform::files::CreateFolder(OrvaneMsgIO::MailboxFilePath(3, 1)));
  Filters("[main]\r\nlength=1\r\n[filt0]\r\ntofilter0=1\r\nkeysubj0=invoice\r\n" + GetParam().actions);
  MessageRecord m = Message("invoice");
  std::int32_t mailbox = 1;
  // Clears the status first, so that a text found below comes from this call.
  SetStatus("");
  // ApplyFilters only reports what should become of the message and stores the copies; putting a
  // kept message into its own mailbox is left to the caller. That is why rows with result 0 still
  // expect 0 messages in mailbox 1, unless a copy is aimed there.
  EXPECT_EQ(ApplyFilters(m, mailbox), GetParam().result) << GetParam().name;
  EXPECT_EQ(filters::TakeFilterStoreFailure(), GetParam().storeFailed);
  // Taking the failure also clears it, so a second call must give false. Otherwise one failed copy
  // would count against later messages too.
  EXPECT_FALSE(filters::TakeFilterStoreFailure());
  // Mailbox 3 is left out, since its index path is a folder here. Each row therefore gives three
  // counts, for mailboxes 0, 1 and 2.
  for (long box = 0; box < 3; ++box)
    EXPECT_EQ(StoredTexts(box).size(), GetParam().counts[std::size_t(box)]) << GetParam().name << " mailbox " << box;
  if (!GetParam().status.empty()) {
    EXPECT_NE(f->Label7.Caption().find(GetParam().status), std::string::npos) << f->Label7.Caption();
  }
}

// Two kinds of failed copy part ways when delete=1 is set. With copyto=3 the write fails: the
// result stays -1 and the failure flag tells the caller that a copy is missing. With an empty
// target, x or 9 there is nowhere to file the message, so the delete is overruled and the result
// is 0, even when the other copy was stored in mailbox 2. A bad target counts only while its copy
// is switched on: copyen=0 with an empty copyto still deletes.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterActions,
    ::testing::Values(
        ActionCase{"copy and delete", "copyen=1\r\ncopyto=2\r\ndelete=1\r\n", -1, {0, 0, 1}, false, ""},
        ActionCase{"copy keeps", "copyen=1\r\ncopyto=2\r\n", 0, {0, 0, 1}, false, ""},
        // The second copy box ("moveen") is a copy too: it takes nothing away.
        ActionCase{"second copy keeps", "moveen=1\r\nmoveto=2\r\n", 0, {0, 0, 1}, false, ""},
        ActionCase{"second copy and delete", "moveen=1\r\nmoveto=2\r\ndelete=1\r\n", -1, {0, 0, 1}, false, ""},
        ActionCase{"second copy into the checked mailbox", "moveen=1\r\nmoveto=1\r\n", 0, {0, 1, 0}, false, ""},
        ActionCase{"move that cannot store keeps", "moveen=1\r\nmoveto=3\r\n", 0, {0, 0, 0}, true,
                   "could not be stored"},
        ActionCase{"copy that cannot store", "copyen=1\r\ncopyto=3\r\ndelete=1\r\n", -1, {0, 0, 0}, true,
                   "could not be stored"},
        ActionCase{"empty copy target is skipped", "copyen=1\r\ncopyto=\r\n", 0, {0, 0, 0}, false, "is not a mailbox"},
        ActionCase{"letters as a move target", "moveen=1\r\nmoveto=x\r\n", 0, {0, 0, 0}, false, "is not a mailbox"},
        ActionCase{"no such account", "copyen=1\r\ncopyto=9\r\n", 0, {0, 0, 0}, false, "is not a mailbox"},
        ActionCase{"flags other than 1 are off", "copyen=yes\r\ncopyto=2\r\ndelete=true\r\n", 0, {0, 0, 0}, false, ""},
        // Filing elsewhere, then deleting: without a mailbox to file into, nothing is deleted.
        ActionCase{"an emptied copy target keeps the message", "copyen=1\r\ncopyto=\r\ndelete=1\r\n", 0, {0, 0, 0},
                   false, "kept, not deleted"},
        ActionCase{"letters as a second copy target keep it", "moveen=1\r\nmoveto=x\r\ndelete=1\r\n", 0, {0, 0, 0},
                   false, "kept, not deleted"},
        ActionCase{"one copy stored, the other's account gone", "copyen=1\r\ncopyto=2\r\nmoveen=1\r\nmoveto=9\r\ndelete=1\r\n",
                   0, {0, 0, 1}, false, "kept, not deleted"},
        ActionCase{"a copy that is off loses nothing", "copyen=0\r\ncopyto=\r\ndelete=1\r\n", -1, {0, 0, 0}, false, ""}),
    CaseNumber());

TEST_F(Engine, ACopyIntoAMailboxThatHoldsTheMessageIsNotStoredTwice) {
  Filters("[main]\r\nlength=1\r\n[filt0]\r\ntofilter0=1\r\nkeysubj0=a\r\ncopyen=1\r\ncopyto=2\r\n");
  MessageRecord m = Message("a");
  std::int32_t mailbox = 1;
  EXPECT_EQ(ApplyFilters(m, mailbox), 0);
  // The second run stands for a later check that meets the same message again. Finding the copy
  // already there counts as success, so no store failure is raised.
  EXPECT_EQ(ApplyFilters(m, mailbox), 0);
  EXPECT_EQ(StoredTexts(2).size(), 1u);
  EXPECT_FALSE(filters::TakeFilterStoreFailure());
}

TEST_F(Engine, ACopyIsStoredBesideTheTargetsOwnMessageOfTheSameUniqueId) {
  // Mailbox 2's own message 1, from its own server.
  MessageRecord own = Message("own");
  own.Uidl = "1";
  ASSERT_EQ(StoreMessage(2, 0, own), 1);
  Filters("[main]\r\nlength=1\r\n[filt0]\r\ntofilter0=1\r\nkeysubj0=a\r\ncopyen=1\r\ncopyto=2\r\ndelete=1\r\n");
  // Message 1 of account 1's server is another message.
  MessageRecord m = Message("a");
  // Same id as the message already in mailbox 2, but different text. If the id alone decided, the
  // copy would be taken for a duplicate, and delete=1 would then lose the message.
  m.Uidl = "1";
  std::int32_t mailbox = 1;
  EXPECT_EQ(ApplyFilters(m, mailbox), -1);
  EXPECT_FALSE(filters::TakeFilterStoreFailure());
  ASSERT_EQ(StoredTexts(2).size(), 2u);
  // The copy's id names the account it came from: mailbox 2's check knows its own 1 only.
  const std::vector<std::string> ids = StoredUidls(2);
  EXPECT_EQ(ids[0], "1");
  EXPECT_EQ(ids[1].front(), '\x1F');
  // The copy's id is the 0x1F byte, a part for the source account, 0x1F again and the server's own
  // id. The literal is split in two because "\x1F1" would be read as a single hex escape.
  EXPECT_EQ(ids[1].substr(ids[1].size() - 2), "\x1F" "1");
  // The copy's marked id must not appear as a plain 1, or a check of mailbox 2 could take its own
  // server's message 1 for one already stored.
  EXPECT_EQ(OrvaneMsgIO::StoredUidls(2).count("1"), 1u);
  // The same message from the same account again: stored already.
  EXPECT_EQ(ApplyFilters(m, mailbox), -1);
  EXPECT_EQ(StoredTexts(2).size(), 2u);
  EXPECT_FALSE(filters::TakeFilterStoreFailure());
  // The same id from another account is another message.
  std::int32_t spare = 3;
  // Only the source mailbox changes, from 1 to 3. There is no delete in this filter, so the result
  // is 0, and the third text in mailbox 2 shows that the account is part of the copy's identity.
  Filters("[main]\r\nlength=1\r\n[filt0]\r\ntofilter0=3\r\nkeysubj0=a\r\ncopyen=1\r\ncopyto=2\r\n");
  EXPECT_EQ(ApplyFilters(m, spare), 0);
  EXPECT_EQ(StoredTexts(2).size(), 3u);
}

// Work (1), Bills (2) and Spare (3) have no user and no server, as a check plug-in's accounts:
// their copies' marks differ by the account's number only. Work and Bills copy their reports
// into Spare; Work is removed, Bills becomes account 1 and Spare account 2. Bills' own report of
// Work's id is another message and is stored; Bills' report copied before is still stored once.
TEST_F(Engine, AfterARemovalRenumbersTheAccountsACopyIsAlreadyStoredOnlyForTheSameMessage) {
  // Source and id go into both subject and body, so two reports with the same id still differ in
  // content. The test needs that once the account numbers shift.
  auto report = [](const std::string& from, const std::string& id) {
    MessageRecord m = Message("report of " + from + " " + id);
    m.Body = "The report of " + from + ", number " + id + ".";
    m.Uidl = id;
    return m;
  };
  Filters("[main]\r\nlength=1\r\n[filt0]\r\ntofilter0=1\r\ntofilter1=2\r\nkeysubj0=report\r\ncopyen=1\r\n"
          "copyto=3\r\ndelete=1\r\n");
  std::int32_t work = 1, bills = 2;
  MessageRecord workReport = report("work", "7"), billsEarlier = report("bills", "8");
  EXPECT_EQ(ApplyFilters(workReport, work), -1);
  EXPECT_EQ(ApplyFilters(billsEarlier, bills), -1);
  ASSERT_EQ(StoredTexts(3).size(), 2u);

  // cmdRemove acts on the selected account, so Work must be selected first.
  f->List1.SetListIndex(1);
  prompter.ExpectMsgBox("Delete selected user and all their emails?", platform::dialogs::vbOK);
  f->cmdRemove_Click();
  ASSERT_EQ(GetRegSetting("E1"), "Bills");
  ASSERT_EQ(GetRegSetting("E2"), "Spare");

  // The same filter for the accounts' new numbers.
  Filters("[main]\r\nlength=1\r\n[filt0]\r\ntofilter0=1\r\nkeysubj0=report\r\ncopyen=1\r\ncopyto=2\r\n"
          "delete=1\r\n");
  // Bills now has the number Work had, so its report 7 gets the same mark as Work's stored report
  // 7. Only the content tells them apart. Were it judged by the mark, it would count as stored, be
  // dropped by delete=1 and be lost.
  bills = 1;
  MessageRecord billsReport = report("bills", "7");
  EXPECT_EQ(ApplyFilters(billsReport, bills), -1);
  EXPECT_FALSE(filters::TakeFilterStoreFailure());
  // The opposite case: report 8 was stored when Bills was account 2, so its old mark differs from
  // the one it would get now. It must still be recognised as the same message.
  MessageRecord billsAgain = report("bills", "8");
  EXPECT_EQ(ApplyFilters(billsAgain, bills), -1);
  EXPECT_FALSE(filters::TakeFilterStoreFailure());
  const std::vector<std::string> texts = StoredTexts(2);
  // Two copies from before the removal plus Bills' report 7; the repeated report 8 adds none. They
  // are read from mailbox 2 because Spare moved there from 3.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_NE(texts[0].find("The report of work, number 7."), std::string::npos);
  EXPECT_NE(texts[1].find("The report of bills, number 8."), std::string::npos);
  EXPECT_NE(texts[2].find("The report of bills, number 7."), std::string::npos);
  ExpectAllPromptsAnswered(prompter);
}

TEST_F(Engine, ACopyIntoTheCheckedMailboxKeepsTheIdItsServerGave) {
  Filters("[main]\r\nlength=1\r\n[filt0]\r\ntofilter0=1\r\nkeysubj0=a\r\ncopyen=1\r\ncopyto=1\r\n");
  MessageRecord m = Message("a");
  std::int32_t mailbox = 1;
  EXPECT_EQ(ApplyFilters(m, mailbox), 0);
  // A copy into the checked mailbox gets no account mark. With one, the caller's store below would
  // not recognise the message and would add it a second time.
  EXPECT_EQ(StoredUidls(1), std::vector<std::string>{"uid-a"});
  // The caller's own store finds it there: one message.
  EXPECT_EQ(OrvaneMsgIO::StoreMessageWithResult(1, 1, m), OrvaneMsgIO::StoreResult::AlreadyStored);
}

TEST_F(Engine, FiltersThatCopyOneMessageIntoOneMailboxStoreItOnce) {
  // With a unique id into mailbox 2, and without one (a server without UIDL) into mailbox 3.
  for (const auto& [target, uidl] : {std::pair<int, std::string>{2, "uid-a"}, {3, ""}}) {
    const std::string to = std::to_string(target);
    Filters("[main]\r\nlength=2\r\n"
            "[filt0]\r\ntofilter0=1\r\nkeysubj0=a\r\ncopyen=1\r\ncopyto=" + to + "\r\nmoveen=1\r\nmoveto=" + to +
            "\r\n[filt1]\r\ntofilter0=1\r\nkeybody0=hello\r\ncopyen=1\r\ncopyto=" + to + "\r\n");
    MessageRecord m = Message("a");
    m.Uidl = uidl;
    std::int32_t mailbox = 1;
    EXPECT_EQ(ApplyFilters(m, mailbox), 0);
    EXPECT_EQ(StoredTexts(target).size(), 1u) << "id \"" << uidl << "\"";
    // A message without an id is stored without one, so no mark is made up for it.
    EXPECT_EQ(StoredUidls(target).front().empty(), uidl.empty());
  }
}

TEST_F(Engine, TheTargetAccountsCheckFetchesItsOwnMessagesOfTheIdsACopyCarries) {
  Filters("[main]\r\nlength=1\r\n[filt0]\r\ntofilter0=1\r\nkeysubj0=work\r\ncopyen=1\r\ncopyto=2\r\n");
  // Both servers number their messages.
  Pop3TestServer work({{"1", MessageText("work 1")}});
  Pop3TestServer bills({{"1", MessageText("bills 1")}, {"2", MessageText("bills 2")}});
  UseServer(work);
  ASSERT_TRUE(RunCheck());
  ASSERT_EQ(StoredTexts(2), std::vector<std::string>{MessageText("work 1")});
  f->List1.SetListIndex(2);
  UseServer(bills);
  ASSERT_TRUE(RunCheck());
  std::vector<std::string> lines;
  for (const auto& c : bills.Commands())
    if (c.Verb == "UIDL" || c.Verb == "RETR" || c.Verb == "DELE") lines.push_back(c.Line);
  // If the copy of Work's message 1 passed for Bills' own 1, RETR 1 would be missing and DELE 1
  // would remove a message that was not fetched. The DELE commands come only after both messages
  // have been retrieved.
  EXPECT_EQ(lines, (std::vector<std::string>{"UIDL 1", "RETR 1", "UIDL 2", "RETR 2", "DELE 1", "DELE 2"}));
  EXPECT_EQ(StoredTexts(2), (std::vector<std::string>{MessageText("work 1"), MessageText("bills 1"),
                                                      MessageText("bills 2")}));
}

// The Recorder's true does not stop the plug-ins listed after it, and the failure of the last one
// does not undo the drop. The numbers #1 to #3 in the log show that each entry gets its own
// object, even when the class is the same.
TEST_F(Engine, ActionPluginsAreAllCalledAndOneTrueDropsTheMessage) {
  Filters("[main]\r\nlength=1\r\n[filt0]\r\ntofilter0=1\r\nkeysubj0=match\r\n"
          "plugina0=OrvaneTest.Recorder\r\nplugina1=OrvaneTest.Recorder\r\nplugina2=OrvaneTest.Failing\r\n");
  MessageRecord m = Message("match me");
  std::int32_t mailbox = 1;
  EXPECT_EQ(ApplyFilters(m, mailbox), -1);
  const std::string log = Log();
  // The arguments in the order a plug-in receives them: recipient, header block, subject, body, a
  // 16-bit zero and sender. Existing plug-ins depend on this order.
  const std::string call = "AFilter(&\"bob@example.org\", &\"" + m.HeaderBlock +
                           "\", &\"match me\", &\"Hello.\r\nSecond line.\", i16:0, &\"Ann <ann@example.com>\")";
  EXPECT_NE(log.find("OrvaneTest.Recorder#1 " + call), std::string::npos) << log;
  EXPECT_NE(log.find("OrvaneTest.Recorder#2 " + call), std::string::npos) << log;
  EXPECT_NE(log.find("OrvaneTest.Failing#3 AFilter"), std::string::npos) << log;
  EXPECT_NE(f->Label7.Caption().find("OrvaneTest.Failing could not be used"), std::string::npos);
}

struct ReplyCase {
  std::string from, replyTo, recipient;
};

class ReplyRecipient : public FiltersTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(ReplyRecipient, OneReplyWindowFromTheReceivingAccount) {
  // Two filters ask for a reply; the message arrives in mailbox 2 while account 1 is selected.
  Filters("[main]\r\nlength=2\r\n[filt0]\r\ntofilter0=2\r\nkeysubj0=s\r\nareply=1\r\n"
          "[filt1]\r\ntofilter0=2\r\nkeybody0=line\r\nareply=1\r\n");
  MessageRecord m = Message("s", GetParam().from, "one\r\ntwo line");
  m.ReplyTo = GetParam().replyTo;
  std::int32_t mailbox = 2;
  EXPECT_EQ(ApplyFilters(m, mailbox), 0);
  auto windows = ComposeWindows();
  // Both filters match, one by subject and one by body, and both ask for a reply, yet a message
  // gets a single window.
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->txtTo.Text(), GetParam().recipient);
  EXPECT_EQ(windows[0]->txtSubject.Text(), "Re: s");
  EXPECT_EQ(windows[0]->txtRecv.Text(), GetParam().from + " writes:\r\n\r\n> one\r\n> two line\r\n\r\n");
  // The window carries the receiving mailbox, 2, while the selection in the main window stays on
  // account 1. Taking the selected account would answer from the wrong address.
  EXPECT_EQ(windows[0]->Tag, "2");
  EXPECT_EQ(f->List1.ListIndex(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplyRecipient,
                         ::testing::Values(ReplyCase{"Ann <ann@example.com>", "", "ann@example.com"},
                                           ReplyCase{"Ann <ann@example.com>", "Desk <desk@example.net>",
                                                     "Desk <desk@example.net>"},
                                           ReplyCase{"ann@example.com <Ann>", "", "ann@example.com"},
                                           ReplyCase{"ann@example.com (Ann Example)", "", "ann@example.com"},
                                           ReplyCase{"ann@example.com", "", "ann@example.com"},
                                           ReplyCase{"Ann Example>", "", "Ann Example>"}),
                         CaseNumber());

TEST_F(Engine, TheFileIsParsedOnceWhileItDoesNotChangeAndAgainWhenItDoes) {
  Filters("[main]\r\nlength=1\r\n[filt0]\r\ntofilter0=1\r\nkeysubj0=a\r\ndelete=1\r\n");
  // Old enough that its stamp is trusted.
  const std::string path = filters::FilterFilePath();
  struct timespec old[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
  std::int32_t mailbox = 1;
  // Odd rounds send "a" and are dropped, even rounds send "b" and are kept. The alternating
  // results show that the filters really run for each message while the file is parsed once.
  for (int i = 0; i < 20; ++i) {
    MessageRecord m = Message(i % 2 ? "a" : "b");
    EXPECT_EQ(ApplyFilters(m, mailbox), i % 2 ? -1 : 0);
  }
  EXPECT_EQ(filters::FilterFileParseCount(), 1);
  // Saved in the editor between two messages: the next message sees the change.
  WriteIniValue("filt0", "keysubj0", "b", path);
  MessageRecord b = Message("b");
  // "b" was kept in the loop above and is dropped now, so the new keyword is in use. The parse
  // count goes up by exactly one.
  EXPECT_EQ(ApplyFilters(b, mailbox), -1);
  EXPECT_EQ(filters::FilterFileParseCount(), 2);
}

TEST_F(Engine, TheCheckPluginsMessagesGoThroughTheFilters) {
  // A mail-check plug-in chosen as the account's server type, from the table.
  PluginTable::Append("OrvaneTest.Recorder", "Recorder", "1", PluginTable::kCheck);
  RebuildPluginMenus(*f);
  ASSERT_TRUE(f->mnuSSep.Exists(1));
  f->mnuSSep_Click(1);
  // It says 500 and fills 3.
  plugin.script("CheckMail.count", 3);
  // The plug-in claims 500 messages but fills 3, so the check has to go by what was filled and not
  // by the number reported.
  plugin.script("CheckMail.reported", 500);
  Filters("[main]\r\nlength=1\r\n[filt0]\r\ntofilter0=1\r\nkeysubj0=message 2\r\ndelete=1\r\n");
  f->cmdCheckMail_Click();
  EXPECT_EQ(StoredTexts(1), (std::vector<std::string>{"Subject: message 1\r\n\r\nBody 1\r\n",
                                                      "Subject: message 3\r\n\r\nBody 3\r\n"}));
  EXPECT_EQ(Status(), "Task Completed");
  // Dropping message 2 must not shift the ids: message 3 keeps uid-3 and does not take over uid-2.
  EXPECT_EQ(StoredUidls(1), (std::vector<std::string>{"uid-1", "uid-3"}));
}

TEST_F(Engine, ACheckPluginThatFailsGivesAStatusTextAndStoresNothing) {
  // Class list and menu item are set up by hand here, without the table. Menu item 1 goes with the
  // first class in the list.
  CheckPluginClasses = {"OrvaneTest.Failing"};
  f->mnuSSep.Load(1);
  f->mnuSSep_Click(1);
  f->cmdCheckMail_Click();
  EXPECT_TRUE(StoredTexts(1).empty());
  EXPECT_NE(Status().find("could not be used"), std::string::npos) << Status();
  // The failure shows only in the status text; a message box would hold up the check until someone
  // answers it.
  EXPECT_TRUE(prompter.Prompts().empty());
}

}  // namespace
