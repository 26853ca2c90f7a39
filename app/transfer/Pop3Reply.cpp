#include "transfer/Pop3Reply.h"

#include <algorithm>
#include <cstring>

std::string Pop3Unstuffed(std::string_view text) {
  // Copied a run at a time: a message is mostly lines that need nothing.
  std::string out;
  out.reserve(text.size());
  std::size_t from = !text.empty() && text[0] == '.' ? 1 : 0;
  for (;;) {
    std::size_t at = text.find("\r\n.", from);
    if (at == std::string_view::npos) break;
    out.append(text.substr(from, at + 2 - from));
    from = at + 3;
  }
  if (from < text.size()) out.append(text.substr(from));
  return out;
}

std::uint64_t Pop3ReplyReader::LimitFor(std::uint64_t announced, std::uint64_t maxText) {
  if (announced == 0 || announced >= maxText) return maxText;
  return std::min(maxText, 2 * announced + kSlack);
}

void Pop3ReplyReader::Reset() { *this = Pop3ReplyReader(maxText_); }

void Pop3ReplyReader::Feed(std::string_view bytes) {
  if (failure_ != Failure::None) return;
  in_.append(bytes.data(), bytes.size());
  fed_ += bytes.size();
}

void Pop3ReplyReader::ExpectText(std::uint64_t announced) {
  expectingText_ = true;
  textLimit_ = LimitFor(announced, maxText_);
  scanFrom_ = 0;
}

Pop3ReplyReader::Event Pop3ReplyReader::Fail(Failure why) {
  failure_ = why;
  expectingText_ = false;
  std::string().swap(in_);
  at_ = 0;
  return Event::Failed;
}

void Pop3ReplyReader::Compact() {
  if (at_ == in_.size()) {
    // A large text's room goes back once it has been taken.
    if (in_.capacity() > 1024 * 1024)
      std::string().swap(in_);
    else
      in_.clear();
    at_ = 0;
  } else if (at_ >= 64 * 1024) {
    in_.erase(0, at_);
    at_ = 0;
  }
}

Pop3ReplyReader::Event Pop3ReplyReader::Next() {
  if (failure_ != Failure::None) return Event::Failed;
  const std::string_view unread = std::string_view(in_).substr(at_);
  if (!expectingText_) {
    // The line with its line end: no further than that is searched.
    const std::size_t window = std::min(unread.size(), kMaxLine);
    const void* found = window ? std::memchr(unread.data(), '\n', window) : nullptr;
    if (!found) return unread.size() >= kMaxLine ? Fail(Failure::LineTooLong) : Event::NeedMore;
    const std::size_t lf = std::size_t(static_cast<const char*>(found) - unread.data());
    std::size_t end = lf + 1;
    while (end > 0 && (unread[end - 1] == '\n' || unread[end - 1] == '\r')) --end;
    line_.assign(unread.substr(0, end));
    at_ += lf + 1;
    Compact();
    return Event::Line;
  }
  // A text whose first line is "." alone is empty.
  std::size_t textEnd = 0, restFrom = 0;
  if (unread.substr(0, 3) == ".\r\n") {
    restFrom = 3;
  } else {
    const std::size_t end = unread.find("\r\n.\r\n", scanFrom_);
    if (end == std::string_view::npos) {
      // Its end cannot lie within the limit any more.
      if (unread.size() > textLimit_ + 5) return Fail(Failure::TextTooLarge);
      scanFrom_ = unread.size() >= 4 ? unread.size() - 4 : 0;
      return Event::NeedMore;
    }
    textEnd = end + 2;  // the last line keeps its line end
    restFrom = end + 5;
    if (textEnd > textLimit_) return Fail(Failure::TextTooLarge);
  }
  text_ = Pop3Unstuffed(unread.substr(0, textEnd));
  at_ += restFrom;
  expectingText_ = false;
  scanFrom_ = 0;
  Compact();
  return Event::Text;
}
