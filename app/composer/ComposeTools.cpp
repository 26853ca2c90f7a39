// The compose window's Save, Open and Print tools and its send plug-in items.
#include <cstdint>
#include <functional>

#include <QPrinter>

#include "composer/ComposeShared.h"
#include "composer/frmSend.h"
#include "core/Numbers.h"
#include "core/TextRoutines.h"
#include "platform/clock/Clock.h"
#include "platform/dialogs/Boxes.h"
#include "platform/files/Files.h"
#include "platform/plugins/Plugins.h"
#include "platform/print/Printer.h"
#include "viewer/ViewerCommands.h"

namespace dlg = platform::dialogs;
namespace files = platform::files;
using platform::dialogs::MsgBox;
using platform::dialogs::vbOKOnly;

namespace {

constexpr const char* kSavedMark = "Saved from Orvane Mail at ";

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The saved-message header read from the start of a text: the values of its Subject, To and
// Cc lines, and where the message after the empty line starts. Each value is handed on as soon
// as it is read; a header that ends early stops there.
struct SavedHeader {
  bool Complete = false;
  std::size_t BodyStart = 0;
};

using SetBox = std::function<void(const std::string&)>;
SavedHeader ReadSavedHeader(const std::string& text, const SetBox& subject, const SetBox& to, const SetBox& cc) {
  SavedHeader header;
  std::size_t pos = text.find("\r\n");
  if (pos == std::string::npos) return header;
  pos += 2;
  auto line = [&](std::string& value) {
    std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) return false;
    value = text.substr(pos, end - pos);
    pos = end + 2;
    return true;
  };
  auto after = [](const std::string& value, std::size_t skip) { return value.size() > skip ? value.substr(skip) : std::string(); };
  std::string value;
  if (!line(value)) return header;
  subject(after(value, 9));
  if (!line(value)) return header;
  to(after(value, 4));
  if (!line(value)) return header;
  cc(after(value, 4));
  if (!line(value)) return header;  // the empty line
  header.Complete = true;
  header.BodyStart = pos;
  return header;
}

}  // namespace

void frmSend::SaveMessageToFile() {
  Comm.DialogTitle = "Save Message As";
  Comm.Filter = "All Files (*.*)|*.*|Text Files (*.txt)|*.txt|Rich Text Files (*.rtf)|*.rtf";
  Comm.FilterIndex = 3;
  Comm.Flags = dlg::cdlOFNHideReadOnly;
  Comm.FileName.clear();
  if (!Comm.ShowSave() || Comm.FileName.empty()) return;
  const std::string path = Comm.FileName;
  const std::string header = std::string(kSavedMark) + platform::clock::FormatGeneralDate(platform::clock::Now()) +
                             "\r\nSubject: " + txtSubject.Text() + "\r\nTo: " + txtTo.Text() + "\r\nCc: " +
                             txtCC.Text() + "\r\n\r\n";
  std::string content;
  if (EndsWith(path, "rtf")) {
    PrintBox.SetTextRTF(txtRecv.TextRTF());
    PrintBox.SetSelStart(0);
    PrintBox.SetSelLength(0);
    PrintBox.SetSelText(header);
    content = PrintBox.TextRTF();
  } else {
    std::string text = txtRecv.Text();
    content = header + WrapText(text);
  }
  // Written beside the old file and renamed over it: a failure leaves the old one whole.
  if (!files::ReplaceFileAtomically(path, content, NewDocumentMode()))
    MsgBox("The message could not be saved as \"" + path + "\".", vbOKOnly);
}

void frmSend::OpenMessageFromFile() {
  Comm.DialogTitle.clear();
  Comm.Filter = "Text Files (*.txt)|*.txt|Rich Text Files (*.rtf)|*.rtf|All Files (*.*)|*.*";
  Comm.FilterIndex = 2;
  Comm.Flags = 0;
  Comm.FileName.clear();
  if (!Comm.ShowOpen() || Comm.FileName.empty()) return;
  const std::string path = Comm.FileName;
  // A file that cannot be read leaves the message as it was.
  OpenedFile file = ReadFileToOpen(path);
  if (!file.Bytes) {
    MsgBox(file.Error, vbOKOnly);
    return;
  }
  const std::string& bytes = *file.Bytes;
  auto setSubject = [this](const std::string& v) { txtSubject.SetText(v); };
  auto setTo = [this](const std::string& v) { txtTo.SetText(v); };
  auto setCc = [this](const std::string& v) { txtCC.SetText(v); };
  if (EndsWith(LowerCase(path), "rtf")) {
    // Through our own reader: objects, pictures and includes are refused, nothing is loaded.
    PrintBox.SetTextRTF(bytes);
    const std::string plain = PrintBox.Text();
    if (plain.compare(0, std::char_traits<char>::length(kSavedMark), kSavedMark) != 0) {
      txtRecv.SetTextRTF(bytes);
      return;
    }
    SavedHeader header = ReadSavedHeader(plain, setSubject, setTo, setCc);
    if (!header.Complete) {
      txtRecv.SetTextRTF(bytes);
      return;
    }
    PrintBox.SetSelStart(0);
    PrintBox.SetSelLength(long(header.BodyStart));
    PrintBox.SetSelText("");
    txtRecv.SetTextRTF(PrintBox.TextRTF());
    return;
  }
  if (bytes.compare(0, std::char_traits<char>::length(kSavedMark), kSavedMark) != 0) {
    txtRecv.SetText(bytes);
    return;
  }
  SavedHeader header = ReadSavedHeader(bytes, setSubject, setTo, setCc);
  txtRecv.SetText(header.Complete ? bytes.substr(header.BodyStart) : bytes);
}

void frmSend::PrintMessage() {
  Comm.Flags = dlg::cdlPDReturnDC | (txtRecv.SelLength() > 0 ? dlg::cdlPDSelection : dlg::cdlPDNoSelection);
  if (!Comm.ShowPrinter()) return;
  PrintBox.SetTextRTF(txtRecv.TextRTF());
  InsertPrintHeader(PrintBox, "Printed from Orvane Mail  at " +
                                  platform::clock::FormatGeneralDate(platform::clock::Now()) + "\r\nTo: " +
                                  txtTo.Text() + "\r\nCc: " + txtCC.Text() + "\r\nSubject: " + txtSubject.Text() +
                                  "\r\n\r\n\r\n");
  platform::print::PrintTarget target = Comm.PrintTarget();
  std::string error;
  auto printer = platform::print::MakePrinter(target, &error);
  if (!printer || !PrintBox.PrintSelection(*printer, target.Copies))
    MsgBox("The message could not be printed." + (error.empty() ? std::string() : " " + error), vbOKOnly);
}

void frmSend::RunSendPlugin(int index) {
  using platform::plugins::Arg;
  if (index <= 0 || std::size_t(index - 1) >= SendProcClasses.size() || SendProcClasses[std::size_t(index - 1)].empty())
    return;
  const char* failure = "There was an error activating the plugin. Make sure the plugin is still on your system.";
  try {
    auto object = platform::plugins::CreateObject(SendProcClasses[std::size_t(index - 1)]);
    std::string to = txtTo.Text(), cc = txtCC.Text(), subject = txtSubject.Text();
    std::string plain = txtRecv.Text(), rich = txtRecv.TextRTF();
    auto account = WholeNumberInRange(Tag, -32768, 32767);
    if (!account) {
      MsgBox(failure, vbOKOnly);
      return;
    }
    std::int16_t accountNumber = std::int16_t(*account);
    std::int16_t signature = std::int16_t(cboSig.ListIndex());
    platform::plugins::Value result =
        object->Invoke("SendProc", {Arg::Ref(to), Arg::Ref(cc), Arg::Ref(subject), Arg::Ref(plain), Arg::Ref(rich),
                                    Arg::Ref(Attachments), Arg::Ref(accountNumber), Arg::Int16(0), Arg::Ref(signature)});
    object.reset();
    // Back in the Part's order: the rich text last, so it is what the window shows.
    txtTo.SetText(to);
    txtCC.SetText(cc);
    txtSubject.SetText(subject);
    txtRecv.SetText(plain);
    txtRecv.SetTextRTF(rich);
    Tag = std::to_string(accountNumber);
    if (signature < -1 || signature >= cboSig.ListCount()) {
      MsgBox(failure, vbOKOnly);
      return;
    }
    cboSig.SetListIndex(signature);
    if (!result.IsTrue()) MsgBox(failure, vbOKOnly);
  } catch (...) {
    // Not made, no SendProc, or failed inside: the window goes on as it is.
    MsgBox(failure, vbOKOnly);
  }
}
