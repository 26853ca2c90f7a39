/*
 * Supports a rich-text compose window: it turns font sizes into numbers and back, mirrors the
 * selection's format in the toolbar, loads a file chosen by the user and puts a header on a
 * document to be printed. The toolbar is built from a table whose keys are the ones the format
 * display looks up later. Opening a file runs from the dialog through a size check to the read,
 * and failures are shown in a message box.
 */
#include <cstdio>
#include <cstdlib>

#include "composer/ComposeShared.h"
#include "core/TextRoutines.h"
#include "platform/dialogs/Boxes.h"
#include "platform/files/Files.h"

namespace cc = platform::commctl;
namespace rt = platform::richtext;

// Surrounding blanks are ignored, but the rest must be a number to its last character: " 10.5 "
// gives 10.5, while "12pt" stops at "p" and gives nothing.
std::optional<double> ParseFontSize(const std::string& text) {
  std::string t = TrimBlanks(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  double value = std::strtod(t.c_str(), &end);
  // The range test is negated so that "nan", which strtod accepts and which fails both
  // comparisons, is refused too.
  if (end != t.c_str() + t.size() || !(value >= 1 && value <= 1638)) return std::nullopt;
  return value;
}

// %g drops trailing zeros, so 12.0 shows as "12" and 10.5 as "10.5".
std::string FontSizeText(double points) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", points);
  return buf;
}

void ShowSelectionFormat(const rt::RichText& text, cc::Toolbar& tools, platform::ui::TextBox& sizeBox,
                         platform::ui::ComboBox& fontBox) {
  auto& buttons = tools.Buttons();
  auto show = [](cc::ToolbarButton& b, bool down) { b.SetValue(down ? cc::tbrPressed : cc::tbrUnpressed); };
  show(buttons("Underline"), text.SelUnderline().value_or(false));
  show(buttons("Bold"), text.SelBold().value_or(false));
  show(buttons("Italic"), text.SelItalic().value_or(false));
  if (auto align = text.SelAlignment()) {
    if (*align == rt::Alignment::Left) buttons("Left").SetValue(cc::tbrPressed);
    if (*align == rt::Alignment::Right) buttons("Right").SetValue(cc::tbrPressed);
    if (*align == rt::Alignment::Center) buttons("Center").SetValue(cc::tbrPressed);
  }
  // Without a single value from the selection, the box keeps what it showed before.
  if (auto size = text.SelFontSize()) sizeBox.SetText(FontSizeText(*size));
  if (auto font = text.SelFontName()) fontBox.SetText(*font);
}

// Exactly one of Bytes and Error is filled on return; an empty file that reads well still counts
// as success.
OpenedFile ReadFileToOpen(const std::string& path) {
  OpenedFile result;
  std::optional<long long> size = platform::files::FileSize(path);
  if (!platform::files::FileExists(path) || !size) {
    result.Error = "The file \"" + path + "\" could not be read.";
    return result;
  }
  // Checked before the read, so an oversized file is never loaded into memory.
  if (*size > kLargestOpenedFile) {
    result.Error = "The file \"" + path + "\" is larger than 16 MB and is not opened.";
    return result;
  }
  result.Bytes = platform::files::ReadWholeFile(path);
  if (!result.Bytes) result.Error = "The file \"" + path + "\" could not be read.";
  return result;
}

void InsertPrintHeader(rt::RichText& document, const std::string& header) {
  document.SetSelStart(0);
  document.SetSelLength(0);
  document.SetSelText(header);
  // The header as it stands in the document (its line ends may count differently there).
  const long headerEnd = document.SelStart();
  document.SetSelStart(0);
  document.SetSelLength(headerEnd);
  document.SetSelFontSize(12);
  document.SetSelBold(true);
  // The selection ends up running from the start over the text's length, header included, no
  // longer on the header alone.
  document.SetSelStart(0);
  document.SetSelLength(long(document.Text().size()));
}

void AddTools(cc::Toolbar& bar, const std::vector<ToolSpec>& tools) {
  for (const ToolSpec& t : tools) bar.Buttons().Add(0, t.Key, "", t.Style, t.Key).SetToolTipText(t.Tip);
}

// ShowSelectionFormat finds buttons by these keys, so renaming one means changing it there too.
const std::vector<ToolSpec>& FormattingTools() {
  static const std::vector<ToolSpec> tools = {
      {"Bold", "Bold Selected Text", cc::tbrCheck},
      {"Italic", "Italicize Selected Text", cc::tbrCheck},
      {"Underline", "Underline Selected Text", cc::tbrCheck},
      {"", "", cc::tbrSeparator},
      {"Left", "Left Justify Selected Text", cc::tbrCheck},
      {"Center", "Center Selected Text", cc::tbrCheck},
      {"Right", "Right Justify Selected Text", cc::tbrCheck},
      {"", "", cc::tbrSeparator},
      {"Colour", "Change Colour of Selected Text", cc::tbrDefault},
  };
  return tools;
}

std::optional<std::string> AskAndReadFileToOpen(platform::dialogs::CommonDialog& dialog) {
  dialog.DialogTitle.clear();
  dialog.Filter = "Text Files (*.txt)|*.txt|Rich Text Files (*.rtf)|*.rtf|All Files (*.*)|*.*";
  // Filters count from 1, so this preselects the rich text files.
  dialog.FilterIndex = 2;
  dialog.Flags = 0;
  dialog.FileName.clear();
  if (!dialog.ShowOpen() || dialog.FileName.empty()) return std::nullopt;
  OpenedFile file = ReadFileToOpen(dialog.FileName);
  if (!file.Bytes) platform::dialogs::MsgBox(file.Error, platform::dialogs::vbOKOnly);
  // Empty after a failed read as well as after a cancel; the caller need not report the failure
  // again.
  return file.Bytes;
}
