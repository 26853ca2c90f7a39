#pragma once
// What the network accessories read from their servers, without any window: the password-change
// service's reply lines, the time server's four bytes, the quote text and the update server's
// tagged reply. Each reader bounds what it keeps, so a hostile server cannot make it grow.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// ---- the password-change service (poppassd) --------------------------------------------------

// Reply lines of the password-change service as they arrive in pieces. A line ends at LF, CR or
// CR LF; the line end is not part of the line.
class PasswordReplyReader {
 public:
  // No reply of the service is anywhere near this long.
  static constexpr std::size_t kMaxLine = 512;

  void Reset();
  void Feed(std::string_view bytes);
  // The next whole line; nothing when none is whole yet.
  std::optional<std::string> NextLine();
  // Forgets what came after the line just taken: the service answers each command with one
  // reply, so anything else in the same arrival answers nothing that was asked.
  void DropRest();
  // A line grew past kMaxLine without ending.
  bool Overflowed() const { return overflowed_; }

 private:
  std::string pending_;
  bool skipLf_ = false;  // the last line ended with a CR: a LF right after it belongs to it
  bool overflowed_ = false;
};

// True when a reply line says yes: it begins with "200".
bool IsPasswordReplyOk(std::string_view line);

// True when the text may go into a command line: no CR, LF or NUL that would end the command
// early and start another one.
bool FitsOnACommandLine(std::string_view text);

// A server's text as it may be shown: control characters dropped, at most kMaxLine bytes, and
// each of the given secrets (when not empty) replaced by "***", in case the server echoed one.
std::string ShowableReply(std::string_view reply, std::initializer_list<std::string_view> secrets);

// ---- the time server (RFC 868) --------------------------------------------------------------

// Seconds between 1900-01-01 and 1970-01-01, both UTC.
inline constexpr std::int64_t kSecondsFrom1900To1970 = 2208988800;

// The server's time as seconds since 1970-01-01 UTC, from its reply of exactly four bytes (an
// unsigned 32-bit big-endian count of seconds since 1900). The count wraps in February 2036:
// values with the top bit clear are read in the next era (from 2036 on), as NTP does, so the
// reading is right from 1968 to 2104. Nothing for a reply that is not four bytes long.
std::optional<std::int64_t> ReadTimeReply(std::string_view bytes);

// The four bytes a time server sends at a moment (seconds since 1970, UTC).
std::string TimeReplyFor(std::int64_t unixSeconds);

// How far the local clock is off, worked out in UTC:
//   serverSeconds   the server's value (whole seconds, so the true time lay within the second)
//   arrivalMs       the local clock at arrival, milliseconds since 1970 UTC
//   roundTripMs     from the connection being made to the reply's arrival; the server read its
//                   clock about half way through
// Returns the seconds to add to the local clock to agree with the server, rounded to the
// nearest second (a half second rounds towards none).
std::int64_t ClockOffsetSeconds(std::int64_t serverSeconds, std::int64_t arrivalMs, std::int64_t roundTripMs);

// The offset of a zone chosen as hours (-12 to 12), a half hour or not, and daylight saving, in
// seconds east of UTC. The half hour goes the way of the hours: -5 and 30 minutes is -5:30.
std::int64_t ZoneOffsetSeconds(int hours, int minutes, bool daylightSaving);

// ---- the quote of the day (RFC 865) ---------------------------------------------------------

// RFC 865 asks for less than 512 characters; a longer text is cut here.
inline constexpr std::size_t kMaxQuote = 4096;

// Appends a received piece to the quote, dropping control characters other than tab, CR and LF
// and anything past kMaxQuote. Returns false once the quote is full (the rest is not wanted).
bool AppendQuotePiece(std::string& quote, std::string_view piece);

// ---- the update check -----------------------------------------------------------------------

// No update reply is larger.
inline constexpr std::size_t kMaxUpdateReply = 64 * 1024;

// The tagged reply in the body of the update server's answer. Tags are found without regard to
// case; a value runs from behind its "{" to the next "}".
// The news tags are "INFO" and the own build number ("INFO2"), else "INFO" alone, each followed
// by any text up to its "{"; a tag that goes on with a digit ("INFO20", "INFO3") names another
// build and is not one of them. When the build's own tag is there, the general one is not read.
struct UpdateReply {
  bool Complete = false;               // the body holds CR LF "END"
  std::optional<std::string> Build;    // "BUILD{...}"
  std::optional<std::string> Version;  // "VERSION{...}"
  std::optional<std::string> Info;     // "INFO<own build>...{...}", else "INFO...{...}"
};
UpdateReply ReadUpdateReply(std::string_view body, int ownBuild);

// A build value as a number: optional blanks and sign, digits, optionally "." and more digits
// ("3", "3.5", "-1"). Nothing for any other text.
std::optional<double> ReadBuildNumber(std::string_view text);

// A version text ("0.99") as a whole number, rounded to the nearest one, halves to the even one.
// Nothing when the text is not a plain decimal number.
std::optional<long long> RoundedVersion(std::string_view text);

// The request line's query value: every byte but letters, digits and "-._~" as %XX.
std::string PercentEncode(std::string_view text);
