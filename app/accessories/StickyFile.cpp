#include "accessories/StickyFile.h"

#include <algorithm>

#include "core/Numbers.h"

namespace StickyFile {

std::string WithoutMarkers(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == kTitleEnd || c == kBodyEnd; }),
             text.end());
  return text;
}

std::string Compose(const std::string& title, const std::string& body, long backColour) {
  std::string bytes = WithoutMarkers(title);
  bytes += kTitleEnd;
  bytes += WithoutMarkers(body);
  bytes += kBodyEnd;
  bytes += std::to_string(backColour);
  bytes += "\r\n";
  return bytes;
}

std::optional<Contents> Parse(const std::string& bytes) {
  std::size_t p5 = bytes.find(kTitleEnd);
  if (p5 == std::string::npos) return std::nullopt;
  Contents c;
  c.Title = bytes.substr(0, p5);
  std::size_t p6 = bytes.find(kBodyEnd, p5 + 1);
  if (p6 == std::string::npos) {
    c.Body = bytes.substr(p5 + 1);
    return c;
  }
  c.Body = bytes.substr(p5 + 1, p6 - p5 - 1);
  std::string tail = bytes.substr(p6 + 1);
  auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
  while (!tail.empty() && blank(tail.back())) tail.pop_back();
  std::size_t start = 0;
  while (start < tail.size() && blank(tail[start])) ++start;
  // Only a colour the screen can show; anything else keeps the note's colour.
  if (auto v = WholeNumberInRange(std::string_view(tail).substr(start), 0, 0xFFFFFF)) c.BackColour = long(*v);
  return c;
}

}  // namespace StickyFile
