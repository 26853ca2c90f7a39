#include "core/MainWindowSync.h"

#include <optional>

#include <QElapsedTimer>
#include <QTimer>

#include "core/Numbers.h"
#include "core/TextRoutines.h"
#include "core/Tray.h"
#include "mainwindow/frmMain.h"

namespace MainWindowSync {

namespace {

frmMain* MainWindow() {
  if (!platform::ui::IsSingleInstanceLoaded<frmMain>()) return nullptr;
  return &platform::ui::SingleInstance<frmMain>();
}

long CountFrom(const std::string& text) {
  // "no" and anything that is not a number count 0.
  auto v = ParseWholeNumber(text);
  return v && *v > 0 ? long(*v) : 0;
}

std::string SizeText(const std::string& body) {
  std::size_t kb = body.size() / 1024;
  if (kb == 0 && !body.empty()) kb = 1;
  return std::to_string(kb) + "KB";
}

// Brings the message list's newest row into view as messages are stored, at most every
// kInterval ms: each scroll lays the whole list out and asks the display where the mouse is,
// which cost more than storing the message. The last row of a run is always scrolled to. It
// lives with the list's widget.
class NewestRowScroller : public QObject {
 public:
  static constexpr int kInterval = 40;

  static void Request(frmMain& f) {
    QWidget* view = f.lstEmails.Widget();
    if (!view) return;
    NewestRowScroller* scroller = nullptr;
    for (QObject* child : view->children())
      if ((scroller = dynamic_cast<NewestRowScroller*>(child))) break;
    if (!scroller) scroller = new NewestRowScroller(view);
    scroller->Requested();
  }

 private:
  explicit NewestRowScroller(QWidget* view) : QObject(view) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Scroll(); });
  }
  void Requested() {
    if (timer_.isActive()) return;
    if (!scrolled_.isValid() || scrolled_.elapsed() >= kInterval) Scroll();
    else timer_.start(int(kInterval - scrolled_.elapsed()));
  }
  void Scroll() {
    scrolled_.start();
    frmMain* f = MainWindow();
    if (!f) return;
    // Once the user took hold of the list (a press or a key in it), the rows stay where they
    // are until the check ends.
    if (f->lstEmails.UserHolds()) return;
    // Once per pass of the event loop: a check stores many messages in one.
    auto& items = f->lstEmails.ListItems();
    if (items.Count() > 1) items.Item(items.Count()).EnsureVisibleSoon();
  }
  QTimer timer_;
  QElapsedTimer scrolled_;
};

}  // namespace

long ShownMailbox() {
  frmMain* f = MainWindow();
  return f ? f->List1.ListIndex() : -1;
}

void ReadCaptionCounts(const std::string& caption, long& messages, long& unread) {
  messages = CountFrom(TextBetween(caption, "You have ", " message"));
  unread = CountFrom(TextBetween(caption, ". You have ", " new"));
}

bool CaptionHoldsCounts(const std::string& caption, long& messages, long& unread) {
  auto count = [](const std::string& text) -> std::optional<long> {
    if (LowerCase(text) == "no") return 0;
    auto v = ParseWholeNumber(text);
    if (!v || *v < 0 || *v > 2147483647) return std::nullopt;
    return long(*v);
  };
  if (caption.find("You have ") == std::string::npos) return false;
  auto n = count(TextBetween(caption, "You have ", " message"));
  auto m = count(TextBetween(caption, ". You have ", " new"));
  if (!n || !m) return false;
  messages = *n;
  unread = *m;
  return true;
}

std::string CaptionFromCounts(long messages, long unread) { return frmMain::UpdatedCountCaption(messages, unread); }

void ShownCounts(long& messages, long& unread) {
  frmMain* f = MainWindow();
  messages = unread = 0;
  if (!f) return;
  if (!CaptionHoldsCounts(f->Caption(), messages, unread)) {
    messages = f->MessageCount;
    unread = f->UnreadCount;
  }
}

void WriteUpdatedCounts(long messages, long unread) {
  frmMain* f = MainWindow();
  if (!f) return;
  f->MessageCount = messages;
  f->UnreadCount = unread;
  f->SetCaption(frmMain::UpdatedCountCaption(messages, unread));
}

void MessageStored(long number, const MessageRecord& msg, bool replaced, const std::string& oldStatus,
                   const std::string& storeId) {
  frmMain* f = MainWindow();
  if (!f) return;
  try {
    std::string key = "MSG" + std::to_string(number);
    auto& items = f->lstEmails.ListItems();
    // The replaced message's row (or one left under this key) goes before the new one is added.
    if (items.Find(key)) items.Remove(key);
    auto& row = items.Add(0, key, msg.Subject.empty() ? "(No Subject)" : msg.Subject, "New", "New");
    row.SetSubItems(1, "U");
    row.SetSubItems(2, msg.From);
    auto now = platform::clock::Now();
    row.SetSubItems(3, std::to_string(now.Year()) + "-" + TwoDigits(now.Month()) + "-" + TwoDigits(now.Day()) + " " +
                           TwoDigits(now.Hour()) + ":" + TwoDigits(now.Minute()));
    row.SetSubItems(4, SizeText(msg.Body));
    row.Tag = storeId;
  } catch (...) {
    // A row that cannot be added leaves the list as it was; the message is stored.
  }
  long n = 0, m = 0;
  ShownCounts(n, m);
  if (!replaced) {
    ++n;
    ++m;
  } else if (oldStatus != "U") {
    ++m;
  }
  WriteUpdatedCounts(n, m);
  if (m > 0) SetTrayIcon(9);
  NewestRowScroller::Request(*f);
}

void MessageMarkedRead(long number, const std::string& storeId) {
  frmMain* f = MainWindow();
  if (!f) return;
  auto* row = f->lstEmails.ListItems().Find("MSG" + std::to_string(number));
  if (row && (storeId.empty() || row->Tag == storeId)) {
    row->SetSubItems(1, "R");
    row->SetSmallIcon("Old");
  }
  // Only while unread messages are counted (the caption's "no new" case changes nothing).
  long n = 0, m = 0;
  ShownCounts(n, m);
  if (m <= 0) return;
  --m;
  WriteUpdatedCounts(n, m);
  if (m != 0) {
    SetTrayTip(m > 1 ? "You have " + std::to_string(m) + " unread messages." : "You have 1 unread message.");
    SetTrayIcon(12);
  } else {
    SetTrayIcon(13);
    SetTrayTip("You have no unread messages.");
  }
}

void RefreshList() {
  if (frmMain* f = MainWindow()) f->RefreshMessageList();
}

}  // namespace MainWindowSync
