#pragma once
// The printer: what the print dialog chose and printing a document on it, once per copy.
// A target with an output file prints to PDF there (tests use this; so does "print to file").
#include <memory>
#include <string>

class QPrinter;
class QTextDocument;

namespace platform::print {

struct PrintTarget {
  std::string PrinterName;  // empty: the system's default printer
  std::string OutputFile;   // not empty: print to this PDF file instead of a printer
  int Copies = 1;
  bool Selection = false;   // the dialog's Selection range was chosen
};

// A printer set up for the target: the PDF file, or the named (else the default) printer, with
// its own copy count at 1 (callers repeat the document Copies times). nullptr, with a reason in
// *error, when there is no such printer.
std::unique_ptr<QPrinter> MakePrinter(const PrintTarget& target, std::string* error = nullptr);

// Prints the whole document Copies times (at least once), one copy after the other in one job.
// Returns false, with a reason in *error, when nothing could be printed.
bool PrintDocument(const QTextDocument& document, const PrintTarget& target, std::string* error = nullptr);

// The default printer's name ("" when there is none, as in CI).
std::string DefaultPrinterName();

}  // namespace platform::print
