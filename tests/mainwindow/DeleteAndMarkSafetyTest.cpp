// Delete Selected and the marks when things go wrong: a disk without room for the mailbox
// file's new contents, a kill at every write of a delete of several messages, and a list that
// is out of date because the store was changed under it.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "MessageListFixture.h"
#include "SmallDisk.h"
#include "platform/files/Files.h"
#include "support/app/KilledChild.h"
#include "platform/ui/Form.h"
#include "viewer/frmDisp.h"
#include "viewer/frmPreview.h"
#include "viewer/frmSearch.h"

namespace files = platform::files;
using namespace platform::dialogs;

namespace {

class DeleteAndMarkSafety : public orvane::test::MessageListTest {
 protected:
  void TearDown() override {
    files::SetSyncHook(nullptr);
    files::SetReplaceHook(nullptr);
    files::SetRenameHook(nullptr);
    MessageListTest::TearDown();
  }

  // Mailbox 1 holding "m0" ... "m<n-1>", each with a body of its own of `bodySize` bytes.
  static void Fill(int n, std::size_t bodySize) {
    for (int i = 0; i < n; ++i) {
      std::string body = "Body of m" + std::to_string(i) + "\r\n";
      body += std::string(bodySize - std::min(bodySize, body.size()), char('a' + i % 26));
      AddMessage(1, "m" + std::to_string(i), "U", body);
    }
  }

  // Every message of mailbox 1's index, by subject, as its stored text.
  static std::map<std::string, std::string> StoredTexts() {
    std::map<std::string, std::string> texts;
    const long count = GetMessageCount(1);
    for (long i = 0; i < count; ++i) {
      MessageRecord m;
      EXPECT_TRUE(LoadMessage(1, i, m, false)) << "message " << i;
      texts[m.Subject] = m.HeaderBlock + "\r\n\r\n" + m.Body;
    }
    return texts;
  }

  // Another user of the store library takes message `number` of mailbox 1 out behind the
  // list's back.
  static void TakeOutBehindTheList(std::uint32_t number) {
    char id[256] = {};
    char* idp = id;
    std::int32_t length = 0;
    const std::string index = MailboxFilePath(1, 1), box = MailboxFilePath(1, 2);
    ASSERT_EQ(StoreLib::GetEmailInfo(index.c_str(), number, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, &idp, &length),
              1);
    ASSERT_EQ(StoreLib::DeleteEmailInfo(index.c_str(), number), 1);
    ASSERT_EQ(StoreLib::DeleteStoredEmail(box.c_str(), id, std::uint32_t(length)), 1);
  }

  static frmDisp* NewestViewer() {
    frmDisp* last = nullptr;
    for (platform::ui::Form* form : platform::ui::Form::LoadedForms())
      if (auto* d = dynamic_cast<frmDisp*>(form)) last = d;
    return last;
  }
};

// A delete on a disk without room for the mailbox file's new contents deletes nothing: the
// rows, the index and the mailbox file stay as they were, no temporary file is left, and the
// user is told that the text could not be removed for lack of room.
TEST_F(DeleteAndMarkSafety, ADeleteWithoutRoomOnTheDiskDeletesNothingAndSaysSo) {
  orvane::test::SmallDisk disk(1024 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small file system here";
  UserDataDir = disk.Folder();
  Fill(30, 20 * 1024);  // about 600 KB: the rest of the disk holds no second copy
  const std::string indexBefore = orvane::test::ReadFileBytes(MailboxFilePath(1, 1));
  const std::string boxBefore = orvane::test::ReadFileBytes(MailboxFilePath(1, 2));
  struct statvfs before {};
  ASSERT_EQ(statvfs(UserDataDir.c_str(), &before), 0);
  ASSERT_LT(std::uint64_t(before.f_bavail) * before.f_frsize, boxBefore.size());

  frmMain& f = Showing(1);
  f.RefreshMessageList();
  struct Case {
    const char* what;
    std::vector<int> rows;  // empty: the viewer's Delete on message 4
    const char* told;
  };
  const Case cases[] = {
      {"one row", {3},
       "The message's text could not be removed from the mailbox file for lack of room on the disk, so the "
       "message was not deleted; it is still in the mailbox."},
      {"three rows", {0, 12, 29},
       "The messages' texts could not be removed from the mailbox file for lack of room on the disk, so the "
       "messages were not deleted; they are still in the mailbox."},
      {"the viewer's Delete", {},
       "The message's text could not be removed from the mailbox file for lack of room on the disk, so the "
       "message was not deleted; it is still in the mailbox."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frmDisp* viewer = nullptr;
    if (c.rows.empty()) {
      Select(f, {4});
      f.mnuView_Click();
      viewer = NewestViewer();
      ASSERT_NE(viewer, nullptr);
      prompter.ExpectMsgBox("Delete current message?", vbYes);
      prompter.ExpectMsgBox(c.told, vbOK);
      viewer->Toolbar1_ButtonClick(viewer->Toolbar1.Buttons()("Delete"));
      // The window stays: its message is still there.
      EXPECT_EQ(NewestViewer(), viewer);
    } else {
      Select(f, c.rows);
      prompter.ExpectMsgBox("Delete selected message?", vbOK);
      prompter.ExpectMsgBox(c.told, vbOK);
      f.mnuDelete_Click();
    }
    orvane::test::ExpectAllPromptsAnswered(prompter);
    EXPECT_EQ(f.lstEmails.ListItems().Count(), 30);
    EXPECT_EQ(GetMessageCount(1), 30);
    // Opening message 4 marked it read in the index; nothing else changed.
    std::string index = orvane::test::ReadFileBytes(MailboxFilePath(1, 1));
    EXPECT_EQ(index.size(), indexBefore.size());
    EXPECT_EQ(orvane::test::ReadFileBytes(MailboxFilePath(1, 2)), boxBefore);
    EXPECT_EQ(files::ListFiles(UserDataDir + "*.tmp-*").size() + files::ListFiles(UserDataDir + ".*tmp-*").size(), 0u);
    if (viewer) viewer->Unload();
  }
  EXPECT_EQ(SubjectsByKey(f).front(), "m0");
  EXPECT_EQ(SubjectsByKey(f).back(), "m29");
  platform::ui::Form::DiscardAll();
}

// Delete Selected of four rows of twelve, killed at each of its writes in turn (each sync,
// replacement and rename): the index holds the twelve messages or the eight, and every message
// it holds is whole, byte for byte; the mailbox file is the old one or the new one.
TEST_F(DeleteAndMarkSafety, AKillAtAnyWriteOfADeleteLeavesTheOldMessagesOrTheNewOnes) {
  Fill(12, 3000);
  const std::map<std::string, std::string> all = StoredTexts();
  ASSERT_EQ(all.size(), 12u);
  const std::string indexBefore = orvane::test::ReadFileBytes(MailboxFilePath(1, 1));
  const std::string boxBefore = orvane::test::ReadFileBytes(MailboxFilePath(1, 2));
  const std::set<std::string> deleted = {"m1", "m4", "m5", "m11"};
  frmMain& f = Showing(1);

  bool finished = false;
  std::set<std::size_t> counts;
  int k = 1;
  for (; !finished && k < 100; ++k) {
    SCOPED_TRACE("killed at write " + std::to_string(k));
    orvane::test::WriteFileBytes(MailboxFilePath(1, 1), indexBefore);
    orvane::test::WriteFileBytes(MailboxFilePath(1, 2), boxBefore);
    OrvaneMsgIO::ForgetStoreState();
    f.RefreshMessageList();
    Select(f, {1, 4, 5, 11});
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      KillAtWriteStep(k);
      prompter.ExpectMsgBox("Delete selected message?", vbOK);
      f.mnuDelete_Click();
      _exit(GetMessageCount(1) == 8 ? 0 : 1);
    }
    const std::optional<int> ended = WaitForChild(child);
    if (!ended) FAIL() << "the delete did not end";
    const int status = *ended;
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0) << "the delete failed without a kill";
      finished = true;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }

    // What a later start finds.
    OrvaneMsgIO::ForgetStoreState();
    const std::map<std::string, std::string> now = StoredTexts();
    counts.insert(now.size());
    const bool old = now.size() == 12;
    ASSERT_TRUE(old || now.size() == 8) << now.size();
    for (const auto& [subject, text] : all) {
      if (!old && deleted.count(subject)) {
        EXPECT_EQ(now.count(subject), 0u) << subject;
        continue;
      }
      ASSERT_EQ(now.count(subject), 1u) << subject;
      EXPECT_EQ(now.at(subject), text) << subject;
    }
    const std::string box = orvane::test::ReadFileBytes(MailboxFilePath(1, 2));
    if (old) {
      EXPECT_EQ(box, boxBefore);
    } else if (box != boxBefore) {
      for (const std::string& subject : deleted) EXPECT_EQ(box.find("Subject: " + subject + "\r\n"), std::string::npos);
      for (const auto& [subject, text] : now) EXPECT_NE(box.find(text), std::string::npos) << subject;
    }
    if (HasFailure()) break;
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(counts, (std::set<std::size_t>{12, 8}));
  EXPECT_GT(k, 3);
}

// Delete Selected leaves the rows, in the order shown, and the counts that reading the list
// again gives: when the list showed the mailbox as it was, and when another program had added a
// message it did not show yet.
TEST_F(DeleteAndMarkSafety, AfterADeleteTheListShowsWhatReadingItAgainShows) {
  struct Case {
    const char* what;
    std::vector<int> rows;
    bool addedByOthers;
  };
  const Case cases[] = {
      {"rows at the start, the middle and the end", {0, 4, 5, 9}, false},
      {"the last row", {9}, false},
      {"a message was added meanwhile", {2, 3}, true},
  };
  // Each row as shown: its key, its texts and the store id it keeps.
  auto shown = [](frmMain& f) {
    std::vector<std::string> rows;
    auto& items = f.lstEmails.ListItems();
    for (int k = 1; k <= items.Count(); ++k) {
      auto& row = items(k);
      rows.push_back(row.Key() + "|" + row.Text() + "|" + row.SubItems(1) + "|" + row.SmallIcon() + "|" + row.Tag);
    }
    return rows;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files::DeleteFile(MailboxFilePath(1, 1));
    files::DeleteFile(MailboxFilePath(1, 2));
    OrvaneMsgIO::ForgetStoreState();
    for (int i = 0; i < 10; ++i) AddMessage(1, "m" + std::to_string(i), i % 3 == 0 ? "R" : "U");
    frmMain& f = Showing(1);
    f.RefreshMessageList();
    f.lstEmails.SetSorted(false);
    f.lstEmails.SetSortKey(0);
    f.lstEmails.SetSortOrder(platform::commctl::lvwDescending);
    f.lstEmails.SetSorted(true);
    if (c.addedByOthers) {
      const std::string text = "Subject: late\r\n\r\nlate\r\n";
      const std::string id = "LATELATELATELATE";
      ASSERT_EQ(StoreLib::AddEmailInfo(MailboxFilePath(1, 1).c_str(), "late", 0, "x@y", "", "", "U", "", id.c_str(),
                                       std::int32_t(text.size())),
                1);
      std::string box = orvane::test::ReadFileBytes(MailboxFilePath(1, 2));
      orvane::test::WriteFileBytes(MailboxFilePath(1, 2), box + "\x05" + id + "\x06" + text + "\r\n");
    }
    Select(f, c.rows);
    prompter.ExpectMsgBox("Delete selected message?", vbOK);
    f.mnuDelete_Click();
    orvane::test::ExpectAllPromptsAnswered(prompter);
    const std::vector<std::string> after = shown(f);
    const std::string caption = f.Caption();
    const long messages = f.MessageCount, unread = f.UnreadCount;
    f.RefreshMessageList();
    EXPECT_EQ(after, shown(f));
    EXPECT_EQ(caption, f.Caption());
    EXPECT_EQ(messages, f.MessageCount);
    EXPECT_EQ(unread, f.UnreadCount);
    EXPECT_EQ(long(after.size()), 10 - long(c.rows.size()) + (c.addedByOthers ? 1 : 0));
  }
}

// The store changed under the list (another program deleted message 0): Delete Selected, the
// marks and opening on a row whose message is no longer at its number change nothing, rebuild
// the list and say so; the message now under that number is never touched.
TEST_F(DeleteAndMarkSafety, ACommandOnAListThatIsOutOfDateChangesNothingAndRefreshesIt) {
  struct Case {
    const char* what;
    void (frmMain::*command)();
    std::vector<std::string> statuses;  // of m0 ... m4 before
    const char* nothingDone;
  };
  const Case cases[] = {
      {"Delete Selected", &frmMain::mnuDelete_Click, {"U", "U", "U", "U", "U"}, "nothing was deleted"},
      {"Mark as Read", &frmMain::mnuRgtMarkRead_Click, {"U", "U", "U", "U", "U"}, "no message was marked"},
      {"Mark as Unread", &frmMain::mnuRgtUnr_Click, {"R", "R", "R", "R", "R"}, "no message was marked"},
      {"Mark as Queued", &frmMain::mnuRgtQueue_Click, {"R", "R", "R", "R", "R"}, "no message was marked"},
      // Opening marks the message read.
      {"Open", &frmMain::mnuView_Click, {"U", "U", "U", "U", "U"}, "no message was opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files::DeleteFile(MailboxFilePath(1, 1));
    files::DeleteFile(MailboxFilePath(1, 2));
    OrvaneMsgIO::ForgetStoreState();
    for (int i = 0; i < 5; ++i) AddMessage(1, "m" + std::to_string(i), c.statuses[std::size_t(i)]);
    frmMain& f = Showing(1);
    f.RefreshMessageList();
    // Another program takes message 0 out of the store, through the store library.
    char id[256] = {};
    char* idp = id;
    std::int32_t length = 0;
    const std::string index = MailboxFilePath(1, 1), box = MailboxFilePath(1, 2);
    ASSERT_EQ(StoreLib::GetEmailInfo(index.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     &idp, &length),
              1);
    ASSERT_EQ(StoreLib::DeleteEmailInfo(index.c_str(), 0), 1);
    ASSERT_EQ(StoreLib::DeleteStoredEmail(box.c_str(), id, std::uint32_t(length)), 1);
    const std::string indexBefore = orvane::test::ReadFileBytes(index);
    const std::string boxBefore = orvane::test::ReadFileBytes(box);

    // The user picks "m2", listed as message 2, which is "m3" in the store now.
    Select(f, {2});
    if (c.command == &frmMain::mnuDelete_Click) prompter.ExpectMsgBox("Delete selected message?", vbOK);
    prompter.ExpectMsgBox(std::string("The message list was out of date: the mailbox had changed since it was shown, so ") +
                              c.nothingDone + ". The list now shows the mailbox as it is.",
                          vbOK);
    (f.*c.command)();
    orvane::test::ExpectAllPromptsAnswered(prompter);
    EXPECT_EQ(orvane::test::ReadFileBytes(index), indexBefore);
    EXPECT_EQ(orvane::test::ReadFileBytes(box), boxBefore);
    EXPECT_EQ(SubjectsByKey(f), (std::vector<std::string>{"m1", "m2", "m3", "m4"}));

    // On the list as it is now, the same command acts on the message chosen.
    Select(f, {1});
    if (c.command == &frmMain::mnuDelete_Click) prompter.ExpectMsgBox("Delete selected message?", vbOK);
    (f.*c.command)();
    orvane::test::ExpectAllPromptsAnswered(prompter);
    if (c.command == &frmMain::mnuDelete_Click)
      EXPECT_EQ(StoredSubjects(1), (std::vector<std::string>{"m1", "m3", "m4"}));
    else
      EXPECT_NE(GetMessageStatus(1, 1), c.statuses[2]);
    EXPECT_EQ(GetMessageStatus(2, 1), c.statuses[3]);
    if (c.command == &frmMain::mnuView_Click) {
      frmDisp* viewer = NewestViewer();
      ASSERT_NE(viewer, nullptr);
      EXPECT_EQ(viewer->lblSubject.Caption(), "Subject: m2");
      viewer->Unload();
    }
  }
}

// Find on a mailbox whose list is out of date marks the message it found read in the store, leaves
// the row of another message at that number as it was, and opens a viewer that follows the found
// message when it moves.
TEST_F(DeleteAndMarkSafety, FindOnAListThatIsOutOfDateMarksAndOpensTheMessageItFound) {
  for (int i = 0; i < 5; ++i) AddMessage(1, "m" + std::to_string(i), "U", i == 3 ? "a needle here\r\n" : "hay\r\n");
  frmMain& f = Showing(1);
  f.RefreshMessageList();
  TakeOutBehindTheList(0);  // "m3" is message 2 now; the row MSG2 still shows "m2"

  f.mnuSearch_Click();
  frmSearch& s = platform::ui::SingleInstance<frmSearch>();
  s.txtToFind.SetText("needle");
  s.cmdFind.Press();

  EXPECT_EQ(StoredSubjects(1), (std::vector<std::string>{"m1", "m2", "m3", "m4"}));
  EXPECT_EQ(GetMessageStatus(2, 1), "R");
  EXPECT_EQ(GetMessageStatus(1, 1), "U");
  auto* row = f.lstEmails.ListItems().Find("MSG2");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Text(), "m2");
  EXPECT_EQ(row->SubItems(1), "U");
  frmDisp* viewer = NewestViewer();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(viewer->lblSubject.Caption(), "Subject: m3");
  EXPECT_EQ(viewer->lblMsgNumb.Caption(), "2");
  // The viewer knows its message by its store id: it follows it when a message before it goes.
  TakeOutBehindTheList(0);
  EXPECT_EQ(viewer->MessageNumberNow(), 1);
  viewer->Unload();
  s.Unload();
}

// Copy on a row whose message is no longer at its number copies nothing into the target, rebuilds
// the list and says so; on the list as it is now it copies the message chosen.
TEST_F(DeleteAndMarkSafety, ACopyFromAListThatIsOutOfDateCopiesNothing) {
  for (int i = 0; i < 5; ++i) AddMessage(1, "m" + std::to_string(i), "R");
  frmMain& f = Showing(1);
  f.RefreshMessageList();
  const std::string index = MailboxFilePath(1, 1), box = MailboxFilePath(1, 2);
  char id[256] = {};
  char* idp = id;
  std::int32_t length = 0;
  ASSERT_EQ(StoreLib::GetEmailInfo(index.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   &idp, &length),
            1);
  ASSERT_EQ(StoreLib::DeleteEmailInfo(index.c_str(), 0), 1);
  ASSERT_EQ(StoreLib::DeleteStoredEmail(box.c_str(), id, std::uint32_t(length)), 1);

  Select(f, {2});  // "m2" as listed; "m3" in the store now
  prompter.ExpectMsgBox(
      "The message list was out of date: the mailbox had changed since it was shown, so nothing was copied. The "
      "list now shows the mailbox as it is.",
      vbOK);
  f.mnuRgtSep1_Click(3);  // into Work
  orvane::test::ExpectAllPromptsAnswered(prompter);
  EXPECT_EQ(GetMessageCount(2), 0);
  EXPECT_EQ(SubjectsByKey(f), (std::vector<std::string>{"m1", "m2", "m3", "m4"}));

  Select(f, {1});
  f.mnuRgtSep1_Click(3);
  EXPECT_EQ(StoredSubjects(2), (std::vector<std::string>{"m2"}));
}

// Every command that takes a row's message, on a list made out of date by another program: on
// the row "m2" (message 3 of the store now) it shows, marks, copies or moves nothing, reads the
// list again and says so; on the list as it is then it acts on "m2" and marks only it read.
TEST_F(DeleteAndMarkSafety, EveryCommandOnARowActsOnItsOwnMessageOrOnNone) {
  SaveRegSetting("PreviewWindow", "0");
  auto preview = [](frmMain& f) {
    f.PreviewCurrentMessage();
    return platform::ui::SingleInstance<frmPreview>().txtRecv.Text();
  };
  struct Case {
    const char* what;
    std::function<void(frmMain&)> run;
    const char* nothingDone;
    bool asksOk;  // shows the message in a box
    bool marksRead;
  };
  std::string previewed;
  const Case cases[] = {
      {"View Header", [](frmMain& f) { f.mnuRgtHead_Click(); }, "no message was shown", true, true},
      {"Message Info", [](frmMain& f) { f.mnuRgtInfo_Click(); }, "no message was shown", true, true},
      {"the preview", [&](frmMain& f) { previewed = preview(f); }, "no message was shown", false, false},
      {"Open", [](frmMain& f) { f.mnuView_Click(); }, "no message was opened", false, true},
      {"Copy to Work", [](frmMain& f) { f.mnuRgtSep1_Click(3); }, "nothing was copied", false, true},
      {"Move to Work", [](frmMain& f) { f.mnuRgtSep2_Click(3); }, "nothing was moved", false, true},
      {"the Actions menu's Move", [](frmMain& f) { f.mnuSep3_Click(3); }, "nothing was moved", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (long box : {1L, 2L}) {
      files::DeleteFile(MailboxFilePath(box, 1));
      files::DeleteFile(MailboxFilePath(box, 2));
    }
    OrvaneMsgIO::ForgetStoreState();
    for (int i = 0; i < 5; ++i) AddMessage(1, "m" + std::to_string(i), "U", "Body of m" + std::to_string(i) + "\r\n");
    frmMain& f = Showing(1);
    f.RefreshMessageList();
    TakeOutBehindTheList(0);
    const std::string indexBefore = orvane::test::ReadFileBytes(MailboxFilePath(1, 1));
    const std::string boxBefore = orvane::test::ReadFileBytes(MailboxFilePath(1, 2));

    Select(f, {2});  // "m2" as listed; "m3" in the store now
    previewed.clear();
    prompter.ExpectMsgBox(std::string("The message list was out of date: the mailbox had changed since it was shown, "
                                      "so ") +
                              c.nothingDone + ". The list now shows the mailbox as it is.",
                          vbOK);
    c.run(f);
    orvane::test::ExpectAllPromptsAnswered(prompter);
    EXPECT_EQ(orvane::test::ReadFileBytes(MailboxFilePath(1, 1)), indexBefore);
    EXPECT_EQ(orvane::test::ReadFileBytes(MailboxFilePath(1, 2)), boxBefore);
    EXPECT_EQ(GetMessageCount(2), 0);
    EXPECT_EQ(NewestViewer(), nullptr);
    EXPECT_EQ(previewed.find("m3"), std::string::npos);
    EXPECT_EQ(SubjectsByKey(f), (std::vector<std::string>{"m1", "m2", "m3", "m4"}));

    // On the list as it is now: "m2" and only it.
    Select(f, {1});
    prompter.Clear();
    if (c.asksOk) prompter.ExpectMsgBox(vbOK);
    c.run(f);
    orvane::test::ExpectAllPromptsAnswered(prompter);
    if (c.asksOk) {
      ASSERT_EQ(prompter.Prompts().size(), 1u);
      EXPECT_NE(prompter.Prompts()[0].Text.find("Subject: m2"), std::string::npos);
      EXPECT_EQ(prompter.Prompts()[0].Text.find("m3"), std::string::npos);
    }
    if (std::string(c.what) == "the preview") {
      EXPECT_NE(previewed.find("Body of m2"), std::string::npos);
    }
    if (std::string(c.what) == "Open") {
      frmDisp* viewer = NewestViewer();
      ASSERT_NE(viewer, nullptr);
      EXPECT_EQ(viewer->lblSubject.Caption(), "Subject: m2");
      viewer->Unload();
    }
    const bool moved = std::string(c.what).find("Move") != std::string::npos;
    if (moved || std::string(c.what).find("Copy") != std::string::npos) {
      EXPECT_EQ(StoredSubjects(2), (std::vector<std::string>{"m2"}));
    }
    if (moved) {
      EXPECT_EQ(StoredSubjects(1), (std::vector<std::string>{"m1", "m3", "m4"}));
      EXPECT_EQ(GetMessageStatus(1, 1), "U");  // m3
    } else {
      EXPECT_EQ(StoredSubjects(1), (std::vector<std::string>{"m1", "m2", "m3", "m4"}));
      EXPECT_EQ(GetMessageStatus(1, 1), c.marksRead ? "R" : "U");  // m2
      EXPECT_EQ(GetMessageStatus(2, 1), "U");                      // m3
    }
    EXPECT_EQ(GetMessageStatus(0, 1), "U");
  }
  platform::ui::Form::DiscardAll();
}

// Mark as Unread and as Queued of a selection that holds the row of a record the store library
// cannot read: the readable rows are marked, and the user is told which row could not be.
TEST_F(DeleteAndMarkSafety, MarksBesideARecordThatCannotBeReadMarkTheOthersAndNameIt) {
  struct Case {
    const char* what;
    void (frmMain::*command)();
    const char* status;
  };
  const Case cases[] = {
      {"Mark as Unread", &frmMain::mnuRgtUnr_Click, "U"},
      {"Mark as Queued", &frmMain::mnuRgtQueue_Click, "Q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files::DeleteFile(MailboxFilePath(1, 1));
    files::DeleteFile(MailboxFilePath(1, 2));
    OrvaneMsgIO::ForgetStoreState();
    for (int i = 0; i < 4; ++i) AddMessage(1, "m" + std::to_string(i), "R");
    // The count claims a fifth record the file does not hold: its row is shown, not read.
    std::string index = orvane::test::ReadFileBytes(MailboxFilePath(1, 1));
    index[0] = 5;
    orvane::test::WriteFileBytes(MailboxFilePath(1, 1), index);
    frmMain& f = Showing(1);
    f.RefreshMessageList();
    ASSERT_EQ(f.lstEmails.ListItems().Count(), 5);

    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      Select(f, round == 0 ? std::vector<int>{1, 4, 2} : std::vector<int>{4, 3});
      prompter.ExpectMsgBox(
          "The message in row 5 of the list could not be marked: its entry in the mailbox's index cannot be read. "
          "The other messages were marked.",
          vbOK);
      (f.*c.command)();
      orvane::test::ExpectAllPromptsAnswered(prompter);
    }
    EXPECT_EQ(GetMessageStatus(0, 1), "R");
    for (long i : {1L, 2L, 3L}) {
      EXPECT_EQ(GetMessageStatus(i, 1), c.status) << i;
      EXPECT_EQ(f.lstEmails.ListItems()("MSG" + std::to_string(i)).SubItems(1), c.status) << i;
    }
    EXPECT_EQ(f.lstEmails.ListItems()("MSG4").SubItems(1), "");
    EXPECT_EQ(f.lstEmails.ListItems().Count(), 5);
  }
}

// Move on a disk without room for the source mailbox's new file: the messages are copied and
// the sources cannot go, and the user is told both; the move moves once there is room.
TEST_F(DeleteAndMarkSafety, AMoveWithoutRoomToRemoveTheSourcesSaysTheyWereCopiedAndKept) {
  orvane::test::SmallDisk disk(1024 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small file system here";
  UserDataDir = disk.Folder();
  Fill(30, 20 * 1024);  // about 600 KB of the 1 MB: no room for a second copy of the file
  frmMain& f = Showing(1);
  f.RefreshMessageList();
  struct Case {
    const char* what;
    std::vector<int> rows;
    const char* told;
  };
  const Case cases[] = {
      {"one row", {3},
       "The message was copied into the mailbox Work, but it could not be removed from this mailbox for lack of "
       "room on the disk; it is still here as well."},
      {"three rows", {0, 12, 29},
       "The messages were copied into the mailbox Work, but they could not be removed from this mailbox for lack "
       "of room on the disk; they are still here as well."},
  };
  long copies = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string boxBefore = orvane::test::ReadFileBytes(MailboxFilePath(1, 2));
    Select(f, c.rows);
    prompter.ExpectMsgBox(c.told, vbOK);
    f.mnuRgtSep2_Click(3);
    orvane::test::ExpectAllPromptsAnswered(prompter);
    copies += long(c.rows.size());
    EXPECT_EQ(GetMessageCount(1), 30);
    EXPECT_EQ(f.lstEmails.ListItems().Count(), 30);
    EXPECT_EQ(orvane::test::ReadFileBytes(MailboxFilePath(1, 2)), boxBefore);
    EXPECT_EQ(GetMessageCount(2), copies);
    EXPECT_EQ(StoredSubjects(2).back(), "m" + std::to_string(c.rows.back()));
    EXPECT_EQ(files::ListFiles(UserDataDir + "*.tmp-*").size() + files::ListFiles(UserDataDir + ".*tmp-*").size(), 0u);
  }
  // With room made (the copies go from Work, the first 25 messages from the mailbox), a move
  // moves.
  ASSERT_EQ(OrvaneMsgIO::DeleteMessages(2, {0, 1, 2, 3}).Deleted, 4);
  std::vector<long> first;
  for (long i = 0; i < 25; ++i) first.push_back(i);
  ASSERT_EQ(OrvaneMsgIO::DeleteMessages(1, first).Deleted, 25);
  OrvaneMsgIO::ForgetStoreState();
  f.RefreshMessageList();
  Select(f, {2});
  prompter.Clear();
  f.mnuRgtSep2_Click(3);
  EXPECT_TRUE(prompter.Prompts().empty());
  EXPECT_EQ(GetMessageCount(1), 4);
  EXPECT_EQ(StoredSubjects(2), (std::vector<std::string>{"m27"}));
}

}  // namespace
