/*
 * Answers each prompt with a Qt dialog that blocks until the user closes it. The message and input
 * boxes translate the style number, title and line ends on the way in and the pressed button or
 * typed text on the way out. The common dialogs go through one helper per kind, which loads a Qt
 * dialog from the CommonDialog and writes the user's choices back only after acceptance, so a
 * cancel leaves the object as it came. Modal forms run their own loop.
 */
#include "platform/dialogs/QtPrompter.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include "platform/dialogs/Boxes.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/text/Text.h"
#include "platform/ui/Form.h"
#include "platform/ui/Units.h"

namespace platform::dialogs {
namespace {

using text::FromQString;
using text::ToQString;

// A modal widget comes first because it blocks input to the windows under it, so a new dialog must
// stack on it. With no active window the result is null and the dialog opens without a parent.
QWidget* DialogParent() {
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  return QApplication::activeWindow();
}

// Message texts use CR LF line ends; outside text (addresses, header blocks) must never be taken
// for markup.
QString PlainPrompt(const std::string& prompt) {
  QString s = ToQString(prompt);
  // The pairs must go first: replacing single CRs first would turn one CR LF into two line breaks.
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return s;
}

QString Title(const std::string& title) { return ToQString(title.empty() ? std::string(kDefaultBoxTitle) : title); }

struct BoxButton {
  QMessageBox::StandardButton button;
  int result;
};

// The order of each list matters: MsgBox picks the default button by its position here. Each Qt
// button is paired with the number the caller gets back. An unknown button value falls back to a
// lone OK, so the list is never empty.
std::vector<BoxButton> ButtonsFor(int style) {
  switch (MsgBoxButtons(style)) {
    case vbOKCancel: return {{QMessageBox::Ok, vbOK}, {QMessageBox::Cancel, vbCancel}};
    case vbAbortRetryIgnore: return {{QMessageBox::Abort, vbAbort}, {QMessageBox::Retry, vbRetry}, {QMessageBox::Ignore, vbIgnore}};
    case vbYesNoCancel: return {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}, {QMessageBox::Cancel, vbCancel}};
    case vbYesNo: return {{QMessageBox::Yes, vbYes}, {QMessageBox::No, vbNo}};
    case vbRetryCancel: return {{QMessageBox::Retry, vbRetry}, {QMessageBox::Cancel, vbCancel}};
    default: return {{QMessageBox::Ok, vbOK}};
  }
}

QMessageBox::Icon IconFor(int style) {
  switch (MsgBoxIcon(style)) {
    case vbCritical: return QMessageBox::Critical;
    case vbQuestion: return QMessageBox::Question;
    case vbExclamation: return QMessageBox::Warning;
    case vbInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// The folder of an absolute FileName wins if it exists, then InitDir, which is not checked here.
// An empty result leaves the choice to Qt.
QString StartFolder(const CommonDialog& d) {
  QFileInfo proposed(ToQString(d.FileName));
  if (!d.FileName.empty() && proposed.isAbsolute() && proposed.dir().exists()) return proposed.absolutePath();
  if (!d.InitDir.empty()) return ToQString(d.InitDir);
  return QString();
}

bool ShowFileDialog(CommonDialog& d, bool save) {
  QFileDialog dlg(DialogParent(), ToQString(d.DialogTitle.empty() ? (save ? "Save As" : "Open") : d.DialogTitle),
                  StartFolder(d));
  dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // The must-exist flag counts only when opening; a save has to accept a name that does not exist
  // yet.
  dlg.setFileMode(!save && (d.Flags & cdlOFNFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  QFileDialog::Options options = QFileDialog::HideNameFilterDetails;
  // The sense is reversed: Qt asks before overwriting by default, so the question is switched off
  // unless the caller's flag wants it.
  if (!(d.Flags & cdlOFNOverwritePrompt)) options |= QFileDialog::DontConfirmOverwrite;
  dlg.setOptions(options);
  const QStringList filters = QtNameFilters(d.Filter);
  if (!filters.isEmpty()) {
    dlg.setNameFilters(filters);
    // FilterIndex counts from 1. With three filters, 2 selects filters[1], while 0 or 4 falls back
    // to the first.
    int index = d.FilterIndex >= 1 && d.FilterIndex <= filters.size() ? d.FilterIndex : 1;
    dlg.selectNameFilter(filters[index - 1]);
  }
  // Only the name is passed, since StartFolder has already dealt with the folder.
  if (!d.FileName.empty()) dlg.selectFile(QFileInfo(ToQString(d.FileName)).fileName());
  if (dlg.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dlg.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return false;
  d.FileName = FromQString(chosen.first());
  d.FileTitle = FromQString(QFileInfo(chosen.first()).fileName());
  // Qt may report the chosen filter with its pattern part hidden, as the list showed it.
  const QString picked = dlg.selectedNameFilter();
  // Both lists come from parsing the same Filter, so entry i belongs to filters[i]. The first
  // match wins, and if nothing matches, FilterIndex keeps the value it came with.
  const auto entries = ParseFilter(d.Filter);
  for (int i = 0; i < filters.size(); ++i) {
    if (picked == filters[i] || picked == ToQString(entries[std::size_t(i)].first)) {
      d.FilterIndex = i + 1;
      break;
    }
  }
  return true;
}

bool ShowColorDialog(CommonDialog& d) {
  QColorDialog dlg(ui::QColorFromValue(d.Color), DialogParent());
  if (!d.DialogTitle.empty()) dlg.setWindowTitle(ToQString(d.DialogTitle));
  if (dlg.exec() != QDialog::Accepted) return false;
  d.Color = ui::ValueFromQColor(dlg.selectedColor());
  return true;
}

bool ShowFontDialog(CommonDialog& d) {
  QFont initial;
  if (!d.FontName.empty()) initial.setFamily(ToQString(d.FontName));
  // Qt accepts only point sizes above zero, so an unset size keeps the default font's.
  if (d.FontSize > 0) initial.setPointSizeF(d.FontSize);
  initial.setBold(d.FontBold);
  initial.setItalic(d.FontItalic);
  initial.setUnderline(d.FontUnderline);
  QFontDialog dlg(initial, DialogParent());
  if (!d.DialogTitle.empty()) dlg.setWindowTitle(ToQString(d.DialogTitle));
  if (dlg.exec() != QDialog::Accepted) return false;
  const QFont f = dlg.selectedFont();
  d.FontName = FromQString(f.family());
  d.FontSize = f.pointSizeF();
  d.FontBold = f.bold();
  d.FontItalic = f.italic();
  d.FontUnderline = f.underline();
  return true;
}

bool ShowPrintDialog(CommonDialog& d) {
  // The dialog works on this printer through a pointer, so the printer is declared first and
  // outlives it. The choices are read back from the printer, not from the dialog.
  QPrinter printer;
  if (!d.PrinterName.empty()) printer.setPrinterName(ToQString(d.PrinterName));
  printer.setCopyCount(d.Copies > 0 ? d.Copies : 1);
  QPrintDialog dlg(&printer, DialogParent());
  if (!d.DialogTitle.empty()) dlg.setWindowTitle(ToQString(d.DialogTitle));
  // With the no-selection flag the Selection range is not offered, and a cdlPDSelection that came
  // along is not applied.
  if (d.Flags & cdlPDNoSelection) {
    dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
  } else {
    dlg.setOption(QAbstractPrintDialog::PrintSelection, true);
    if (d.Flags & cdlPDSelection) printer.setPrintRange(QPrinter::Selection);
  }
  if (d.Flags & cdlPDHidePrintToFile) dlg.setOption(QAbstractPrintDialog::PrintToFile, false);
  if (dlg.exec() != QDialog::Accepted) return false;
  d.PrinterName = FromQString(printer.printerName());
  d.Copies = printer.copyCount() > 0 ? printer.copyCount() : 1;
  // A path is reported only for PDF output; otherwise the field is emptied, so an earlier path
  // does not linger.
  d.PrintToFile = printer.outputFormat() == QPrinter::PdfFormat ? FromQString(printer.outputFileName()) : std::string();
  // The flag is both input and result, so it must also be cleared when the user picks another
  // range.
  if (printer.printRange() == QPrinter::Selection) d.Flags |= cdlPDSelection;
  else d.Flags &= ~long(cdlPDSelection);
  return true;
}

}  // namespace

// Turns a description "Text" with patterns "*.txt; *.log" into "Text (*.txt *.log)": Qt separates
// patterns by spaces where the filter uses semicolons. An entry without patterns gets "*". No
// entry is dropped, which keeps positions equal to those of ParseFilter, as ShowFileDialog needs.
QStringList QtNameFilters(const std::string& filter) {
  QStringList out;
  for (const auto& [description, patterns] : ParseFilter(filter)) {
    QStringList list;
    for (const QString& p : ToQString(patterns).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      QString t = p.trimmed();
      if (!t.isEmpty()) list << t;
    }
    if (list.isEmpty()) list << QStringLiteral("*");
    out << ToQString(description) + QStringLiteral(" (") + list.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return out;
}

int QtPrompter::MsgBox(const std::string& prompt, int style, const std::string& title) {
  // The box's parent window may go while the box is up (a splash that closes on its timer takes
  // its children with it): the box lives on the heap, and a box gone that way answers Cancel.
  QPointer<QMessageBox> box = new QMessageBox(DialogParent());
  box->setWindowTitle(Title(title));
  box->setTextFormat(Qt::PlainText);
  box->setText(PlainPrompt(prompt));
  box->setIcon(IconFor(style));
  const auto buttons = ButtonsFor(style);
  std::vector<QPushButton*> pushButtons;
  for (const auto& b : buttons) pushButtons.push_back(box->addButton(b.button));
  // The default button is coded in steps of 256, so vbDefaultButton2 shifts to index 1 and
  // vbDefaultButton3 to 2. A position past the last button, such as the third of a Yes/No box,
  // falls back to the first.
  std::size_t defaultIndex = std::size_t(MsgBoxDefaultButton(style) >> 8);
  if (defaultIndex >= pushButtons.size()) defaultIndex = 0;
  box->setDefaultButton(pushButtons[defaultIndex]);
  // Worked out before the box runs, because it is also the answer when the box is destroyed
  // meanwhile. If a button carries this result, Escape presses it.
  const int cancelResult = MsgBoxCancelResult(style);
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i].result == cancelResult) box->setEscapeButton(pushButtons[i]);
  box->exec();
  // The QPointer turns null when the box is destroyed. The buttons are its children and went with
  // it, so they must not be touched after that.
  if (!box) return cancelResult;
  int result = cancelResult;
  QAbstractButton* clicked = box->clickedButton();
  // The clicked button is matched by pointer, so this must come before the delete. Closing without
  // a known button keeps the cancel result.
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (clicked == pushButtons[i]) result = buttons[i].result;
  delete box;
  return result;
}

std::string QtPrompter::InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) {
  // On the heap for the same reason as the message box.
  QPointer<QInputDialog> dlg = new QInputDialog(DialogParent());
  dlg->setWindowTitle(Title(title));
  dlg->setInputMode(QInputDialog::TextInput);
  dlg->setLabelText(PlainPrompt(prompt));
  dlg->setTextValue(ToQString(defaultText));
  // QInputDialog has no text format setting of its own, so its label is reached as a child, after
  // setLabelText has made sure it exists.
  for (QLabel* label : dlg->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  const bool accepted = dlg->exec() == QDialog::Accepted;
  // A dialog destroyed with its parent counts as cancelled. An accepted empty text also returns
  // "", so the caller cannot tell the two apart.
  if (!dlg) return std::string();
  std::string text = accepted ? FromQString(dlg->textValue()) : std::string();
  delete dlg;
  return text;
}

bool QtPrompter::ShowCommonDialog(CommonDialog& dialog, DialogKind kind) {
  switch (kind) {
    case DialogKind::Open: return ShowFileDialog(dialog, false);
    case DialogKind::Save: return ShowFileDialog(dialog, true);
    case DialogKind::Color: return ShowColorDialog(dialog);
    case DialogKind::Font: return ShowFontDialog(dialog);
    case DialogKind::Printer: return ShowPrintDialog(dialog);
  }
  return false;
}

void QtPrompter::ShowModal(platform::ui::Form& form) { form.RunModalLoop(); }

}  // namespace platform::dialogs
