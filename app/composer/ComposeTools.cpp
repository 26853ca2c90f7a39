// The compose window's Save, Open and Print tools and its send plug-in items.
#include <cstdint>

#include <QPrinter>

#include "composer/ComposeShared.h"
#include "composer/SavedMessage.h"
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

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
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
  const std::string header = SavedMessageHeader(platform::clock::FormatGeneralDate(platform::clock::Now()),
                                                txtSubject.Text(), txtTo.Text(), txtCC.Text());
  std::string content;
  if (EndsWith(path, "rtf")) {
    PrintBox.SetTextRTF(txtRecv.TextRTFWithoutMarks());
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
  // A file that cannot be read leaves the message as it was.
  std::optional<std::string> file = AskAndReadFileToOpen(Comm);
  if (!file) return;
  const std::string path = Comm.FileName;
  const std::string& bytes = *file;
  // The values read go into their boxes, also when the header breaks off later.
  auto readHeader = [this](const std::string& text) {
    SavedMessageFields fields = ReadSavedMessageHeader(text);
    if (fields.Subject) txtSubject.SetText(*fields.Subject);
    if (fields.To) txtTo.SetText(*fields.To);
    if (fields.Cc) txtCC.SetText(*fields.Cc);
    return fields;
  };
  if (EndsWith(LowerCase(path), "rtf")) {
    // Through our own reader: objects, pictures and includes are refused, nothing is loaded.
    PrintBox.SetTextRTF(bytes);
    const std::string plain = PrintBox.Text();
    SavedMessageFields fields;
    if (LooksSaved(plain)) fields = readHeader(plain);
    if (!fields.Complete) {
      txtRecv.SetTextRTF(bytes);
      return;
    }
    PrintBox.SetSelStart(0);
    PrintBox.SetSelLength(long(fields.BodyStart));
    PrintBox.SetSelText("");
    txtRecv.SetTextRTF(PrintBox.TextRTF());
    return;
  }
  SavedMessageFields fields;
  if (LooksSaved(bytes)) fields = readHeader(bytes);
  txtRecv.SetText(fields.Complete ? bytes.substr(fields.BodyStart) : bytes);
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
  // Item 0 is the separator.
  if (index <= 0 || std::size_t(index - 1) >= SendProcClasses.size()) return;
  const char* failure = "There was an error activating the plugin. Make sure the plugin is still on your system.";
  try {
    auto object = platform::plugins::CreateObject(SendProcClasses[std::size_t(index - 1)]);
    std::string to = txtTo.Text(), cc = txtCC.Text(), subject = txtSubject.Text();
    std::string plain = txtRecv.Text(), rich = txtRecv.TextRTFWithoutMarks();
    if (AccountRemoved()) {
      MsgBox(kAccountRemovedText, vbOKOnly);
      return;
    }
    auto account = WholeNumberInRange(Tag, -32768, 32767);
    if (!account) {
      MsgBox(failure, vbOKOnly);
      return;
    }
    std::int16_t accountNumber = std::int16_t(*account);
    const std::int16_t handed = accountNumber;
    std::int16_t signature = std::int16_t(cboSig.ListIndex());
    // No account removal renumbers the window while the plug-in holds its number.
    struct Running {
      explicit Running(bool& flag) : flag_(flag) { flag_ = true; }
      ~Running() { flag_ = false; }
      bool& flag_;
    } running(sendPluginRunning_);
    platform::plugins::Value result =
        object->Invoke("SendProc", {Arg::Ref(to), Arg::Ref(cc), Arg::Ref(subject), Arg::Ref(plain), Arg::Ref(rich),
                                    Arg::Ref(Attachments), Arg::Ref(accountNumber), Arg::Int16(0), Arg::Ref(signature)});
    object.reset();
    // The plug-in's values go back with the rich text last, so it is what the window shows.
    txtTo.SetText(to);
    txtCC.SetText(cc);
    txtSubject.SetText(subject);
    txtRecv.SetText(plain);
    txtRecv.SetTextRTF(rich);
    // The window's account stays unless the plug-in chose another.
    if (accountNumber != handed) Tag = std::to_string(accountNumber);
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
