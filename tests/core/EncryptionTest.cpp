// Encrypted message bodies through the real store library's Blowfish and Base64, with the
// password dialogs answered by the scripted prompter.
#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "composer/frmDecrypt.h"
#include "composer/frmEncrypt.h"
#include "core/HeaderParser.h"
#include "core/OrvaneEncryption.h"
#include "core/OrvaneMsgIO.h"
#include "core/TextRoutines.h"

using namespace platform::dialogs;

namespace {

class EncryptionTest : public orvane::test::CoreTest {
 protected:
  void EncryptWith(const std::string& password) {
    prompter.ExpectModal([password](platform::ui::Form& form) {
      auto& d = dynamic_cast<frmEncrypt&>(form);
      EXPECT_EQ(d.Caption(), "Encryption Options");
      d.txtPassword.SetText(password);
      d.txtConfirm.SetText(password);
      d.cmdOK.Press();
    });
  }
  void DecryptWith(const std::string& password) {
    prompter.ExpectModal([password](platform::ui::Form& form) {
      auto& d = dynamic_cast<frmDecrypt&>(form);
      EXPECT_EQ(d.Caption(), "Email Decryption");
      d.txtPassword.SetText(password);
      d.cmdOK.Press();
    });
  }
  // Stores an encrypted message the way the compose window does: its own header lines, then the
  // encrypted entity's content-type line, an empty line and the Base64 body.
  void StoreEncrypted(const std::string& entity, const std::string& password) {
    EncryptWith(password);
    std::string text = entity;
    std::string crypt = EncryptMessage(text);
    ASSERT_FALSE(crypt.empty());
    std::size_t sep = crypt.find("\r\n\r\n");
    std::string header = "From: a@b\r\nSubject: secret\r\n" + crypt.substr(0, sep) + "\r\nX-Mailer: test";
    MessageRecord m = ParseHeaderBlock(header);
    m.Body = crypt.substr(sep + 4);
    ASSERT_EQ(StoreMessage(1, GetMessageCount(1), m), 1);
  }
};

TEST_F(EncryptionTest, Base64TextWrappers) {
  struct Case {
    std::size_t in, out;
  } cases[] = {{1, 4}, {2, 4}, {4, 8}, {7, 12}, {10, 16}, {60, 82}, {61, 86}};
  for (auto c : cases) {
    std::string text(c.in, 'q');
    std::string b64 = EncodeBase64Text(text);
    EXPECT_EQ(b64.size(), c.out) << c.in;
    EXPECT_EQ(DecodeBase64Text(b64), text) << c.in;
  }
  EXPECT_EQ(EncodeBase64Text(""), "");
  EXPECT_EQ(DecodeBase64Text(""), "");
  EXPECT_EQ(EncodeBase64Text("Man"), "TWFu");
  EXPECT_EQ(DecodeBase64Text("TW\r\nFu!"), "Man");
  std::string bytes("\x00\xff\x10", 3);
  EXPECT_EQ(DecodeBase64Text(EncodeBase64Text(bytes)), bytes);
}

TEST_F(EncryptionTest, EntityLayout) {
  EncryptWith("password1");
  std::string text = "twelve chars";  // 12 characters: 32 bytes of plaintext and ciphertext
  std::string crypt = EncryptMessage(text);
  EXPECT_EQ(text, std::string("twelve chars") + std::string(20, '\0'));
  const std::string head = "Content-Type: application/ov-crypt;type=blowfish;mode=cbc;iv=";
  ASSERT_EQ(crypt.compare(0, head.size(), head), 0);
  std::size_t sep = crypt.find("\r\n\r\n");
  std::string iv = crypt.substr(head.size(), sep - head.size());
  EXPECT_EQ(iv.size(), 12u);
  EXPECT_EQ(iv.back(), '*');
  EXPECT_EQ(iv.find('='), std::string::npos);
  std::string body = crypt.substr(sep + 4);
  EXPECT_EQ(body.size(), 44u);
  EXPECT_EQ(body.back(), '=');
  EXPECT_EQ(DecodeBase64Text(body).size(), 32u);
  // The password is not kept once used.
  EXPECT_EQ(EncPassword, "");
}

TEST_F(EncryptionTest, RoundTripThroughTheStore) {
  std::string entity = "Content-Type: text/plain\r\n\r\nThe eagle lands at dawn.\r\n";
  StoreEncrypted(entity, "correct horse");
  DecryptWith("correct horse");
  MessageRecord m;
  ASSERT_TRUE(LoadMessage(1, 0, m, false));
  EXPECT_EQ(m.Body, "The eagle lands at dawn.\r\n");
  // The content-type line is gone, with no empty line left where it stood.
  EXPECT_EQ(m.HeaderBlock, "From: a@b\r\nSubject: secret\r\nX-Mailer: test");
  EXPECT_EQ(EncPassword, "");
}

TEST_F(EncryptionTest, ThirteenCharacterEntity) {
  StoreEncrypted("Subject: x\r\n\r\nabc", "pw123456");  // 17 characters; 37 bytes with the NULs
  DecryptWith("pw123456");
  MessageRecord m;
  ASSERT_TRUE(LoadMessage(1, 0, m, false));
  EXPECT_EQ(m.Body, "abc");
  StoreEncrypted("thirteen char", "pw123456");  // no empty line: the body is empty
  DecryptWith("pw123456");
  ASSERT_TRUE(LoadMessage(1, 1, m, false));
  EXPECT_EQ(m.Body, "");
}

// A wrong password used to "succeed" with garbage; the NUL padding now exposes it.
TEST_F(EncryptionTest, WrongPasswordIsDetectedAndCanBeRetyped) {
  StoreEncrypted("Content-Type: text/plain\r\n\r\nmeet me", "right one");
  DecryptWith("wrong one");
  prompter.ExpectMsgBox("Decryption failed, message may be corrupted or password is incorrect. Re-enter password?",
                        vbYes);
  DecryptWith("right one");
  MessageRecord m;
  ASSERT_TRUE(LoadMessage(1, 0, m, false));
  EXPECT_EQ(m.Body, "meet me");
  EXPECT_EQ(prompter.Prompts().at(2).Style & 7, vbYesNo);  // after the encryption and first decryption dialogs

  DecryptWith("wrong again");
  prompter.ExpectMsgBox(vbNo);
  EXPECT_FALSE(LoadMessage(1, 0, m, false));
  EXPECT_EQ(m.Body, "DECRYPTION ERROR");
}

TEST_F(EncryptionTest, CancelAndEmptyPasswordLoadNothing) {
  StoreEncrypted("Content-Type: text/plain\r\n\r\nsecret words!", "password");
  prompter.ExpectModal([](platform::ui::Form& form) { dynamic_cast<frmDecrypt&>(form).cmdCancel.Press(); });
  MessageRecord m;
  EXPECT_FALSE(LoadMessage(1, 0, m, false));
  EXPECT_NE(FindNoCase(m.HeaderBlock, "content-type: application/ov-crypt"), std::string::npos);
  DecryptWith("");  // OK with an empty box: EncOK, no password, nothing decrypted
  EXPECT_FALSE(LoadMessage(1, 0, m, false));
  EXPECT_TRUE(EncOK);
  // Left encrypted on request: the stored text comes back as it is, for copying.
  ASSERT_TRUE(LoadMessage(1, 0, m, false, false));
  EXPECT_NE(FindNoCase(m.HeaderBlock, "application/ov-crypt"), std::string::npos);
  EXPECT_EQ(m.Body.find("secret words!"), std::string::npos);
  EXPECT_FALSE(m.Body.empty());
}

TEST_F(EncryptionTest, TypeAndModeParameters) {
  StoreEncrypted("Content-Type: text/plain\r\n\r\ncaps", "password");
  // The same entity with its parameters in capitals decrypts.
  std::string index = MailboxFilePath(1, 2);
  std::string box = orvane::test::ReadFileBytes(index);
  std::size_t at = box.find("type=blowfish;mode=cbc");
  ASSERT_NE(at, std::string::npos);
  std::string upper = box;
  upper.replace(at, 22, "TYPE=BLOWFISH;MODE=CBC");
  orvane::test::WriteFileBytes(index, upper);
  DecryptWith("password");
  MessageRecord m;
  ASSERT_TRUE(LoadMessage(1, 0, m, false));
  EXPECT_EQ(m.Body, "caps");

  std::string des = box;
  des.replace(at, 13, "type=des     ");
  orvane::test::WriteFileBytes(index, des);
  DecryptWith("password");
  prompter.ExpectMsgBox("Encryption type 'des' not supported. Please download a more recent version of Orvane Mail.",
                        vbOK);
  EXPECT_FALSE(LoadMessage(1, 0, m, false));

  std::string ecb = box;
  ecb.replace(at + 14, 8, "mode=ecb");
  orvane::test::WriteFileBytes(index, ecb);
  DecryptWith("password");
  prompter.ExpectMsgBox("Blowfish encryption mode 'ecb' not supported. Please download a more recent version of Orvane Mail.",
                        vbOK);
  EXPECT_FALSE(LoadMessage(1, 0, m, false));
}

TEST_F(EncryptionTest, CancelledOrUnsupportedChoiceEncryptsNothing) {
  prompter.ExpectModal([](platform::ui::Form& form) { dynamic_cast<frmEncrypt&>(form).cmdCancel.Press(); });
  std::string text = "hello";
  EXPECT_EQ(EncryptMessage(text), "");
  EXPECT_FALSE(EncOK);
  // Another algorithm (the dialog's other options are disabled; set here as a later dialog
  // might): nothing goes out, and the user is told.
  prompter.ExpectModal([](platform::ui::Form& form) {
    auto& d = dynamic_cast<frmEncrypt&>(form);
    d.txtPassword.SetText("longpassword");
    d.txtConfirm.SetText("longpassword");
    d.optDES.SetEnabled(true);
    d.optDES.SetValue(true);
    d.cmdOK.Press();
  });
  prompter.ExpectMsgBox(vbOK);
  EXPECT_EQ(EncryptMessage(text), "");
  EXPECT_EQ(EncAlgorithm, "des");
}

// --- the dialogs themselves

TEST_F(EncryptionTest, EncryptDialogChecks) {
  prompter.ExpectModal([this](platform::ui::Form& form) {
    auto& d = dynamic_cast<frmEncrypt&>(form);
    EXPECT_TRUE(d.optBlowfish.Value());
    EXPECT_TRUE(d.optCBC.Value());
    EXPECT_FALSE(d.optDES.Enabled());
    EXPECT_FALSE(d.optECB.Enabled());
    EXPECT_EQ(d.txtPassword.PasswordChar(), "*");
    d.cmdOK.Press();  // both empty
    EXPECT_TRUE(d.IsLoaded());
    d.txtPassword.SetText("Secret12");
    d.txtConfirm.SetText("secret12");
    d.cmdOK.Press();  // differ in case only
    EXPECT_TRUE(d.IsLoaded());
    d.txtPassword.SetText("short77");
    d.txtConfirm.SetText("short77");
    d.cmdOK.Press();  // 7 characters: No
    EXPECT_TRUE(d.IsLoaded());
    EXPECT_FALSE(EncOK);
    d.cmdOK.Press();  // Yes
    EXPECT_FALSE(d.IsLoaded());
  });
  prompter.ExpectMsgBox("Must specify a password", vbOK);
  prompter.ExpectMsgBox("Passwords do not match, please retype.", vbOK);
  prompter.ExpectMsgBox(
      "You have specified a password that is less than 8 characters long. We recommend that the encryption password be "
      "at least 8 characters to ensure security, do you wish to continue?",
      vbNo);
  prompter.ExpectMsgBox(vbYes);
  EncOK = false;
  OrvaneEncryption::ShowEncryptDialog();
  EXPECT_TRUE(EncOK);
  EXPECT_TRUE(EncRequested);
  EXPECT_EQ(EncPassword, "short77");
  EXPECT_EQ(EncAlgorithm, "blowfish");
  EXPECT_EQ(EncMode, "cbc");

  // Eight characters close at once.
  prompter.ExpectModal([](platform::ui::Form& form) {
    auto& d = dynamic_cast<frmEncrypt&>(form);
    d.txtPassword.SetText("eight888");
    d.txtConfirm.SetText("eight888");
    d.cmdOK.Press();
    EXPECT_FALSE(d.IsLoaded());
  });
  EncOK = false;
  OrvaneEncryption::ShowEncryptDialog();
  EXPECT_TRUE(EncOK);
  // The window's close box leaves EncOK false.
  prompter.ExpectModal([](platform::ui::Form& form) { form.Unload(platform::ui::vbFormControlMenu); });
  EncOK = false;
  OrvaneEncryption::ShowEncryptDialog();
  EXPECT_FALSE(EncOK);
}

}  // namespace
