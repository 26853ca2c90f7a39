// The viewer's attachment commands (Extract to File, View Attachment, the drag of a shown
// picture) and the links in the message text.
#include <sys/stat.h>

#include <QPixmap>

#include "composer/frmSend.h"
#include "core/HeaderParser.h"
#include "core/Settings.h"
#include "core/TextRoutines.h"
#include "platform/dialogs/Boxes.h"
#include "platform/files/Files.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Keys.h"
#include "viewer/Attachments.h"
#include "viewer/Links.h"
#include "viewer/MimeParts.h"
#include "viewer/PartFiles.h"
#include "viewer/ViewerCommands.h"
#include "viewer/frmDisp.h"

namespace ui = platform::ui;
namespace files = platform::files;
using platform::dialogs::MsgBox;

namespace {

const char kViewWarning[] =
    "Orvane Mail cannot internally display this file. Would you like Orvane to try to execute it? WARNING: If the "
    "file is executable it will be executed, and could contain a virus. If you are not 100% sure that this file is "
    "safe CLICK NO.";

}  // namespace

int frmDisp::ShownPart() const { return cboMIME.Visible() || cboMIME.ListIndex() >= 0 ? cboMIME.ListIndex() + 1 : 1; }

std::string frmDisp::ShownPartPath() const { return PartFilePath(ShownPart()); }

namespace {

// The bytes of the part on show: a text sent in base64 as its text was decoded, a file as the
// attachments are.
std::string PartBytes(const frmDisp& f, std::string_view partFileText) {
  return f.ButtonsBesideText() ? DecodeBase64Whole(PartFileData(partFileText)) : DecodedPartData(partFileText);
}

}  // namespace

std::string frmDisp::AttachmentFile(int part, const std::string& bareName, const std::string& bytes) {
  if (partFolder_.empty() || bareName.empty()) return "";
  // One folder per part: the file keeps the attachment's own name, and two parts of the same
  // name never meet.
  std::string folder = partFolder_ + "/part" + std::to_string(part);
  if (!files::FolderExists(folder) && !files::CreateFolder(folder, 0700)) return "";
  std::string path = folder + "/" + bareName;
  if (files::FileExists(path)) return path;
  return WritePartFile(path, bytes, false) ? path : "";
}

void frmDisp::cmdExtract_Click() {
  try {
    auto text = files::ReadWholeFile(ShownPartPath());
    if (!text) return;
    // A text on show names no file (a notice does, in its lines).
    std::string name = BareAttachmentName(cboMIME.Visible() ? NameOfPart(*text)
                                          : buttonsBesideText_ ? std::string() : NameInNotice(txtRecv.Text()));
    if (!name.empty()) Comm.FileName = name;
    Comm.DialogTitle = "Save";
    Comm.Filter.clear();
    Comm.Flags = platform::dialogs::cdlOFNHideReadOnly;
    if (!Comm.ShowSave() || Comm.FileName.empty()) return;
    const std::string path = Comm.FileName;
    std::string bytes = PartBytes(*this, *text);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 &&
        MsgBox("File exists, overwrite?", platform::dialogs::vbYesNo) != platform::dialogs::vbYes)
      return;
    // Written beside the old file and renamed over it: a failure leaves the old one whole.
    if (!files::ReplaceFileAtomically(path, bytes, NewDocumentMode()))
      MsgBox("The attachment could not be saved as \"" + path + "\".", platform::dialogs::vbOKOnly);
  } catch (...) {
  }
}

bool frmDisp::ShowPicture(const std::string& bytes) {
  QPixmap picture;
  if (!picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), uint(bytes.size()))) return false;
  Picture1.SetAutoSize(true);
  Picture1.SetPicture(ui::Picture(picture));
  cmdView.SetVisible(false);
  Picture1.SetOLEDragMode(ui::vbOLEDragAutomatic);
  LayOutControls();
  return true;
}

void frmDisp::cmdView_Click() {
  try {
    const int part = ShownPart();
    auto text = files::ReadWholeFile(PartFilePath(part));
    if (!text) return;
    std::string head = PartFileHead(*text);
    // A text body not cut into parts has no head in its part file: the message's is its head.
    if (buttonsBesideText_ && !cboMIME.Visible()) head = lblHead.Caption();
    std::string contentType = GetHeaderField(head, "content-type");
    std::string type = LowerCase(HeaderMainValue(contentType));
    std::string name = GetHeaderParam(GetHeaderField(head, "content-disposition"), "filename");
    if (name.empty()) name = GetHeaderParam(contentType, "name");
    // A text names no file: it is opened as a file of its type.
    if (buttonsBesideText_ && name.empty()) name = type == "text/html" ? "attachment.html" : "attachment.txt";
    if (IsPictureName(LowerCase(name)) || type == "image/jpeg" || type == "image/gif") {
      if (ShowPicture(DecodedPartData(*text))) return;
      // A picture the window cannot draw (TIFF, a metafile, a damaged file) goes to the
      // desktop's opener as other files do; one without a name is named after its type.
      if (name.empty()) name = type == "image/gif" ? "attachment.gif" : "attachment.jpg";
    }
    if (MsgBox(kViewWarning, platform::dialogs::vbYesNo + platform::dialogs::vbExclamation) !=
        platform::dialogs::vbYes)
      return;
    if (name.empty()) return;
    // Written 0600 without an execute bit into the window's private folder, and handed to the
    // desktop's opener as one argument.
    std::string path = AttachmentFile(part, SafeAttachmentName(name), PartBytes(*this, *text));
    if (path.empty()) {
      MsgBox("The attachment could not be written for viewing.", platform::dialogs::vbOKOnly);
      return;
    }
    auto opened = platform::shell::OpenOwnFile(path);
    if (!opened.ok()) MsgBox(opened.message, platform::dialogs::vbOKOnly + platform::dialogs::vbExclamation);
  } catch (...) {
  }
}

void frmDisp::Picture1_OLEStartDrag(ui::DataObject& data, int&) {
  try {
    const int part = cboMIME.ListIndex() + 1;
    auto text = files::ReadWholeFile(PartFilePath(part));
    if (!text) return;
    std::string name = NameOfPart(*text);
    if (name.empty()) return;
    // The part goes out as a file of its own name, so a drop on the desktop or a folder copies
    // the attachment itself.
    std::string path = AttachmentFile(part, SafeAttachmentName(name), DecodedPartData(*text));
    if (!path.empty()) data.AddFile(path);
  } catch (...) {
  }
}

void frmDisp::txtRecv_MouseUp(int button, int, float, float) {
  try {
    // A link opens on a plain left click only: a selection or another button is no click on it.
    if (button != ui::vbLeftButton || txtRecv.SelLength() != 0) return;
    if (partly_.IsOnMoreLine(txtRecv, txtRecv.SelStart())) {
      partly_.ShowMore(txtRecv);
      return;
    }
    if (partly_.IsOnLessLine(txtRecv, txtRecv.SelStart())) {
      partly_.ShowFromStart(txtRecv);
      return;
    }
    if (GetRegSetting("EnableLinks") != "1") return;
    LinkTarget link = LinkUnderCaret(txtRecv.Text(), txtRecv.SelStart());
    if (link.kind == LinkTarget::Mail) {
      auto& compose = ui::NewForm<frmSend>();
      compose.txtTo.SetText(OneLineLinkField(link.target));
      compose.txtSubject.SetText("");
      compose.txtRecv.SetText("");
      compose.Tag = Tag;
      compose.Show(ui::vbModeless);
      compose.txtRecv.SetFocus();
      compose.SetFocus();
    } else if (link.kind == LinkTarget::Web) {
      // Only ever as a web address: the opener refuses anything that is not http, https or ftp.
      platform::shell::ShellOpen(link.target);
    }
  } catch (...) {
  }
}
