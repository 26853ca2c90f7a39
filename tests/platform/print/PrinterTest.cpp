/*
 * Prints small QTextDocuments through PrintDocument into temporary PDF files and judges the result
 * by counting page objects in the raw bytes. That count makes copies visible, because a copy here
 * is a repeated run of pages inside the file. Other tests cover the failure paths, the printer
 * that MakePrinter sets up, and the route from a scripted dialog answer through CommonDialog to
 * the finished file.
 */
#include <regex>

#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "platform/dialogs/CommonDialog.h"
#include "platform/print/Printer.h"
#include "support/TestEnvironment.h"
#include "support/prompter/ScriptedPrompterFixture.h"

namespace {

using platform::print::PrintDocument;
using platform::print::PrintTarget;

// Page objects of a PDF ("/Type /Page", not the "/Pages" tree).
int PdfPageCount(const std::string& path) {
  // The regex iterators point into this string, so it has to be a named local that outlives the
  // count.
  std::string bytes = orvane::test::ReadFileBytes(path);
  static const std::regex page(R"(/Type\s*/Page(?![a-zA-Z]))");
  return int(std::distance(std::sregex_iterator(bytes.begin(), bytes.end(), page), std::sregex_iterator()));
}

int PagesOf(const QTextDocument& doc, int copies) {
  PrintTarget t;
  t.OutputFile = orvane::test::MakeTempDir("print") + "/out.pdf";
  t.Copies = copies;
  std::string error;
  // EXPECT rather than ASSERT, since an ASSERT cannot return from a function with a non-void
  // result. After a failed print the count is still taken and returned.
  EXPECT_TRUE(PrintDocument(doc, t, &error)) << error;
  return PdfPageCount(t.OutputFile);
}

TEST(PrintDocument, PrintsEveryPageOncePerCopy) {
  QTextDocument shortDoc;
  shortDoc.setPlainText("Printed from Orvane Mail  at 2026-01-02 10:00:00");
  EXPECT_EQ(PagesOf(shortDoc, 1), 1);
  EXPECT_EQ(PagesOf(shortDoc, 3), 3);

  QTextDocument longDoc;
  longDoc.setPlainText(QString("Line of the message\n").repeated(400));
  // The page count of the long text depends on fonts and page size, so it is measured with one
  // copy and then used as the unit for two.
  int one = PagesOf(longDoc, 1);
  EXPECT_GT(one, 1);
  EXPECT_EQ(PagesOf(longDoc, 2), 2 * one);
}

TEST(PrintDocument, NoCopyCountStillPrintsOnce) {
  QTextDocument doc;
  doc.setHtml("<b>Signature:</b> Standard");
  EXPECT_EQ(PagesOf(doc, 0), 1);
}

TEST(PrintDocument, WithoutAnyPrinterFailsAndSaysWhy) {
  if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "this machine has printers";
  QTextDocument doc;
  doc.setPlainText("x");
  std::string error;
  EXPECT_FALSE(PrintDocument(doc, PrintTarget{}, &error));
  EXPECT_FALSE(error.empty());
}

TEST(PrintDocument, UnwritableFileFails) {
  QTextDocument doc;
  doc.setPlainText("x");
  PrintTarget t;
  t.OutputFile = orvane::test::MakeTempDir("print") + "/missing/folder/out.pdf";
  EXPECT_FALSE(PrintDocument(doc, t));
}

// Other printing code (the rich-text box) prints on a printer made for the dialog's answer.
TEST(MakePrinter, SetsUpThePdfFileWithOneDriverCopy) {
  PrintTarget t;
  t.OutputFile = orvane::test::MakeTempDir("print") + "/rich.pdf";
  t.Copies = 4;
  auto printer = platform::print::MakePrinter(t);
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(printer->outputFormat(), QPrinter::PdfFormat);
  EXPECT_EQ(printer->outputFileName().toStdString(), t.OutputFile);
  // Four copies are requested but the driver is told one. PrintDocument repeats the pages itself,
  // so a driver count of 4 would multiply them again.
  EXPECT_EQ(printer->copyCount(), 1);
  if (QPrinterInfo::availablePrinters().isEmpty()) {
    std::string error;
    EXPECT_EQ(platform::print::MakePrinter(PrintTarget{}, &error), nullptr);
    EXPECT_EQ(error, "No printer is installed.");
  }
}

// The print dialog's answer (copies, a PDF file) carries through to the printout.
TEST(PrintDocument, PrintsWhatThePrintDialogChose) {
  orvane::test::ScopedScriptedPrompter prompter;
  const std::string pdf = orvane::test::MakeTempDir("print") + "/dialog.pdf";
  platform::dialogs::DialogAnswer answer;
  answer.Copies = 2;
  answer.PrintToFile = pdf;
  // The answer has to be queued before ShowPrinter runs, because that call consumes it.
  prompter->ExpectDialog(platform::dialogs::Prompter::DialogKind::Printer, answer);

  platform::dialogs::CommonDialog comm;
  comm.Flags = platform::dialogs::cdlPDReturnDC | platform::dialogs::cdlPDNoSelection;
  ASSERT_TRUE(comm.ShowPrinter());
  QTextDocument doc;
  doc.setPlainText("Title: note");
  ASSERT_TRUE(PrintDocument(doc, comm.PrintTarget()));
  EXPECT_EQ(PdfPageCount(pdf), 2);
}

}  // namespace
