#pragma once
// A big mailbox made in one go, byte for byte as the store writes one: the index file (a record
// count, then one record per message) and the mailbox file (0x05, the store id, 0x06, the text,
// CR LF). Storing thousands of messages one by one would make a test or a benchmark slow for
// nothing but its set-up.
#include <cstdint>
#include <functional>
#include <string>

namespace orvane::test {

struct GeneratedMessage {
  std::string subject, from, date, status, body;
};

struct GeneratedMailbox {
  std::string index, mailbox;
};

// A store id of 16 characters, different for every i.
inline std::string GeneratedStoreId(int i) {
  static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+-";
  std::string id = "Gen0000000000000";
  for (int k = 15, v = i; k >= 3 && v > 0; --k, v /= 64) id[std::size_t(k)] = alphabet[v % 64];
  return id;
}

inline std::string Le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[std::size_t(i)] = char(v >> (8 * i));
  return s;
}

// `count` messages, message i as `make` gives it.
inline GeneratedMailbox GenerateMailbox(int count, const std::function<GeneratedMessage(int)>& make) {
  GeneratedMailbox g;
  g.index = Le32(std::uint32_t(count));
  for (int i = 0; i < count; ++i) {
    GeneratedMessage m = make(i);
    std::string text = "From: " + m.from + "\r\nTo: me@example.org\r\nSubject: " + m.subject + "\r\nDate: " + m.date +
                       "\r\n\r\n" + m.body;
    std::string id = GeneratedStoreId(i);
    std::string fields[] = {m.subject, m.from, m.date, m.date, m.status, id, "uidl-" + std::to_string(i)};
    std::string record;
    for (const auto& f : fields) record += f + std::string(1, '\0');
    record += Le32(2) + Le32(std::uint32_t(text.size()));
    g.index += Le32(std::uint32_t(record.size())) + record;
    g.mailbox += "\x05" + id + "\x06" + text + "\r\n";
  }
  return g;
}

// Message i of an ordinary-looking mailbox: about 1.5 KB of prose, every seventh one unread.
inline GeneratedMessage OrdinaryMessage(int i) {
  unsigned h = unsigned(i) * 2654435761u;
  GeneratedMessage m;
  m.subject = "Re: quarterly report " + std::to_string(h % 9973);
  m.from = "Sender " + std::to_string((h >> 8) % 613) + " <sender" + std::to_string((h >> 8) % 613) + "@example.org>";
  m.date = "2020-0" + std::to_string(1 + i % 9) + "-1" + std::to_string(i % 10) + " 10:15:00";
  m.status = i % 7 == 0 ? "U" : "R";
  std::string line = "The figures for the quarter are in the attached sheet, and the plans follow. ";
  while (m.body.size() < 1400 + h % 200) m.body += line + "\r\n";
  return m;
}

}  // namespace orvane::test
