#pragma once
// What the compose window and the signature editor share: the font list, the tool pictures,
// the size box's number rule, showing the selection's formatting on the tools, and reading a
// file the user chose to open into a rich-text box.
#include <optional>
#include <string>
#include <vector>

#include <QIcon>

#include "platform/commctl/Toolbar.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/richtext/RichText.h"
#include "platform/ui/Controls.h"

// Every installed font once: the appearance font first when it is installed, then the others
// in sorted order (the list the options window's font box holds).
std::vector<std::string> FontList();

// The picture of a tool, by its key.
QIcon DrawToolPicture(const std::string& key);

// A font size typed into a size box, in points; nothing for text that is no size.
std::optional<double> ParseFontSize(const std::string& text);
std::string FontSizeText(double points);

// The formatting tools show the selection: Bold, Italic and Underline pressed exactly when the
// whole selection has that style, the alignment's button pressed (a mixed alignment changes
// none), the size and font boxes set unless the selection mixes them.
void ShowSelectionFormat(const platform::richtext::RichText& text, platform::commctl::Toolbar& tools,
                         platform::ui::TextBox& sizeBox, platform::ui::ComboBox& fontBox);

// Tools of a toolbar: key (also the picture's), tool tip and style, added in order.
struct ToolSpec {
  const char* Key;
  const char* Tip;
  int Style;
};
void AddTools(platform::commctl::Toolbar& bar, const std::vector<ToolSpec>& tools);
// The formatting tools both windows carry: Bold, Italic, Underline, Left, Center, Right and
// Colour, with separators between the groups.
const std::vector<ToolSpec>& FormattingTools();

// Files larger than this are not opened into a window.
inline constexpr long long kLargestOpenedFile = 16LL * 1024 * 1024;

// Reads a file the user chose to open: its bytes, or nothing with the message for the user
// (missing, unreadable, too large).
struct OpenedFile {
  std::optional<std::string> Bytes;
  std::string Error;
};
OpenedFile ReadFileToOpen(const std::string& path);
// The open dialog of both windows (text, rich text, all files; rich text chosen) and the
// chosen file's bytes; nothing when cancelled, or when it cannot be read (the user is told).
std::optional<std::string> AskAndReadFileToOpen(platform::dialogs::CommonDialog& dialog);

// The header lines of a printout set in 12-point bold at the start of the document.
void InsertPrintHeader(platform::richtext::RichText& document, const std::string& header);
