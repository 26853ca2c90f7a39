/*
 * Checks how an account password becomes the text that is stored, and how that text is read back.
 * EncodePassword writes a tagged Base64 form; DecodePassword also reads two older ones, plain text
 * behind NE and groups of digits, which Scramble builds here as input. A value that cannot be read
 * gives an empty string, and a message box too unless the second argument is true. Expected boxes
 * are queued on the prompter before the call that shows them.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <QByteArray>

#include "CoreTestSupport.h"
#include "core/Encr.h"

using namespace platform::dialogs;

namespace {

constexpr const char* kDecodeError =
    "There was an error while decrypting data. If this was an account password then please re-type it and click save "
    "again.";

// A scrambled value made the way older versions made them, with the given shift and offset.
std::string Scramble(const std::string& password, int shift, int offset, bool dashes) {
  std::string shifted;
  for (char c : password) shifted += char(static_cast<unsigned char>(c) + shift);
  // The last character carries the shift, which the value holds nowhere else on its own.
  shifted += char(shift + Encr::kMarkerConstant);
  auto group = [](int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03d", v);
    return std::string(buf);
  };
  std::string out;
  for (std::size_t i = 0; i < shifted.size();) {
    std::size_t run = 1;
    while (i + run < shifted.size() && shifted[i + run] == shifted[i]) ++run;
    // The cast keeps bytes above 127 positive: ~ is 126, shifted by 5 it is 131, and offset 77
    // gives 208. In aaab with shift 1 and offset 10 the three a's become 108 and one run group of
    // kRunBase + 2.
    out += group(static_cast<unsigned char>(shifted[i]) + offset);
    if (run > 1) out += group(Encr::kRunBase + int(run) - 1);
    i += run;
    if (dashes) out += "-";
  }
  out += group(offset + Encr::kTerminatorConstant);
  out += "4175223";  // noise
  return out;
}

class EncrTest : public orvane::test::CoreTest {};

TEST_F(EncrTest, ProtectedFormRoundTrips) {
  std::string stored = EncodePassword("p@ss w0rd");
  ASSERT_EQ(stored.compare(0, 4, Encr::kProtectedTag), 0);
  EXPECT_EQ(stored.find("p@ss"), std::string::npos);
  EXPECT_EQ(stored.find_first_of("\r\n"), std::string::npos);
  EXPECT_EQ(DecodePassword(stored, false), "p@ss w0rd");
  EXPECT_NE(EncodePassword("p@ss w0rd"), stored);  // a fresh nonce each time
  EXPECT_EQ(EncodePassword(""), "");
  EXPECT_EQ(DecodePassword("", false), "");
}

TEST_F(EncrTest, ProtectedValueOfAnotherUserFails) {
  // A well-formed blob made under some other key.
  std::string blob("\x01", 1);
  for (int i = 0; i < 12 + 8 + 16; ++i) blob += char(i * 29 + 7);
  std::string value = Encr::kProtectedTag + QByteArray::fromStdString(blob).toBase64().toStdString();
  EXPECT_EQ(DecodePassword(value, true), "");
  prompter.ExpectMsgBox(kDecodeError, vbOK);
  EXPECT_EQ(DecodePassword(value, false), "");
}

TEST_F(EncrTest, OlderForms) {
  EXPECT_EQ(DecodePassword("NEsecret", false), "secret");
  EXPECT_EQ(DecodePassword("NE", false), "");
  struct Case {
    std::string password;
    int shift, offset;
  } cases[] = {{"hunter2", 3, 42}, {"aaab", 1, 10}, {"zz", 9, 99}, {"Ab!~", 5, 77}};
  for (const auto& c : cases) {
    EXPECT_EQ(DecodePassword(Scramble(c.password, c.shift, c.offset, false), false), c.password) << c.password;
    EXPECT_EQ(DecodePassword(Scramble(c.password, c.shift, c.offset, true), false), c.password) << c.password;
  }
  // An empty result also stands for failure, so the silent prompter is what shows that NE alone
  // was read as an empty password.
  EXPECT_TRUE(prompter.Prompts().empty());
}

TEST_F(EncrTest, BrokenScrambledValues) {
  const char* broken[] = {"12x456789012345678", "123", "999999999999999999", "9990002000000001"};
  for (const char* value : broken) EXPECT_EQ(DecodePassword(value, true), "") << value;
  EXPECT_TRUE(prompter.Prompts().empty());
  prompter.ExpectMsgBox(kDecodeError, vbOK);
  EXPECT_EQ(DecodePassword("12x456789012345678", false), "");
}

// A failed protection stored an empty password without a word; now the user is told.
TEST_F(EncrTest, FailedProtectionIsReported) {
  // No key can be made where the configuration folder cannot exist.
  std::string blocker = orvane::test::MakeTempDir("cfg") + "/file";
  orvane::test::WriteFileBytes(blocker, "x");
  const char* old = getenv("XDG_CONFIG_HOME");
  // Copied at once, because setenv may invalidate the pointer from getenv; afterwards old only
  // tells whether the variable was set.
  std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
  prompter.ExpectMsgBox(vbOK);
  bool failed = false;
  std::string stored = EncodePassword("secret", &failed);
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(stored, "");
  // An empty password is stored as an empty string too, so only this flag tells the caller that
  // protection failed.
  EXPECT_TRUE(failed);
}

}  // namespace
