#include "viewer/ShowMessage.h"

#include <string_view>

#include "core/HeaderParser.h"
#include "core/Numbers.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "core/TextRoutines.h"
#include "platform/loop/DoEvents.h"
#include "viewer/MimeParts.h"
#include "viewer/frmDisp.h"
#include "viewer/frmSearch.h"

namespace {

// Each step of opening a message stands alone: one that fails is skipped and the next runs.
template <class F>
void Step(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

// The priority bar's colour: from the setting, or the default when it is missing; nothing when
// the setting holds something other than a number.
std::optional<long> PriorityColour(const char* name, long fallback) {
  std::string v = GetRegSetting(name);
  if (v == "False") return fallback;
  if (auto n = WholeNumberInRange(v, 0, 0xFFFFFF)) return long(*n);
  return std::nullopt;
}

// A multipart body cut into part files and listed; the part chosen first is shown.
void ShowParts(frmDisp& f, const std::string& body, const std::string& boundary) {
  f.PartFilePrefix();
  f.cboMIME.SetVisible(true);
  std::vector<MimePart> parts = WalkMultipart(body, boundary);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    Step([&] { f.WritePart(int(i) + 1, std::string_view(body).substr(parts[i].start, parts[i].length)); });
    f.cboMIME.AddItem(parts[i].item);
  }
  if (parts.empty()) {
    f.txtRecv.SetText("");
    f.SetStatusLine(MessageLengthLine(0));
    return;
  }
  int chosen = DefaultPartIndex(parts);
  f.cboMIME.SetListIndex(chosen >= 0 ? chosen : 0);  // shows it (the list's Click)
  if (f.cboMIME.ListIndex() < 0) f.cboMIME.SetListIndex(0);

  // The chosen part once more, by the rules for the part shown first.
  SettledView settled = SettledViewOfPart(ReadPartFile(f.PartFilePath(f.cboMIME.ListIndex() + 1)));
  if (settled.base64) {
    f.ShowText(settled.text, settled.as);
    f.cmdExtract.SetVisible(true);
    return;
  }
  // The list's Click showed the same text the same way already: a large part is not laid out
  // twice.
  if (!f.IsShowing(settled.text, settled.as)) f.ShowText(settled.text, settled.as);
  f.SetStatusLine(settled.status);
}

}  // namespace

// Only a body that is exactly "HM" (blanks around it aside) is a web-mail message whose text
// has not been fetched yet; any other body that starts with "HM" is a message like any other.
bool IsWebMailPlaceholder(std::string_view body) {
  std::size_t b = 0, e = body.size();
  while (b < e && body[b] == ' ') ++b;
  while (e > b && body[e - 1] == ' ') --e;
  return body.substr(b, e - b) == "HM";
}

LoadOfId LoadMessageOfId(long account, long number, const std::string& storeId, MessageRecord& msg, bool markRead,
                         bool decrypt) {
  if (account < 0 || number < 0) return LoadOfId::OtherThere;
  if (OrvaneMsgIO::GetMessageStoreId(number, account) != storeId) return LoadOfId::OtherThere;
  if (storeId.empty()) return LoadOfId::Failed;
  // The lock's password may be asked for meanwhile, while other events run: the mark waits for
  // a second look.
  if (!OrvaneMsgIO::LoadMessage(account, number, msg, false, decrypt)) {
    return OrvaneMsgIO::GetMessageStoreId(number, account) == storeId ? LoadOfId::Failed : LoadOfId::OtherThere;
  }
  if (OrvaneMsgIO::GetMessageStoreId(number, account) != storeId) {
    msg = MessageRecord();
    return LoadOfId::OtherThere;
  }
  if (markRead) OrvaneMsgIO::MarkReadIfUnread(account, number, storeId);
  return LoadOfId::Loaded;
}

void ShowMessage(const MessageRecord& msg, long messageNumber, long account, const std::string& storeId) {
  // 1. A web-mail placeholder opens no window.
  if (IsWebMailPlaceholder(msg.Body)) return;

  // 2. A new window; its Load runs first.
  frmDisp* window = nullptr;
  Step([&] { window = &platform::ui::NewForm<frmDisp>(); });
  if (!window) return;
  frmDisp& f = *window;

  // 3. Where the message came from.
  Step([&] {
    f.lblReply.SetCaption(msg.ReplyTo);
    f.Tag = std::to_string(account);
  });

  // 4. Resend mode for an Outbox copy.
  Step([&] {
    if (msg.ReplyTo.rfind("OUTBOX199", 0) == 0) {
      f.Toolbar1.Buttons()(3).Tag = "Resend";
      f.Toolbar1.Buttons()(3).SetToolTipText(LoadInterfaceText(122));
      f.Toolbar1.Buttons()(2).SetEnabled(false);
      f.txtRecv.SetLocked(false);  // the copy's text may be changed before it goes again
    } else {
      f.Toolbar1.Buttons()(3).SetToolTipText(LoadInterfaceText(47));
    }
  });

  // 5. The header lines.
  Step([&] { f.lblTo.SetCaption(LoadInterfaceText(39) + " " + msg.To); });
  Step([&] { f.lblFrom.SetCaption(LoadInterfaceText(49) + " " + msg.From); });
  Step([&] { f.lblSubject.SetCaption(LoadInterfaceText(40) + " " + msg.Subject); });
  Step([&] { f.lblTime.SetCaption("Date Sent: " + platform::clock::FormatGeneralDate(msg.DateSent)); });
  Step([&] { f.lblDateReceived.SetCaption("Date Received: " + platform::clock::FormatGeneralDate(msg.DateReceived)); });
  Step([&] { f.SetCaption(msg.Subject); });
  Step([&] { f.lblHead.SetCaption(msg.HeaderBlock); });

  // 6. The priority bar.
  Step([&] {
    static const char* names[] = {"pri_low", "pri_med", "pri_high"};
    static const long defaults[] = {65280, 65535, 255};
    if (msg.Priority >= 1 && msg.Priority <= 3) {
      if (auto colour = PriorityColour(names[msg.Priority - 1], defaults[msg.Priority - 1]))
        f.cmdPriority.SetBackColor(*colour);
    } else if (msg.Priority == 0) {
      f.cmdPriority.SetBackColor(f.BackColor() >= 0 ? f.BackColor() : 0xFFFFFF);
    }
  });

  // 7 to 9. The body.
  Step([&] {
    if (msg.Body.empty()) return;
    std::string ct = GetHeaderField(msg.HeaderBlock, "content-type");
    std::string cte = GetHeaderField(msg.HeaderBlock, "content-transfer-encoding");
    std::string cd = GetHeaderField(msg.HeaderBlock, "content-disposition");
    if (ShowsBase64Notice(ct, cte, cd)) {
      // One base64 file: the notice, and the body as part file 1 for the attachment buttons.
      SinglePartView view = ViewOfSinglePart(ct, cte, cd, msg.Body);
      Step([&] { f.cmdExtract.SetVisible(true); });
      Step([&] {
        f.ShowText(view.text, view.as);
        f.ShowAttachmentSymbol();
        f.LayOutControls();
      });
      Step([&] { f.SetStatusLine(view.status); });
      Step([&] { f.SetBrowserGroupVisible(false); });
      Step([&] {
        f.PartFilePrefix();
        f.WritePart(1, msg.Body);
      });
      Step([&] {
        f.cboMIME.AddItem("1a");
        f.cboMIME.AddItem("1b");
        f.cboMIME.SetListIndex(0);
      });
      return;
    }
    f.cmdExtract.SetVisible(false);
    if (LowerMainValue(cte) == "base64") {
      // A base64 text is shown decoded, as any text is (below); its body still goes to part
      // file 1, as every base64 body's does.
      Step([&] {
        f.PartFilePrefix();
        f.WritePart(1, msg.Body);
      });
    } else if (LowerMainValue(ct).rfind("multipart/", 0) == 0) {
      std::string boundary = BoundaryOf(ct);
      if (HasDelimiterLine(msg.Body, boundary)) {
        ShowParts(f, msg.Body, boundary);
        return;
      }
    }
    // One text.
    SinglePartView view = ViewOfSinglePart(ct, cte, cd, msg.Body);
    f.cboMIME.SetVisible(false);
    f.ShowText(view.bodyAsIs ? msg.Body : view.text, view.as);
    f.SetStatusLine(view.status);
    if (view.base64Text) Step([&] { f.ShowButtonsBesideText(); });
  });

  // 10. The text a search found, in the part it was found in.
  Step([&] {
    if (!SearchHitPending) return;
    SearchHitPending = false;
    const long part = SearchHitPart;
    SearchHitPart = -1;
    if (part >= 0 && f.cboMIME.Visible() && part < f.cboMIME.ListCount() && part != f.cboMIME.ListIndex())
      f.cboMIME.SetListIndex(int(part));  // shows that part
    // A large text shows the part around the hit.
    f.txtRecv.SetSelStart(f.ShownPosition(SearchHitStart, SearchHitLength));
    f.txtRecv.SetSelLength(SearchHitLength);
  });

  // 11. Shown.
  Step([&] {
    f.lblMsgNumb.SetCaption(std::to_string(messageNumber));
    f.RememberStoredMessage(storeId);
  });
  Step([&] {
    f.Show(platform::ui::vbModeless);
    f.SetFocus();
  });
  Step([] { platform::loop::DoEvents(); });
}
