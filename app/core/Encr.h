#pragma once
// Account-password protection: the form in which an account's server password is stored as the
// setting "P" + account number.
//
// Forms read: protected ("$P1$" + Base64 of the platform's per-user protection of the bytes,
// the only form written), plain ("NE" + the password) and scrambled (decimal digit groups).
#include <string>

namespace Encr {

// The stored form; "" for an empty password or when protection fails. A failed protection is
// told to the user (a message box) and reported through `failed`.
std::string EncodePassword(const std::string& password, bool* failed = nullptr);
// The password; "" for an empty value and on failure (with a message unless quiet).
std::string DecodePassword(const std::string& value, bool quiet);

// The fixed numbers of the scrambled form.
inline constexpr int kShiftLimit = 9;
inline constexpr int kMarkerConstant = 17;
inline constexpr int kOffsetLow = 10;
inline constexpr int kOffsetHigh = 99;
inline constexpr int kRunBase = 400;
inline constexpr int kTerminatorConstant = 300;
inline constexpr const char* kProtectedTag = "$P1$";

}  // namespace Encr

using Encr::DecodePassword;
using Encr::EncodePassword;
