#pragma once
// Message body encryption: the "application/ov-crypt" entity, and the Base64 text wrappers over
// the store library's codec.
#include <string>

#include "core/MessageRecord.h"

namespace OrvaneEncryption {

// The password typed in the encryption or decryption dialog (cleared after each use).
extern std::string EncPassword;
// The algorithm chosen in the encryption dialog: "blowfish", "des", "idea" or "twofish".
extern std::string EncAlgorithm;
// The cipher mode chosen in the encryption dialog: "cbc".
extern std::string EncMode;
// Set by the encryption dialog's OK; stays set for the run.
extern bool EncRequested;
// True when the dialog shown last was closed with OK.
extern bool EncOK;

// Asks for a password and returns the encrypted entity; "" when cancelled, when another
// algorithm or mode was chosen, or when encryption failed. The caller's text gets 20 NUL
// characters appended (they let the reader detect a wrong password).
std::string EncryptMessage(std::string& text);
// The decryption step of LoadMessage for an "application/ov-crypt" record: asks for the
// password, sets msg.Body and takes the content-type line out of msg.HeaderBlock.
bool DecryptStoredMessage(const std::string& storedText, MessageRecord& msg);

// Base64 of the text's bytes in lines of 80 characters ("" gives "").
std::string EncodeBase64Text(const std::string& text);
// The decoded bytes; characters outside the alphabet are skipped ("" gives "").
std::string DecodeBase64Text(const std::string& text);

// The dialogs, shown modally as new instances (their windows live with the composer).
void ShowEncryptDialog();
void ShowDecryptDialog();

}  // namespace OrvaneEncryption

using OrvaneEncryption::DecodeBase64Text;
using OrvaneEncryption::EncAlgorithm;
using OrvaneEncryption::EncMode;
using OrvaneEncryption::EncodeBase64Text;
using OrvaneEncryption::EncOK;
using OrvaneEncryption::EncPassword;
using OrvaneEncryption::EncRequested;
using OrvaneEncryption::EncryptMessage;
