/*
 * Cuts replies off the front of a byte buffer. Next walks the line ends until one closes the reply
 * or a limit is passed. Take then removes those bytes and resets both offsets, since the next
 * reply starts at index 0.
 */
#include "transfer/SmtpReply.h"

std::optional<SmtpServerReply> SmtpReplyReader::Next() {
  for (;;) {
    const std::size_t lf = buffer_.find('\n', scanned_);
    if (lf == std::string::npos) {
      // No LF in these bytes, so the next call searches only what Feed adds.
      scanned_ = buffer_.size();
      if (buffer_.size() - lineStart_ > kLongestLine || buffer_.size() > kLongestReply)
        return Take(buffer_.size(), true);
      return std::nullopt;
    }
    if (lf - lineStart_ > kLongestLine || lf >= kLongestReply) return Take(lf + 1, true);
    // Four bytes before the LF keep index 3 inside this line: "250" with a bare LF ends the reply.
    const bool continued = lf - lineStart_ >= 4 && buffer_[lineStart_ + 3] == '-';
    lineStart_ = scanned_ = lf + 1;
    if (!continued) return Take(lf + 1, false);
  }
}

void SmtpReplyReader::Clear() {
  buffer_.clear();
  lineStart_ = scanned_ = 0;
}

SmtpServerReply SmtpReplyReader::Take(std::size_t end, bool tooLong) {
  SmtpServerReply reply;
  reply.Text = buffer_.substr(0, end);
  buffer_.erase(0, end);
  lineStart_ = scanned_ = 0;
  reply.TooLong = tooLong;
  // Only the last line's own end: an empty last line stays a line (with no code).
  if (!reply.Text.empty() && reply.Text.back() == '\n') reply.Text.pop_back();
  while (!reply.Text.empty() && reply.Text.back() == '\r') reply.Text.pop_back();
  const std::size_t lf = reply.Text.rfind('\n');
  reply.LastLine = lf == std::string::npos ? reply.Text : reply.Text.substr(lf + 1);
  while (!reply.LastLine.empty() && reply.LastLine.back() == '\r') reply.LastLine.pop_back();
  return reply;
}
