#include "composer/ComposeRecovery.h"

#include <charconv>

#include "composer/frmSend.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Boxes.h"
#include "platform/files/Files.h"
#include "platform/ui/Form.h"

namespace files = platform::files;
namespace ui = platform::ui;
namespace cc = platform::commctl;

namespace {

constexpr std::string_view kHeader = "Orvane compose windows 1\n";
constexpr std::string_view kBegin = "window\n";
constexpr std::string_view kEnd = "end\n";

void AddField(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += ' ';
  out += std::to_string(value.size());
  out += ':';
  out += value;
  out += '\n';
}

// Reads one field at `pos`. False when there is none to read whole; a value cut short by the
// end of the file is still given (what is there of it), with `cut` set.
bool ReadField(std::string_view bytes, std::size_t& pos, std::string& name, std::string& value, bool& cut) {
  std::size_t blank = bytes.find(' ', pos);
  std::size_t line = bytes.find('\n', pos);
  if (blank == std::string_view::npos || (line != std::string_view::npos && line < blank)) return false;
  std::size_t colon = bytes.find(':', blank);
  if (colon == std::string_view::npos || colon == blank + 1 || colon - blank > 20) return false;
  std::size_t length = 0;
  auto [end, ec] = std::from_chars(bytes.data() + blank + 1, bytes.data() + colon, length);
  if (ec != std::errc() || end != bytes.data() + colon) return false;
  name.assign(bytes.substr(pos, blank - pos));
  std::size_t start = colon + 1;
  if (length > bytes.size() - start) {
    value.assign(bytes.substr(start));
    pos = bytes.size();
    cut = true;
    return true;
  }
  value.assign(bytes.substr(start, length));
  pos = start + length;
  if (pos < bytes.size() && bytes[pos] == '\n') {
    ++pos;
  } else {
    cut = true;
  }
  return true;
}

bool StartsAt(std::string_view bytes, std::size_t pos, std::string_view what) {
  return bytes.substr(pos, what.size()) == what;
}

bool HoldsAnything(const KeptComposeWindow& w) {
  return !(w.To.empty() && w.Cc.empty() && w.Subject.empty() && w.Text.empty() && w.AttachmentPaths.empty());
}

void SetField(KeptComposeWindow& w, const std::string& name, const std::string& value) {
  auto number = [&](long fallback) {
    auto v = WholeNumberInRange(value, -1, 1000000000);
    return v ? long(*v) : fallback;
  };
  if (name == "account") w.Account = number(-1);
  else if (name == "accountname") w.AccountName = value;
  else if (name == "to") w.To = value;
  else if (name == "cc") w.Cc = value;
  else if (name == "subject") w.Subject = value;
  else if (name == "text") w.Text = value;
  else if (name == "richtext") w.RichText = value == "1";
  else if (name == "signature") w.Signature = value == "1";
  else if (name == "signaturechoice") w.SignatureIndex = int(number(-1));
  else if (name == "encrypt") w.Encrypt = value == "1";
  else if (name == "attachment") w.AttachmentPaths.push_back(value);
}

// Moves a damaged file to a name beside it that nothing has yet: what could not be read of it
// is kept for the user, and it is not read again.
bool SetAside(const std::string& path) {
  for (int i = 0; i < 100; ++i) {
    std::string aside = path + ".damaged" + (i == 0 ? std::string() : "-" + std::to_string(i));
    if (files::RenameNoReplace(path, aside)) return true;
  }
  return false;
}

frmMain* MainWindow() {
  return ui::IsSingleInstanceLoaded<frmMain>() ? &ui::SingleInstance<frmMain>() : nullptr;
}

// The account a reopened window goes out with: the same account when it is still where it was,
// else the one account of that name, else none.
std::string AccountTag(const KeptComposeWindow& kept) {
  frmMain* main = MainWindow();
  if (!main || kept.Account < 0) return kNoAccountTag;
  const int count = main->List1.ListCount();
  if (kept.Account < count && main->List1.List(int(kept.Account)) == kept.AccountName)
    return std::to_string(kept.Account);
  int found = -1;
  for (int i = 0; i < count; ++i) {
    if (main->List1.List(i) != kept.AccountName) continue;
    if (found >= 0) return kNoAccountTag;
    found = i;
  }
  return found >= 0 ? std::to_string(found) : kNoAccountTag;
}

}  // namespace

std::string ComposeRecoveryPath() { return UserDataDir.empty() ? std::string() : UserDataDir + "ovrecover.dat"; }

std::string FormatKeptComposeWindows(const std::vector<KeptComposeWindow>& windows) {
  std::string out(kHeader);
  for (const KeptComposeWindow& w : windows) {
    out += kBegin;
    AddField(out, "account", std::to_string(w.Account));
    AddField(out, "accountname", w.AccountName);
    AddField(out, "to", w.To);
    AddField(out, "cc", w.Cc);
    AddField(out, "subject", w.Subject);
    AddField(out, "text", w.Text);
    AddField(out, "richtext", w.RichText ? "1" : "0");
    AddField(out, "signature", w.Signature ? "1" : "0");
    AddField(out, "signaturechoice", std::to_string(w.SignatureIndex));
    AddField(out, "encrypt", w.Encrypt ? "1" : "0");
    for (const std::string& path : w.AttachmentPaths) AddField(out, "attachment", path);
    out += kEnd;
  }
  return out;
}

KeptComposeFile ParseKeptComposeWindows(std::string_view bytes) {
  KeptComposeFile result;
  std::size_t pos = 0;
  if (StartsAt(bytes, 0, kHeader)) {
    pos = kHeader.size();
  } else {
    result.Damaged = true;
  }
  while (pos < bytes.size()) {
    if (!StartsAt(bytes, pos, kBegin)) {
      // Something that is no record: go on at the next one.
      result.Damaged = true;
      std::size_t next = bytes.find("\nwindow\n", pos);
      if (next == std::string_view::npos) break;
      pos = next + 1;
      continue;
    }
    pos += kBegin.size();
    KeptComposeWindow w;
    bool whole = false;
    std::string name, value;
    while (pos < bytes.size()) {
      if (StartsAt(bytes, pos, kEnd)) {
        pos += kEnd.size();
        whole = true;
        break;
      }
      bool cut = false;
      if (!ReadField(bytes, pos, name, value, cut)) break;
      SetField(w, name, value);
      if (cut) break;
    }
    if (!whole) result.Damaged = true;
    // What was read of a damaged record is kept: a window with its beginning is worth more than
    // none.
    if (whole || HoldsAnything(w)) result.Windows.push_back(std::move(w));
  }
  return result;
}

KeptComposeWindow KeepComposeWindow(const frmSend& window) {
  KeptComposeWindow w;
  if (window.Tag == kNoAccountTag) {
    w.Account = -1;
  } else if (auto v = WholeNumberInRange(window.Tag, 0, 1000000)) {
    w.Account = long(*v);
  } else if (frmMain* main = MainWindow()) {
    w.Account = main->List1.ListIndex();
  }
  if (frmMain* main = MainWindow(); main && w.Account >= 0 && w.Account < main->List1.ListCount())
    w.AccountName = main->List1.List(int(w.Account));
  w.To = window.txtTo.Text();
  w.Cc = window.txtCC.Text();
  w.Subject = window.txtSubject.Text();
  w.Text = window.txtRecv.TextRTF();
  w.RichText = window.mnuRTF.Checked();
  w.Signature = window.mnuSig.Checked();
  w.SignatureIndex = window.cboSig.ListIndex();
  w.Encrypt = window.mnuEncrypt.Checked();
  w.AttachmentPaths = window.AttachmentPaths;
  return w;
}

void FillComposeWindow(frmSend& window, const KeptComposeWindow& kept, std::vector<std::string>& missing) {
  window.Tag = AccountTag(kept);
  window.txtTo.SetText(kept.To);
  window.txtCC.SetText(kept.Cc);
  window.txtSubject.SetText(kept.Subject);
  window.txtRecv.SetTextRTF(kept.Text);
  auto setButton = [&window](const char* key, bool on) {
    cc::ToolbarButton& button = window.Toolbar1.Buttons()(key);
    button.SetValue(on ? cc::tbrPressed : cc::tbrUnpressed);
    window.Toolbar1_ButtonClick(button);
  };
  setButton("RTF", kept.RichText);
  setButton("Sig", kept.Signature);
  window.mnuEncrypt.SetChecked(kept.Encrypt);
  for (const std::string& path : kept.AttachmentPaths) {
    if (files::ReadWholeFile(path))
      window.AddAttachment(path);
    else
      missing.push_back(path);
  }
}

std::optional<int> KeepTypedComposeWindows() {
  std::vector<KeptComposeWindow> windows;
  for (ui::Form* form : ui::Form::LoadedForms())
    if (auto* compose = dynamic_cast<frmSend*>(form); compose && compose->HoldsUnsentText())
      windows.push_back(KeepComposeWindow(*compose));
  if (windows.empty()) return 0;
  const std::string path = ComposeRecoveryPath();
  if (path.empty()) return std::nullopt;
  // Windows kept at an earlier end and not yet taken back (that start ended early) stay.
  std::vector<KeptComposeWindow> all;
  if (auto old = files::ReadWholeFile(path)) {
    KeptComposeFile earlier = ParseKeptComposeWindows(*old);
    if (earlier.Damaged && !SetAside(path)) return std::nullopt;
    all = std::move(earlier.Windows);
  }
  const int count = int(windows.size());
  for (auto& w : windows) all.push_back(std::move(w));
  if (!files::ReplaceFileAtomically(path, FormatKeptComposeWindows(all), 0600)) return std::nullopt;
  return count;
}

int ReopenKeptComposeWindows() {
  const std::string path = ComposeRecoveryPath();
  if (path.empty()) return 0;
  std::optional<std::string> bytes = files::ReadWholeFile(path);
  if (!bytes) return 0;
  KeptComposeFile kept = ParseKeptComposeWindows(*bytes);
  std::vector<std::string> missing;
  int opened = 0;
  for (const KeptComposeWindow& w : kept.Windows) {
    try {
      auto& compose = ui::NewForm<frmSend>();
      FillComposeWindow(compose, w, missing);
      compose.Show(ui::vbModeless);
      // Showing chose the account's default signature; the kept choice wins.
      if (w.SignatureIndex >= 0 && w.SignatureIndex < compose.cboSig.ListCount())
        compose.cboSig.SetListIndex(w.SignatureIndex);
      ++opened;
    } catch (...) {
      // The file stays for the next start.
      return opened;
    }
  }
  // Only now that every window is open: a crash before this reopens them again at the next
  // start rather than losing them.
  if (kept.Damaged)
    SetAside(path);
  else
    files::DeleteFile(path);
  if (frmMain* main = MainWindow(); main && opened > 0)
    main->Label7.SetCaption(opened == 1 ? std::string("Mail typed before Orvane Mail last ended is open again.")
                                        : "Mail typed before Orvane Mail last ended is open again in " +
                                              std::to_string(opened) + " compose windows.");
  if (!missing.empty()) {
    std::string list;
    for (const std::string& p : missing) list += "\r\n" + p;
    platform::dialogs::MsgBox("These files could not be read, so they are no longer attached:" + list,
                              platform::dialogs::vbExclamation);
  }
  return opened;
}
