/*
 * Lays a text document out for a printer or a PDF file and paints it page by page. PrintDocument
 * takes a configured QPrinter from MakePrinter, lays out its own clone against that device, and
 * then paints the page range once per copy within a single job. Failures return false or nullptr
 * with a sentence in the optional error string, which stays untouched on success.
 */
#include "platform/print/Printer.h"

#include <memory>

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>

#include "platform/text/Text.h"

namespace platform::print {
namespace {
void SetError(std::string* error, const char* text) {
  if (error) *error = text;
}
}  // namespace

std::string DefaultPrinterName() { return text::FromQString(QPrinterInfo::defaultPrinterName()); }

std::unique_ptr<QPrinter> MakePrinter(const PrintTarget& target, std::string* error) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  // An output file wins over a printer name, and this branch needs no installed printer.
  if (!target.OutputFile.empty()) {
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(text::ToQString(target.OutputFile));
  } else {
    if (QPrinterInfo::availablePrinters().isEmpty()) {
      SetError(error, "No printer is installed.");
      return nullptr;
    }
    if (!target.PrinterName.empty()) printer->setPrinterName(text::ToQString(target.PrinterName));
    if (!printer->isValid()) {
      SetError(error, "The printer is not available.");
      return nullptr;
    }
  }
  // We repeat the document ourselves: a driver's own copy count is not honoured everywhere.
  printer->setCopyCount(1);
  printer->setPageMargins(QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter);
  return printer;
}

bool PrintDocument(const QTextDocument& document, const PrintTarget& target, std::string* error) {
  std::unique_ptr<QPrinter> made = MakePrinter(target, error);
  if (!made) return false;
  QPrinter& printer = *made;

  std::unique_ptr<QTextDocument> doc(document.clone());
  // Must come before the page count is taken: the layout then measures text at the printer's
  // resolution, not the screen's.
  doc->documentLayout()->setPaintDevice(&printer);
  const QSizeF page(printer.width(), printer.height());
  if (page.width() <= 0 || page.height() <= 0) {
    SetError(error, "The printer reports no printable area.");
    return false;
  }
  doc->setPageSize(page);
  const int pages = doc->pageCount();

  QPainter painter;
  if (!painter.begin(&printer)) {
    SetError(error, "The printer could not be opened.");
    return false;
  }
  const int copies = target.Copies > 0 ? target.Copies : 1;
  bool first = true;
  for (int copy = 0; copy < copies; ++copy) {
    for (int p = 0; p < pages; ++p) {
      // painter.begin has already opened the first page, so a new one is requested only between
      // pages: 2 copies of 3 pages make 5 calls.
      if (!first && !printer.newPage()) {
        painter.end();
        SetError(error, "The printer stopped accepting pages.");
        return false;
      }
      first = false;
      painter.save();
      // The layout is one tall strip of pages. With a page height of 1000, p = 2 covers 2000 to
      // 3000, and the painter shifts up by 2000 to bring that slice onto the sheet.
      const QRectF clip(0, p * page.height(), page.width(), page.height());
      painter.translate(0, -clip.top());
      painter.setClipRect(clip);
      QAbstractTextDocumentLayout::PaintContext context;
      context.clip = clip;
      doc->documentLayout()->draw(&painter, context);
      painter.restore();
    }
  }
  if (!painter.end()) {
    SetError(error, "The print job could not be finished.");
    return false;
  }
  return true;
}

}  // namespace platform::print
