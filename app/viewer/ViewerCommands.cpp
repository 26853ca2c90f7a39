// The viewer's toolbar: one click handler that runs the command of the button's key, and the
// commands other than forward and resend (ForwardAndResend.cpp).
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <optional>

#include <QPrinter>

#include "composer/AddressBookFile.h"
#include "composer/frmAddressBook.h"
#include "composer/frmSend.h"
#include "core/Numbers.h"
#include "core/MainWindowSync.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "core/TextRoutines.h"
#include "mainwindow/frmMain.h"
#include "platform/clock/Clock.h"
#include "platform/dialogs/Boxes.h"
#include "platform/files/Files.h"
#include "platform/print/Printer.h"
#include "platform/ui/Keys.h"
#include "viewer/ShowMessage.h"
#include "viewer/ViewerCommands.h"
#include "filters/FilterFile.h"
#include "viewer/frmDisp.h"
#include "viewer/frmHeader.h"

namespace ui = platform::ui;
namespace cc = platform::commctl;
namespace files = platform::files;
using platform::dialogs::MsgBox;
using platform::dialogs::vbOKOnly;
using platform::dialogs::vbYes;
using platform::dialogs::vbYesNo;

namespace {

bool IsSet(const std::string& v) { return !v.empty() && v != "False"; }

bool CtrlHeld() { return ui::GetKeyState(ui::VK_RCONTROL) < 0 || ui::GetKeyState(ui::VK_LCONTROL) < 0; }

// A caption less its first `n` characters.
std::string After(const std::string& caption, std::size_t n) { return caption.size() > n ? caption.substr(n) : ""; }

std::optional<double> FontSizeSetting(const std::string& text) {
  if (!IsSet(text)) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  while (end && *end == ' ') ++end;
  if (!end || *end != '\0' || !(v > 0) || v > 1000) return std::nullopt;
  return v;
}

frmMain* MainWindow() { return ui::IsSingleInstanceLoaded<frmMain>() ? &ui::SingleInstance<frmMain>() : nullptr; }

}  // namespace

mode_t NewDocumentMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void ApplyStoredAppearance(frmSend& compose) {
  // A value that is not a number is passed over; the others still apply.
  ui::Control* labels[] = {&compose.lblFont, &compose.lblSize, &compose.Label1, &compose.Label2, &compose.Label3};
  if (auto colour = WholeNumberInRange(GetRegSetting("FontColor"), 0, 0xFFFFFF))
    for (ui::Control* c : labels) c->SetForeColor(long(*colour));
  std::string fontName = GetRegSetting("FontName");
  if (IsSet(fontName))
    for (ui::Control* c : labels) c->SetFontName(fontName);
  if (auto size = FontSizeSetting(GetRegSetting("FontSize")))
    for (ui::Control* c : labels) c->SetFontSize(*size);
  if (auto colour = WholeNumberInRange(GetRegSetting("BackColor"), 0, 0xFFFFFF)) compose.SetBackColor(long(*colour));
}

long SelectedAccount() {
  frmMain* main = MainWindow();
  return main ? main->List1.ListIndex() : -1;
}

// ---------------------------------------------------------------- what the commands share

long frmDisp::AccountNumber() const {
  auto n = WholeNumberInRange(Tag, 0, LONG_MAX);
  return n ? long(*n) : -1;
}

void frmDisp::RememberStoredMessage(const std::string& storeId) {
  storeId_ = storeId;
  if (!storeId_.empty()) return;
  auto n = WholeNumberInRange(lblMsgNumb.Caption(), 0, LONG_MAX);
  long account = AccountNumber();
  if (n && account >= 0) storeId_ = OrvaneMsgIO::GetMessageStoreId(long(*n), account);
}

long frmDisp::MessageNumberNow() {
  auto n = WholeNumberInRange(lblMsgNumb.Caption(), 0, LONG_MAX);
  if (!n) return -1;
  long account = AccountNumber();
  // Without its store id the window cannot tell its message from the one now at its number.
  if (storeId_.empty() || account < 0) return -1;
  if (OrvaneMsgIO::GetMessageStoreId(long(*n), account) == storeId_) return long(*n);
  // Messages before this one were deleted (or it was): find where it is now.
  auto index = OrvaneMsgIO::ReadAllEmailInfo(account);
  for (std::size_t i = 0; i < index.Records.size(); ++i) {
    if (index.Records[i].Readable && index.Records[i].StoreId == storeId_) {
      lblMsgNumb.SetCaption(std::to_string(i));
      return long(i);
    }
  }
  return -1;
}

std::string frmDisp::ShownSubject() const { return After(lblSubject.Caption(), 9); }
std::string frmDisp::ShownRecipients() const { return After(lblTo.Caption(), 4); }
std::string frmDisp::ShownSender() const { return After(lblFrom.Caption(), LoadInterfaceText(49).size() + 1); }
std::string frmDisp::SenderAddress() const { return GetReplyAddress(lblFrom.Caption(), lblReply.Caption()); }

// ---------------------------------------------------------------- dispatch

void frmDisp::Toolbar1_ButtonClick(cc::ToolbarButton& button) {
  try {
    const std::string key = button.Key();
    if (key == "bar") BlockSender();
    else if (key == "Delete") DeleteShownMessage();
    else if (key == "Next") StepToMessage(true, CtrlHeld());
    else if (key == "Prev") StepToMessage(false, CtrlHeld());
    else if (key == "Add") AddSenderToAddressBook();
    else if (key == "Save") SaveMessage();
    else if (key == "Redo") ReplyToMessage();
    else if (key == "Forward") {
      if (button.Tag == "Resend") ResendMessage();
      else ForwardMessage();
    } else if (key == "Print") PrintMessage();
    else if (key == "Headers") ShowRawHeader();
    // The browser group's buttons have no command.
  } catch (...) {
  }
}

// ---------------------------------------------------------------- the commands

void frmDisp::BlockSender() {
  const std::string address = SenderAddress();
  if (MsgBox("Delete all further emails from email address " + address +
                 "? You may disable or modify this through the Filters window.",
             vbYesNo) != vbYes)
    return;
  filters::FilterDefinition filter;
  filter.Delete = true;
  filter.FromKeywords = {LowerCase(address)};
  int accounts = 0;
  if (frmMain* main = MainWindow()) accounts = main->List1.ListCount();
  for (int k = 0; k < accounts; ++k) filter.Mailboxes.push_back(k);
  // Filter numbers are 16-bit: a file that holds the most filters gets no further one, and no
  // existing filter is written over.
  std::string refused;
  if (!filters::AppendFilter(filters::FilterFilePath(), filter, &refused))
    MsgBox(!refused.empty() ? "The filter could not be added. " + refused
                            : "The filter could not be added: the filter file holds no room for another filter, or it "
                              "cannot be written.",
           vbOKOnly);
}

void frmDisp::DeleteShownMessage() {
  if (MsgBox("Delete current message?", vbYesNo) != vbYes) return;
  long number = MessageNumberNow();
  // A message that is gone already is not looked for under its old number: that is another
  // message now. The record must still hold the shown message's store id.
  const long account = AccountNumber();
  if (number >= 0 && account >= 0) {
    OrvaneMsgIO::DeleteResult result = OrvaneMsgIO::DeleteMessages(account, {number}, {storeId_});
    if (MainWindowSync::ShownMailbox() == account) MainWindowSync::RefreshList();
    const std::string problem = OrvaneMsgIO::DeleteProblemText(result, 1);
    if (!problem.empty()) {
      // The window stays: the message is still there.
      MsgBox(problem, vbOKOnly | platform::dialogs::vbExclamation);
      return;
    }
  }
  ui::Unload(*this);
}

void frmDisp::StepToMessage(bool forward, bool unreadOnly) {
  const long account = AccountNumber();
  const long number = MessageNumberNow();
  if (number < 0 || account < 0) return;
  // The neighbours as the index has them now, each opened by its store id: another program
  // changing the mailbox meanwhile never gets another message opened or marked read.
  auto index = OrvaneMsgIO::ReadAllEmailInfo(account);
  const long last = long(index.Records.size()) - 1;
  if (forward ? number >= last : number <= 0) return;
  auto open = [&](long i, MessageRecord& record) {
    const OrvaneMsgIO::IndexRecord& r = index.Records[std::size_t(i)];
    return r.Readable && LoadMessageOfId(account, i, r.StoreId, record, true) == LoadOfId::Loaded;
  };
  MessageRecord record;
  long found = -1;
  if (!unreadOnly) {
    if (open(forward ? number + 1 : number - 1, record)) found = forward ? number + 1 : number - 1;
  } else {
    // The statuses come from one read of the index; only the message opened is marked read.
    auto unread = [&](long i) { return index.Records[std::size_t(i)].Status.find('U') != std::string::npos; };
    for (long i = forward ? number + 1 : number - 1; forward ? i <= last : i >= 0; i += forward ? 1 : -1) {
      if (unread(i) && open(i, record)) {
        found = i;
        break;
      }
    }
  }
  if (found < 0) return;
  SaveRegSetting("DPosL", std::to_string(Left()));
  SaveRegSetting("DPosT", std::to_string(Top()));
  SaveRegSetting("DPosW", std::to_string(Width()));
  SaveRegSetting("DPosH", std::to_string(Height()));
  ShowMessage(record, found, account, index.Records[std::size_t(found)].StoreId);
  ui::Unload(*this);
}

void frmDisp::AddSenderToAddressBook() {
  const std::string address = SenderAddress();
  std::string nick = platform::dialogs::InputBox(
      "Nickname for address book entry with the email address " + address + "?", "Add to Address Book");
  if (nick.empty()) return;
  AddressBookEntry entry;
  entry.Nick = nick;
  entry.Email = address;
  if (!AddAddressBookEntry(entry)) {
    platform::dialogs::MsgBox("The address book could not be written to " + AddressBookPath() + ".",
                              platform::dialogs::vbOKOnly | platform::dialogs::vbExclamation);
    return;
  }
  // An open address book window lists the new entry at once.
  if (ui::IsSingleInstanceLoaded<frmAddressBook>()) ui::SingleInstance<frmAddressBook>().List1.AddItem(nick);
}

void frmDisp::SaveMessage() {
  Comm.DialogTitle = "Save Message As";
  Comm.Filter = "All Files (*.*)|*.*|Text Files (*.txt)|*.txt|Rich Text Files (*.rtf)|*.rtf";
  Comm.FilterIndex = 3;
  Comm.Flags = platform::dialogs::cdlOFNHideReadOnly;
  if (!Comm.ShowSave() || Comm.FileName.empty()) return;
  const std::string path = Comm.FileName;
  if (files::FileExists(path) && MsgBox("File exists, overwrite?", vbYesNo) != vbYes) return;
  const std::string header = "Saved from Orvane Mail at " + platform::clock::FormatGeneralDate(platform::clock::Now()) +
                             "\r\nSubject: " + ShownSubject() + "\r\nFrom: " + ShownSender() + "\r\n\r\n";
  std::string content;
  if (path.size() >= 3 && path.compare(path.size() - 3, 3, "rtf") == 0) {
    if (ShowsTextInPart()) PrintBox.SetText(WholeShownText());
    else PrintBox.SetTextRTF(txtRecv.TextRTF());
    PrintBox.SetSelStart(0);
    PrintBox.SetSelLength(0);
    PrintBox.SetSelText(header);
    content = PrintBox.TextRTF();
  } else {
    std::string text = WholeShownText();
    content = header + WrapText(text);
  }
  // Written beside the old file and renamed over it: a failure leaves the old one whole.
  if (!files::ReplaceFileAtomically(path, content + "\r\n", NewDocumentMode()))
    MsgBox("The message could not be saved as \"" + path + "\".", vbOKOnly);
}

void frmDisp::ReplyToMessage() {
  // The quote first: wrapping lets other events run, and no window is half made meanwhile.
  std::string shown = WholeShownText();
  const std::size_t shownLength = shown.size();
  std::string quote = "> " + ReplaceNoCase(WrapText(shown), "\r\n", "\r\n> ");
  auto& compose = ui::NewForm<frmSend>();
  compose.txtTo.SetText(SenderAddress());
  ApplyStoredAppearance(compose);
  compose.txtSubject.SetText("Re: " + ShownSubject());
  compose.txtRecv.SetText(ShownSender() + " writes:\r\n\r\n" + quote + "\r\n\r\n");
  compose.Show(ui::vbModeless);
  compose.SetFocus();
  long caret = long(std::min(shownLength + 127, compose.txtRecv.Text().size()));
  compose.txtRecv.SetSelStart(caret);
  compose.txtRecv.SetSelLength(0);
  compose.txtRecv.SetFocus();
  compose.Tag = Tag;
  ui::Unload(*this);
}

void frmDisp::PrintMessage() {
  Comm.Flags = txtRecv.SelLength() > 0 ? platform::dialogs::cdlPDSelection : platform::dialogs::cdlPDNoSelection;
  if (!Comm.ShowPrinter()) return;
  if (ShowsTextInPart()) PrintBox.SetText(WholeShownText());
  else PrintBox.SetTextRTF(txtRecv.TextRTF());
  const std::string header = "Printed from Orvane Mail  at " +
                             platform::clock::FormatGeneralDate(platform::clock::Now()) + "\r\n" + lblTo.Caption() +
                             "\r\n" + lblFrom.Caption() + "\r\n" + lblSubject.Caption() + "\r\n" +
                             lblTime.Caption() + "\r\n\r\n\r\n";
  PrintBox.SetSelStart(0);
  PrintBox.SetSelLength(0);
  PrintBox.SetSelText(header);
  // The header as it stands in the document (its line ends may count differently there).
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
    MsgBox("The message could not be printed." + (error.empty() ? std::string() : " " + error), vbOKOnly);
}

void frmDisp::ShowRawHeader() {
  auto& header = ui::NewForm<frmHeader>();
  header.txtRTF.SetText(lblHead.Caption());
  header.Show(ui::vbModeless);
}
