// The real prompter, driven offscreen: each box is answered through its own widgets.
#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <gtest/gtest.h>

#include "ModalHelper.h"
#include "platform/dialogs/Boxes.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/dialogs/QtPrompter.h"
#include "support/TestEnvironment.h"

namespace {

using namespace platform::dialogs;
using orvane::test::WhenModalAppears;

// One message box style and what it must show. `buttons` and `results` run in parallel: pressing
// buttons[i] must return results[i], and `defaultIndex` counts from zero into the same lists.
struct BoxCase {
  int style;
  std::vector<QMessageBox::StandardButton> buttons;  // in the platform's order
  std::vector<int> results;
  int defaultIndex;
  // Styles without a Cancel button still need an answer to Escape: OK for a lone OK, Abort for
  // Abort/Retry/Ignore and No for Yes/No.
  int escapeResult;
  QMessageBox::Icon icon;
};

// A style is a sum of a button set, an icon and a default button. vbYesNoCancel + vbQuestion +
// vbDefaultButton2, for example, expects three buttons, the question icon and index 1, which is
// No.
const BoxCase kBoxCases[] = {
    {vbOKOnly, {QMessageBox::Ok}, {vbOK}, 0, vbOK, QMessageBox::NoIcon},
    {vbOKCancel + vbExclamation, {QMessageBox::Ok, QMessageBox::Cancel}, {vbOK, vbCancel}, 0, vbCancel, QMessageBox::Warning},
    {vbAbortRetryIgnore + vbCritical + vbDefaultButton3,
     {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore}, {vbAbort, vbRetry, vbIgnore}, 2, vbAbort, QMessageBox::Critical},
    {vbYesNoCancel + vbQuestion + vbDefaultButton2,
     {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}, {vbYes, vbNo, vbCancel}, 1, vbCancel, QMessageBox::Question},
    {vbYesNo + vbInformation, {QMessageBox::Yes, QMessageBox::No}, {vbYes, vbNo}, 0, vbNo, QMessageBox::Information},
    {vbRetryCancel + vbDefaultButton2, {QMessageBox::Retry, QMessageBox::Cancel}, {vbRetry, vbCancel}, 1, vbCancel, QMessageBox::NoIcon},
};

TEST(QtPrompterMsgBox, ButtonsIconsDefaultAndResults) {
  QtPrompter qt;
  for (const BoxCase& c : kBoxCases) {
    // A click ends the box, so every button of every style gets a box of its own.
    for (std::size_t press = 0; press < c.buttons.size(); ++press) {
      // Copied out while the box is up and compared afterwards, because the box is no longer there
      // once MsgBox has returned.
      QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
      QString seenTitle, seenText;
      bool defaultOk = false, allButtons = false;
      WhenModalAppears([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // A failed ASSERT leaves only this callback, not the test. The box then stays open until
        // the helper's time limit rejects it.
        ASSERT_NE(box, nullptr);
        seenIcon = box->icon();
        seenTitle = box->windowTitle();
        seenText = box->text();
        // The count together with the lookup of each button proves the set is exact, with nothing
        // missing and nothing extra.
        allButtons = box->buttons().size() == int(c.buttons.size());
        for (auto b : c.buttons) allButtons = allButtons && box->button(b);
        defaultOk = box->defaultButton() == box->button(c.buttons[c.defaultIndex]);
        box->button(c.buttons[press])->click();
      });
      // The empty title must turn into the program's name and the CR LF into a plain line feed,
      // while the markup must reach the box unaltered.
      int result = qt.MsgBox("Line one\r\nLine <b>two</b>", c.style, "");
      SCOPED_TRACE(testing::Message() << "style " << c.style << " press " << press);
      EXPECT_EQ(result, c.results[press]);
      EXPECT_EQ(seenIcon, c.icon);
      EXPECT_TRUE(allButtons);
      EXPECT_TRUE(defaultOk);
      EXPECT_EQ(seenTitle, QString("Orvane Mail"));
      EXPECT_EQ(seenText, QString("Line one\nLine <b>two</b>"));
    }
  }
}

TEST(QtPrompterMsgBox, EscapeGivesTheCancelAnswer) {
  QtPrompter qt;
  for (const BoxCase& c : kBoxCases) {
    WhenModalAppears([](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      // Qt has an escape button only if one was set or can be inferred, so this also proves that
      // every style in the table has one.
      ASSERT_NE(box->escapeButton(), nullptr);
      box->escapeButton()->click();
    });
    EXPECT_EQ(qt.MsgBox("Close?", c.style, "Title"), c.escapeResult) << "style " << c.style;
  }
}

TEST(QtPrompterInputBox, ReturnsTheTextOrEmptyOnCancel) {
  QtPrompter qt;
  QString label, title;
  WhenModalAppears([&](QWidget* w) {
    auto* dlg = qobject_cast<QInputDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    label = dlg->labelText();
    title = dlg->windowTitle();
    // The third argument of InputBox must already be in the field when the dialog opens.
    EXPECT_EQ(dlg->textValue(), QString("old"));
    dlg->setTextValue("new name");
    dlg->accept();
  });
  EXPECT_EQ(qt.InputBox("Rename to what?", "Rename User", "old"), "new name");
  EXPECT_EQ(label, QString("Rename to what?"));
  EXPECT_EQ(title, QString("Rename User"));

  WhenModalAppears([](QWidget* w) {
    auto* dlg = qobject_cast<QInputDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    // Text typed before cancelling has to be dropped: the answer is the empty string.
    dlg->setTextValue("typed but cancelled");
    dlg->reject();
  });
  EXPECT_EQ(qt.InputBox("Nick?", "Add User", ""), "");
}

// A box whose window goes away while it is up (a splash that closes on its timer) goes with it
// and answers Cancel; nothing is freed twice.
TEST(QtPrompterBoxes, AParentWindowClosedUnderTheBoxEndsItWithTheCancelAnswer) {
  QtPrompter qt;
  // The first round tests a message box and the second an input box, as both must survive losing
  // their parent.
  for (int kind = 0; kind < 2; ++kind) {
    auto* window = new QWidget;
    window->show();
    // Makes this the window the box should attach to. The callback confirms the parent, since
    // deleting an unrelated window would prove nothing.
    QApplication::setActiveWindow(window);
    bool parented = false;
    WhenModalAppears([&](QWidget* w) {
      parented = w->parentWidget() == window;
      // Deletes the box along with its parent while the box's own nested loop is still running.
      delete window;
    });
    if (kind == 0) EXPECT_EQ(qt.MsgBox("Winsock Error: Host not found", vbYesNo, ""), vbNo);
    else EXPECT_EQ(qt.InputBox("Name?", "", "typed"), "");
    EXPECT_TRUE(parented) << kind;
  }
}

TEST(QtPrompterFilters, KeepDescriptionsAndCarryPatternsForQt) {
  // The description keeps its own parentheses, and the patterns follow in a second pair, which is
  // where Qt looks for them. The semicolon between patterns becomes a space.
  EXPECT_EQ(QtNameFilters("All Files (*.*)|*.*|Bitmap Images (*.bmp, *.dib)|*.bmp;*.dib"),
            QStringList({"All Files (*.*) (*.*)", "Bitmap Images (*.bmp, *.dib) (*.bmp *.dib)"}));
  EXPECT_TRUE(QtNameFilters("").isEmpty());
}

TEST(QtPrompterFileDialog, PreselectsFilterAndReturnsPathTitleAndIndex) {
  QtPrompter qt;
  const std::string dir = orvane::test::MakeTempDir();
  CommonDialog comm;
  comm.DialogTitle = "Save Message As";
  comm.Filter = "All Files (*.*)|*.*|Text Files (*.txt)|*.txt|Rich Text Files (*.rtf)|*.rtf";
  // FilterIndex counts from one, so 3 preselects Rich Text. The callback picks
  // nameFilters().at(1), which counts from zero, and that Text filter must come back as 2.
  comm.FilterIndex = 3;
  comm.InitDir = dir;
  QString seenFilter, seenTitle;
  WhenModalAppears([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    seenFilter = dlg->selectedNameFilter();
    seenTitle = dlg->windowTitle();
    // Qt must not put its own overwrite question on top of the dialog.
    EXPECT_TRUE(dlg->testOption(QFileDialog::DontConfirmOverwrite));
    dlg->selectNameFilter(dlg->nameFilters().at(1));
    // Typed into the name box, as a user does: selectFile leaves the box alone while it has the
    // focus, which depends on which window an earlier test left active.
    auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText("note.txt");
    // QFileDialog declares accept as protected. Calling it through QDialog compiles, and being
    // virtual it still runs the file dialog's version.
    static_cast<QDialog*>(dlg)->accept();
  });
  ASSERT_TRUE(qt.ShowCommonDialog(comm, Prompter::DialogKind::Save));
  EXPECT_EQ(seenTitle, QString("Save Message As"));
  EXPECT_TRUE(seenFilter.startsWith("Rich Text Files (*.rtf)"));
  EXPECT_EQ(comm.FileName, dir + "/note.txt");
  EXPECT_EQ(comm.FileTitle, "note.txt");
  EXPECT_EQ(comm.FilterIndex, 2);
}

TEST(QtPrompterFileDialog, CancelLeavesTheNameAlone) {
  QtPrompter qt;
  CommonDialog comm;
  comm.Filter = "All Files (*.*)|*.*";
  comm.FileName = "sound.wav";
  // Cancelling must return false and keep the name that was there before, not clear it.
  WhenModalAppears([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  EXPECT_FALSE(qt.ShowCommonDialog(comm, Prompter::DialogKind::Open));
  EXPECT_EQ(comm.FileName, "sound.wav");
}

TEST(QtPrompterColorDialog, PresetsAndReturnsTheDecimalValue) {
  QtPrompter qt;
  CommonDialog comm;
  // 4227072 is 0x408000: red 0x00 in the low byte, green 0x80 or 128, blue 0x40 or 64. The dialog
  // must therefore open on QColor(0, 128, 64), and pure red must come back as 255.
  comm.Color = 4227072;  // a dark green, red in the low byte
  QColor preset;
  WhenModalAppears([&](QWidget* w) {
    auto* dlg = qobject_cast<QColorDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    preset = dlg->currentColor();
    dlg->setCurrentColor(QColor(255, 0, 0));
    dlg->accept();
  });
  ASSERT_TRUE(qt.ShowCommonDialog(comm, Prompter::DialogKind::Color));
  EXPECT_EQ(preset, QColor(0, 128, 64));
  EXPECT_EQ(comm.Color, 255);

  WhenModalAppears([](QWidget* w) {
    auto* dlg = qobject_cast<QColorDialog*>(w);
    // A colour is picked and then abandoned, so the 255 from the first round has to remain.
    dlg->setCurrentColor(QColor(0, 0, 255));
    dlg->reject();
  });
  EXPECT_FALSE(qt.ShowCommonDialog(comm, Prompter::DialogKind::Color));
  EXPECT_EQ(comm.Color, 255);
}

}  // namespace

namespace {

TEST(QtPrompterPrintDialog, OffersSelectionAsAskedAndReturnsTheCopies) {
  using namespace platform::dialogs;
  QtPrompter qt;
  CommonDialog comm;
  comm.Copies = 2;
  // The no-selection flag must remove the dialog's selection choice; `selectionOffered` starts as
  // true so that a callback that never ran cannot pass.
  comm.Flags = cdlPDReturnDC | cdlPDNoSelection;
  bool selectionOffered = true;
  int copiesShown = 0;
  orvane::test::WhenModalAppears([&](QWidget* w) {
    auto* dlg = qobject_cast<QPrintDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    selectionOffered = dlg->testOption(QAbstractPrintDialog::PrintSelection);
    copiesShown = dlg->printer()->copyCount();
    // Sending the output to a PDF file keeps the dialog from depending on a printer being
    // installed.
    dlg->printer()->setOutputFileName(QString::fromStdString(orvane::test::MakeTempDir("print") + "/p.pdf"));
    dlg->accept();
  });
  ASSERT_TRUE(qt.ShowCommonDialog(comm, Prompter::DialogKind::Printer));
  EXPECT_FALSE(selectionOffered);
  EXPECT_EQ(copiesShown, 2);
  EXPECT_EQ(comm.Copies, 2);
  EXPECT_FALSE(comm.Flags & cdlPDSelection);


  orvane::test::WhenModalAppears([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  // Set before the dialog opens, as the callback above only runs inside ShowCommonDialog.
  // Cancelling must leave the 5 untouched.
  comm.Copies = 5;
  EXPECT_FALSE(qt.ShowCommonDialog(comm, Prompter::DialogKind::Printer));
  EXPECT_EQ(comm.Copies, 5);
}

}  // namespace
