// The preview of the list's current message: a short header and the message text (of a
// multipart message, its first part that is not multipart itself) in the preview window.
#include "core/HeaderParser.h"
#include "core/Numbers.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "core/TextRoutines.h"
#include "mainwindow/frmMain.h"
#include "platform/clock/Clock.h"
#include "platform/dialogs/Boxes.h"
#include "viewer/ShowMessage.h"
#include "viewer/MimeParts.h"
#include "viewer/frmPreview.h"

namespace ui = platform::ui;

namespace {

template <typename F>
void Step(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::string MainValue(const std::string& headerValue) { return LowerCase(HeaderMainValue(headerValue)); }

// A colour setting, or its default while it is missing or no number.
long Colour(const char* name, long fallback) {
  auto v = WholeNumberInRange(GetRegSetting(name), 0, 0xFFFFFF);
  return v ? long(*v) : fallback;
}

// The first part that is not multipart, descending into nested multipart parts; false when the
// body holds no part between two boundary lines.
bool FindShownPart(const std::string& body, const std::string& boundary, std::string& shown) {
  std::size_t s = 0;
  std::string nested;
  bool found = false;
  // Every pass either ends the walk or moves `s` on; the bound only guards hostile input.
  for (int pass = 0; pass < 100000; ++pass) {
    const std::string& b = nested.empty() ? boundary : nested;
    const std::string mark = "--" + b;
    std::size_t start = body.find(mark, s);
    std::size_t end = start == std::string::npos ? std::string::npos : body.find(mark, start + 1);
    if (start == std::string::npos || end == std::string::npos) {
      if (nested.empty()) return found;
      nested.clear();  // on with the outer boundary
      continue;
    }
    s = start;
    // From after the boundary line to before the CR LF in front of the next boundary.
    std::size_t from = start + b.size() + 4;
    long long length = (long long)end - (long long)start - (long long)b.size() - 6;
    shown = from < body.size() && length > 0 ? body.substr(from, std::size_t(length)) : std::string();
    found = true;
    std::size_t blank = shown.find("\r\n\r\n");
    std::string head = blank == std::string::npos ? shown : shown.substr(0, blank + 2);
    if (!StartsWith(MainValue(GetHeaderField(head, "content-type")), "multipart/")) return true;
    if (head.find("boundary=") == std::string::npos) return true;
    nested = TextBetween(head, "boundary=", "\r\n");
    if (!nested.empty() && nested.front() == '"') nested.erase(0, 1);
    if (!nested.empty() && nested.back() == '"') nested.pop_back();
    if (nested.empty()) return true;
    s = s + 1;
  }
  return found;
}

// A large text goes in by parts: the window stays responsive.
void AppendText(frmPreview& p, const std::string& text) { p.bodyText.Append(p.txtRecv, text); }

// Rich text goes into the document at its end, merging its tables: one document, not two.
void AppendRtf(frmPreview& p, const std::string& rtf) {
  p.txtRecv.SetSelStart(long(p.txtRecv.Text().size()));
  p.txtRecv.SetSelRTF(rtf);
}

// Shows a body by its type and transfer encoding, as the viewer does: a base64 file as one
// line, a base64 text decoded.
void ShowBody(frmPreview& p, std::string body, const std::string& contentType, const std::string& encoding,
              const std::string& disposition) {
  if (ShowsBase64Notice(contentType, encoding, disposition)) {
    AppendText(p, "Base64 Attachment\r\n");
    return;
  }
  UndoTransferEncoding(encoding, body, body);
  ToDeclaredCharset(contentType, body);
  const std::string type = MainValue(contentType);
  if (type == "text/html") AppendText(p, HtmlToText(body));
  else if (type == "application/rtf") AppendRtf(p, body);
  else AppendText(p, body);
}

}  // namespace

void PreviewMessageBody(frmPreview& p, const MessageRecord& msg) {
  const std::string ct = GetHeaderField(msg.HeaderBlock, "content-type");
  const std::string cte = GetHeaderField(msg.HeaderBlock, "content-transfer-encoding");
  const std::string boundary = GetHeaderParam(ct, "boundary");
  if (MainValue(cte) != "base64" && StartsWith(MainValue(ct), "multipart/") && !boundary.empty() &&
      msg.Body.find(boundary) != std::string::npos) {
    std::string part;
    if (!FindShownPart(msg.Body, boundary, part)) return;
    std::size_t blank = part.find("\r\n\r\n");
    std::string head = blank == std::string::npos ? part : part.substr(0, blank);
    std::string body = blank == std::string::npos ? std::string() : part.substr(blank + 4);
    ShowBody(p, body, GetHeaderField(head, "content-type"), GetHeaderField(head, "content-transfer-encoding"),
             GetHeaderField(head, "content-disposition"));
    return;
  }
  ShowBody(p, msg.Body, ct, cte, GetHeaderField(msg.HeaderBlock, "content-disposition"));
}

bool frmMain::PreviewCurrentMessage() {
  const long account = List1.ListIndex();
  platform::commctl::ListItem* row = lstEmails.SelectedItem();
  if (row == nullptr) return true;
  frmPreview& p = ui::SingleInstance<frmPreview>();
  const std::string key = row->Key();
  const std::string id = std::to_string(account) + key;
  if (p.lblSEL.Caption() == id) return true;  // on show already

  auto number = StartsWith(key, "MSG") ? WholeNumberInRange(key.substr(3), 0, 2147483647) : std::nullopt;
  if (!number) return false;
  // Only the row's own message: never the one now at its number.
  MessageRecord msg;
  const LoadOfId loaded = LoadMessageOfId(account, long(*number), row->Tag, msg, false);
  if (loaded == LoadOfId::OtherThere) {
    Step([&] {
      p.bodyText.Forget();
      p.txtRecv.SetText("");
    });
    Step([&] {
      RefreshMessageList();
      platform::dialogs::MsgBox(
          "The message list was out of date: the mailbox had changed since it was shown, so no message was shown. "
          "The list now shows the mailbox as it is.",
          platform::dialogs::vbOKOnly | platform::dialogs::vbExclamation);
    });
    return false;
  }
  if (loaded != LoadOfId::Loaded) return false;
  p.lblSEL.SetCaption(id);
  // A web-mail message whose text is not downloaded yet.
  if (TrimBlanks(msg.Body) == "HM") return false;

  Step([&] {
    p.bodyText.Forget();
    PartlyShownText::StopBreakingAnywhere(p.txtRecv);
    p.txtRecv.SetText(LoadInterfaceText(39) + " " + msg.To + "\r\n" + LoadInterfaceText(49) + " " + msg.From +
                      "\r\n" + LoadInterfaceText(40) + " " + msg.Subject + "\r\n" + "Date Sent: " +
                      platform::clock::FormatGeneralDate(msg.DateSent) + "\r\n" + "Date Received: " +
                      platform::clock::FormatGeneralDate(msg.DateReceived) + "\r\n\r\n");
  });
  Step([&] {
    switch (msg.Priority) {
      case 1: p.cmdPriority.SetBackColor(Colour("pri_low", 65280)); break;
      case 2: p.cmdPriority.SetBackColor(Colour("pri_med", 65535)); break;
      case 3: p.cmdPriority.SetBackColor(Colour("pri_high", 255)); break;
      case 0: p.cmdPriority.SetBackColor(BackColor()); break;
      default: break;
    }
  });
  if (msg.Body.empty()) return true;

  Step([&] { PreviewMessageBody(p, msg); });
  return true;
}
