/*
 * Splits filter strings, runs the five dialogs through one Show that hands this object to the
 * current prompter, and turns the print properties into a print target.
 */
#include "platform/dialogs/CommonDialog.h"

namespace platform::dialogs {

std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& filter) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  // The "<=" keeps an empty last part: "Text|" gives "Text" and "".
  while (start <= filter.size()) {
    auto bar = filter.find('|', start);
    if (bar == std::string::npos) bar = filter.size();
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  std::vector<std::pair<std::string, std::string>> entries;
  if (filter.empty()) return entries;
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    // "All|*.*|Text" gives (All, *.*) and (Text, *); an empty pattern also becomes "*".
    const bool hasPattern = i + 1 < parts.size() && !parts[i + 1].empty();
    entries.emplace_back(parts[i], hasPattern ? parts[i + 1] : std::string(1, '*'));
  }
  return entries;
}

bool CommonDialog::Show(Prompter::DialogKind kind) {
  bool ok = CurrentPrompter().ShowCommonDialog(*this, kind);
  // Set before the throw, so Cancelled() is right for a caller that catches DialogCancelled.
  cancelled_ = !ok;
  if (!ok && CancelError) throw DialogCancelled();
  return ok;
}

bool CommonDialog::ShowOpen() { return Show(Prompter::DialogKind::Open); }
bool CommonDialog::ShowSave() { return Show(Prompter::DialogKind::Save); }
bool CommonDialog::ShowColor() { return Show(Prompter::DialogKind::Color); }
bool CommonDialog::ShowFont() { return Show(Prompter::DialogKind::Font); }
bool CommonDialog::ShowPrinter() { return Show(Prompter::DialogKind::Printer); }

platform::print::PrintTarget CommonDialog::PrintTarget() const {
  platform::print::PrintTarget t;
  t.PrinterName = PrinterName;
  t.OutputFile = PrintToFile;
  // Zero or negative copies count as one.
  t.Copies = Copies > 0 ? Copies : 1;
  t.Selection = (Flags & cdlPDSelection) != 0;
  return t;
}

}  // namespace platform::dialogs
