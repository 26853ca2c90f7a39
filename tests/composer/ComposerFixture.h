#pragma once
// What the composer's tests share: fresh data folders and settings, a scripted prompter, the
// test clock, no queue, quote, stand-in call or encryption choice left over from another test,
// and a main window with an account list on demand.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QTextEdit>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "accessories/QuoteClient.h"
#include "composer/frmSend.h"
#include "core/OrvaneEncryption.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "mainwindow/StandInCalls.h"
#include "mainwindow/frmMain.h"
#include "platform/clock/Clock.h"
#include "platform/ui/Form.h"
#include "platform/ui/Units.h"
#include "support/TestEnvironment.h"
#include "support/app/ProgramState.h"
#include "support/prompter/ScriptedPrompterFixture.h"
#include "transfer/SendQueue.h"

namespace orvane::test {

// The text of a PDF as pdftotext reads it (poppler-utils; the -layout form keeps the lines).
inline std::string PdfText(const std::string& pdf) {
  std::string out;
  FILE* p = ::popen(("pdftotext -layout '" + pdf + "' - 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// Puts the program-wide values the composer reads and writes back to their start.
inline void ResetComposerGlobals() {
  ResetProgramState();
  SendQueue.clear();
  SendResult = 0;
  QuoteText.clear();
  StandInCalls().clear();
  EncPassword.clear();
  EncAlgorithm.clear();
  EncMode.clear();
  EncRequested = false;
  EncOK = false;
  MailboxPassword.clear();
  MainWindowActive = false;
}

// Sets TZ for the test and puts the old value back afterwards.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> old_;
};

class ComposerTest : public ScriptedPrompterTest {
 protected:
  void SetUp() override {
    ScriptedPrompterTest::SetUp();
    ResetComposerGlobals();
    PerUserSettings = false;
    UserDataDir = MakeTempDir("user") + "/";
    ProgramDataDir = MakeTempDir("program") + "/";
    files = MakeTempDir("files") + "/";
    clock = std::make_unique<platform::clock::TestClock>(*platform::clock::DateTime::FromParts(2003, 1, 5, 13, 45, 10));
  }
  void TearDown() override {
    platform::ui::Form::DiscardAll();
    clock.reset();
    ResetComposerGlobals();
    ScriptedPrompterTest::TearDown();
  }

  // A main window whose account list holds the Outbox and `accounts` - 1 more, one selected;
  // the sending settings of a working set-up.
  frmMain& MainWindow(int selected = 1, int accounts = 3) {
    SaveRegSetting("E0", "Outbox");
    frmMain& f = platform::ui::SingleInstance<frmMain>();
    f.Timer1.SetEnabled(false);
    f.List1.Clear();
    f.List1.AddItem(" Outbox");
    for (int i = 1; i < accounts; ++i) f.List1.AddItem(" Account " + std::to_string(i));
    f.List1.SetListIndex(selected);
    return f;
  }
  static void SendingSettings() {
    SaveRegSetting("smtp", "mail.example.net");
    SaveRegSetting("email", "me@example.net");
    SaveRegSetting("Name", "Me Myself");
  }

  // A compose window as the main window's Send Mail opens it.
  static frmSend& NewCompose(const std::string& tag = "1") {
    auto& f = platform::ui::NewForm<frmSend>();
    f.Show(platform::ui::vbModeless);
    f.Tag = tag;
    return f;
  }

  std::string WriteFile(const std::string& name, const std::string& bytes) {
    std::string path = files + name;
    WriteFileBytes(path, bytes);
    return path;
  }

  // --- the controls' real events
  // Types the text key by key (characters outside ASCII as the keyboard delivers them: a key
  // event that carries the character).
  static void Type(QWidget* w, const std::string& text) {
    for (char32_t cp : QString::fromStdString(text).toUcs4()) {
      if (cp < 0x80) {
        QTest::keyClick(w, char(cp));
        continue;
      }
      QString ch = QString::fromUcs4(&cp, 1);
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, ch);
      QApplication::sendEvent(w, &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, ch);
      QApplication::sendEvent(w, &release);
    }
  }
  static QLineEdit* ToEdit(frmSend& f) { return static_cast<QComboBox*>(f.txtTo.Widget())->lineEdit(); }
  static void Click(frmSend& f, const std::string& key) { f.Toolbar1.Buttons()(key).Button()->click(); }
  static void Choose(platform::ui::Menu& item) { item.Action()->trigger(); }
  // Empties a box as the user does: select all, Backspace.
  static void Erase(QLineEdit* box) {
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
  }
  // Delivers a drop as Qt delivers a real one: enter, move, drop.
  static bool DropOn(QWidget* target, const QMimeData& mime) {
    QPoint pos(5, 5);
    QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
  }
  static bool DropFiles(QWidget* target, const std::vector<std::string>& paths) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const auto& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
    mime.setUrls(urls);
    return DropOn(target, mime);
  }
  static bool DropText(QWidget* target, const std::string& text) {
    QMimeData mime;
    mime.setText(QString::fromStdString(text));
    return DropOn(target, mime);
  }

  std::string files;  // a folder for the test's own files, ending in "/"
  std::unique_ptr<platform::clock::TestClock> clock;
};

}  // namespace orvane::test
