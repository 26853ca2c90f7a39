/*
 * Encrypts an outgoing message into a typed Base64 entity and turns such a stored entity back into
 * a readable body. Both directions show a modal dialog first and take its answers from the shared
 * Enc variables, so only one such operation can use them at a time. EncryptMessage pads the text
 * with NULs, runs the cipher and writes type, mode and iv into the content type.
 * DecryptStoredMessage reads those parameters back, and uses the padding to recognise a wrong
 * password and ask again.
 */
#include "core/OrvaneEncryption.h"

#include <vector>

#include <openssl/crypto.h>

#include "core/HeaderParser.h"
#include "core/StoreLibrary.h"
#include "core/TextRoutines.h"
#include "platform/dialogs/Boxes.h"

namespace OrvaneEncryption {

std::string EncPassword;
std::string EncAlgorithm;
std::string EncMode;
bool EncRequested = false;
bool EncOK = false;

namespace {

// Encryption appends this many and decryption tests for as many, so the two must agree; a larger
// number would make messages already stored fail the test.
constexpr std::size_t kPadding = 20;  // NUL bytes after the entity

void ForgetPassword() {
  // Wiped first, because clear() only resets the length and leaves the characters in the buffer.
  if (!EncPassword.empty()) OPENSSL_cleanse(EncPassword.data(), EncPassword.size());
  EncPassword.clear();
}

// Removes the first line that begins with "content-type:" (and its continuation lines).
void CutContentTypeLine(std::string& header) {
  std::size_t pos = 0;
  for (;;) {
    // The 13 is the length of "content-type:", so the name is found only at the start of a line,
    // not inside another header's value.
    if (FindNoCase(std::string_view(header).substr(pos, 13), "content-type:") == 0) break;
    std::size_t next = header.find("\r\n", pos);
    if (next == std::string::npos) return;
    pos = next + 2;
  }
  std::size_t end = header.find("\r\n", pos);
  while (end != std::string::npos && end + 2 < header.size() && (header[end + 2] == ' ' || header[end + 2] == '\t'))
    end = header.find("\r\n", end + 2);
  if (end == std::string::npos)
    header.erase(pos);
  else
    header.erase(pos, end + 2 - pos);
  while (header.size() >= 2 && header.compare(header.size() - 2, 2, "\r\n") == 0) header.resize(header.size() - 2);
  while (header.size() >= 2 && header.compare(0, 2, "\r\n") == 0) header.erase(0, 2);
}

}  // namespace

std::string EncodeBase64Text(const std::string& text) {
  if (text.empty()) return {};
  std::size_t groups = (text.size() + 2) / 3;
  // Four characters for each group of three bytes, and a two-byte line break after every 20
  // groups. 60 bytes give 80 + 2 = 82, and 61 bytes give 84 + 2 = 86.
  std::size_t size = 4 * groups + 2 * (groups / 20);
  std::string out(size + 1, '\0');
  char* buffer = out.data();
  if (!StoreLib::Base64Encode(reinterpret_cast<const unsigned char*>(text.data()), std::int32_t(text.size()), &buffer))
    return {};
  out.resize(size);
  return out;
}

std::string DecodeBase64Text(const std::string& text) {
  if (text.empty()) return {};
  std::string in = text.substr(0, text.find('\0'));
  // Three bytes for each full four characters and three more for a remainder: 12 characters get
  // room for 12 bytes.
  std::vector<unsigned char> out(in.size() / 4 * 3 + 3);
  unsigned char* buffer = out.data();
  std::int32_t count = 0;
  if (!StoreLib::Base64Decode(in.c_str(), &buffer, &count) || count < 0) return {};
  return std::string(reinterpret_cast<char*>(out.data()), std::size_t(count));
}

std::string EncryptMessage(std::string& text) {
  // Cleared before the dialog so that an earlier OK does not count for this one; EncRequested
  // cannot show a cancel, as it stays set.
  EncOK = false;
  ShowEncryptDialog();
  if (!(EncOK && EncRequested)) return {};
  if (!(EncAlgorithm == "blowfish" && EncMode == "cbc")) {
    // Nothing goes out: say so rather than stopping the send without a word.
    platform::dialogs::MsgBox("Encryption type '" + EncAlgorithm + "' in mode '" + EncMode + "' is not supported.",
                              platform::dialogs::vbOKOnly);
    ForgetPassword();
    return {};
  }
  text.append(kPadding, '\0');
  std::size_t outSize = (text.size() + 7) / 8 * 8;
  std::vector<unsigned char> out(outSize);
  unsigned char iv[8] = {};
  unsigned char* ivPtr = iv;
  unsigned char* outPtr = out.data();
  std::int32_t ok = StoreLib::BlowfishCryptCBC(reinterpret_cast<const unsigned char*>(EncPassword.data()),
                                               std::int32_t(EncPassword.size()), &ivPtr, 1,
                                               reinterpret_cast<const unsigned char*>(text.data()),
                                               std::int32_t(text.size()), &outPtr, 1);
  // Wiped as soon as the cipher is done, before a message box can wait for the user.
  ForgetPassword();
  if (!ok) {
    platform::dialogs::MsgBox("Encryption failed", platform::dialogs::vbOKOnly);
    return {};
  }
  // Eight bytes encode to 12 characters ending in one '=', written as '*' because '=' already
  // parts a parameter's name from its value. Decryption swaps it back.
  std::string ivText = ReplaceNoCase(EncodeBase64Text(std::string(reinterpret_cast<char*>(iv), 8)), "=", "*");
  return "Content-Type: application/ov-crypt;type=blowfish;mode=cbc;iv=" + ivText + "\r\n\r\n" +
         EncodeBase64Text(std::string(reinterpret_cast<char*>(out.data()), text.size()));
}

bool DecryptStoredMessage(const std::string& storedText, MessageRecord& msg) {
  bool headerCut = false;
  for (;;) {
    // Set anew in each round, so a cancelled dialog or an unsupported type leaves the caller the
    // stored text as it is.
    msg.Body = storedText;
    EncOK = false;
    ShowDecryptDialog();
    if (!EncOK || EncPassword.empty()) {
      ForgetPassword();
      return false;
    }
    if (!headerCut) CutContentTypeLine(msg.HeaderBlock);  // once, also when the password is asked again
    headerCut = true;
    // The parameters come from msg.ContentType, so the line cut from HeaderBlock above is not
    // missed here, even in a second round.
    std::string type = GetHeaderParam(msg.ContentType, "type");
    if (LowerCase(type) != "blowfish") {
      ForgetPassword();
      platform::dialogs::MsgBox("Encryption type '" + type +
                                    "' not supported. Please download a more recent version of Orvane Mail.",
                                platform::dialogs::vbOKOnly);
      return false;
    }
    std::string mode = GetHeaderParam(msg.ContentType, "mode");
    if (LowerCase(mode) != "cbc") {
      ForgetPassword();
      platform::dialogs::MsgBox("Blowfish encryption mode '" + mode +
                                    "' not supported. Please download a more recent version of Orvane Mail.",
                                platform::dialogs::vbOKOnly);
      return false;
    }
    std::string iv = DecodeBase64Text(ReplaceNoCase(GetHeaderParam(msg.ContentType, "iv"), "*", "="));
    std::size_t sep = storedText.find("\r\n\r\n");
    if (sep == std::string::npos) {
      ForgetPassword();
      return false;
    }
    std::string cipher = DecodeBase64Text(storedText.substr(sep + 4));
    std::vector<unsigned char> out(cipher.size());
    bool ok = false;
    // A short iv or an empty cipher text leaves ok false and ends in the same question as a wrong
    // password.
    if (iv.size() >= 8 && !cipher.empty()) {
      unsigned char ivBuffer[8];
      std::copy(iv.begin(), iv.begin() + 8, ivBuffer);
      unsigned char* ivPtr = ivBuffer;
      unsigned char* outPtr = out.data();
      ok = StoreLib::BlowfishCryptCBC(reinterpret_cast<const unsigned char*>(EncPassword.data()),
                                      std::int32_t(EncPassword.size()), &ivPtr, 0,
                                      reinterpret_cast<const unsigned char*>(cipher.data()),
                                      std::int32_t(cipher.size()), &outPtr, 0) != 0;
    }
    ForgetPassword();
    if (ok) {
      // The 20 NUL bytes behind the entity must come back as NULs in every whole block: a wrong
      // password turns them into noise.
      std::size_t n = cipher.size();
      if (n < kPadding) {
        ok = false;
      } else {
        // With n = 121 the padding starts at 101 and the whole blocks end at 120, so bytes 101 to
        // 119 are tested and byte 120, in the incomplete last block, is not.
        std::size_t start = n - kPadding, wholeBlocks = n / 8 * 8;
        for (std::size_t i = start; i < wholeBlocks && ok; ++i) ok = out[i] == 0;
      }
    }
    if (!ok) {
      int answer = platform::dialogs::MsgBox(
          "Decryption failed, message may be corrupted or password is incorrect. Re-enter password?",
          platform::dialogs::vbYesNo);
      if (answer == platform::dialogs::vbYes) continue;
      msg.Body = "DECRYPTION ERROR";
      return false;
    }
    std::string plain(reinterpret_cast<char*>(out.data()), out.size());
    // The first NUL ends the entity, which drops the padding and whatever an incomplete last block
    // held.
    std::size_t nul = plain.find('\0');
    if (nul == std::string::npos) return false;
    plain.resize(nul);
    std::size_t bodyStart = plain.find("\r\n\r\n");
    // The decrypted entity has a header of its own, so only what follows its blank line becomes
    // the body; without a blank line the body is empty.
    msg.Body = bodyStart == std::string::npos ? std::string() : plain.substr(bodyStart + 4);
    return true;
  }
}

}  // namespace OrvaneEncryption
