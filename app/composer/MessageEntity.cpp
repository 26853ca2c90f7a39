#include "composer/MessageEntity.h"

#include <cstdio>
#include <ctime>

#include "accessories/OptionSettings.h"
#include "core/Numbers.h"
#include "core/OrvaneEncryption.h"
#include "core/Settings.h"
#include "core/TextRoutines.h"
#include "platform/text/Text.h"

namespace {

bool EndsWith(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsAscii(const std::string& text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// The next code point of UTF-8 text at `pos` (advancing it); nothing for a byte that does not
// start a valid sequence, which is then taken alone.
std::optional<char32_t> NextCodePoint(const std::string& s, std::size_t& pos) {
  unsigned char c = static_cast<unsigned char>(s[pos]);
  int length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || pos + length > s.size() || !platform::text::IsValidUtf8(std::string_view(s).substr(pos, length))) {
    ++pos;
    return std::nullopt;
  }
  char32_t cp = length == 1 ? c : length == 2 ? (c & 0x1F) : length == 3 ? (c & 0x0F) : (c & 0x07);
  for (int i = 1; i < length; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
  pos += length;
  return cp;
}

// Encoded words (RFC 2047, Base64) for a text that is not ASCII, each at most 75 characters,
// joined by blanks; multi-byte characters are never split between words.
std::string EncodedWords(const std::string& text) {
  const std::string charset = CharsetOf(text);
  const bool utf8 = charset == "utf-8";
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    // 45 bytes make 60 Base64 characters: with "=?utf-8?B?" and "?=" a word stays under 76.
    while (pos < text.size() && pos - start < 45) {
      std::size_t next = pos;
      if (utf8) NextCodePoint(text, next); else ++next;
      if (next - start > 45) break;
      pos = next;
    }
    std::string encoded = EncodeBase64Text(text.substr(start, pos - start));
    encoded = ReplaceNoCase(encoded, "\r\n", "");
    if (!out.empty()) out += ' ';
    out += "=?" + charset + "?B?" + encoded + "?=";
  }
  return out;
}

std::string PercentEncoded(const std::string& text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
        c == '_') {
      out += char(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

}  // namespace

// ------------------------------------------------------------------------------ attachments

AttachmentType AttachmentContentType(const std::string& name) {
  std::string last = LowerCase(name.size() > 4 ? name.substr(name.size() - 4) : name);
  if (last == ".jpg" || last == "jpeg") return {"image/jpeg", true};
  if (last == ".gif") return {"image/gif", true};
  if (last == ".bmp" || last == ".dib") return {"image/bmp", true};
  if (last == ".ico") return {"image/icon", true};
  if (last == ".tif" || last == "tiff") return {"image/tiff", true};
  if (last == ".htm" || last == "html") return {"text/html", false};
  if (last == ".txt") return {"text/plain", false};
  if (last == ".rtf") return {"application/rtf", false};
  return {"application/octet-stream", true};
}

std::string AttachmentName(const std::string& path) {
  std::size_t cut = path.find_last_of("/\\");
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  std::string clean;
  for (unsigned char c : name)
    if (c >= 0x20 && c != 0x7F && c != '"') clean += char(c);
  clean = TrimBlanks(clean);
  return clean.empty() ? std::string("attachment") : clean;
}

std::string AttachmentNameParameter(const std::string& name) { return EncodeHeaderText(name); }

bool TravelsUnencoded(const std::string& bytes) {
  std::size_t lineLength = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') {
      if (i + 1 >= bytes.size() || bytes[i + 1] != '\n') return false;
      ++i;
      lineLength = 0;
      // A line that begins like the boundary's delimiter would end the part early.
      if (bytes.compare(i + 1, std::char_traits<char>::length(kPartDelimiter), kPartDelimiter) == 0) return false;
      continue;
    }
    if (c == '\n') return false;
    if ((c < 0x20 && c != '\t') || c >= 0x7F) return false;
    if (++lineLength > 998) return false;
  }
  return bytes.compare(0, std::char_traits<char>::length(kPartDelimiter), kPartDelimiter) != 0;
}

std::string AttachmentPart(const std::string& name, const std::string& bytes) {
  AttachmentType type = AttachmentContentType(name);
  bool base64 = type.Base64 || !TravelsUnencoded(bytes);
  std::string part = std::string(kPartDelimiter) + "\r\n";
  part += std::string("Content-Type: ") + type.ContentType + "; name=\"" + AttachmentNameParameter(name) + "\"\r\n";
  if (base64) part += "Content-Transfer-Encoding: base64\r\n";
  if (IsAscii(name))
    part += "Content-Disposition: attachment; filename=\"" + name + "\"\r\n";
  else
    part += "Content-Disposition: attachment; filename*=" + CharsetOf(name) + "''" + PercentEncoded(name) + "\r\n";
  part += "\r\n";
  part += base64 ? EncodeBase64Text(bytes) : bytes;
  part += "\r\n";
  return part;
}

bool HasAttachments(const std::string& attachments) { return attachments != kClosingLine; }

// ------------------------------------------------------------------------------ text

std::string EncodeHeaderText(const std::string& text) { return IsAscii(text) ? text : EncodedWords(text); }

std::string CharsetOf(const std::string& text) {
  if (IsAscii(text)) return "us-ascii";
  return platform::text::IsValidUtf8(text) ? "utf-8" : "windows-1252";
}

std::string QuotedPrintable(const std::string& bytes) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  std::size_t lineLength = 0;
  auto put = [&](const std::string& piece) {
    // A soft line break keeps every line at 76 characters or fewer ("=" included).
    if (lineLength + piece.size() > 75) {
      out += "=\r\n";
      lineLength = 0;
    }
    out += piece;
    lineLength += piece.size();
  };
  auto escaped = [&](unsigned char c) { return std::string{'=', hex[c >> 4], hex[c & 0xF]}; };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      out += "\r\n";
      lineLength = 0;
      ++i;
      continue;
    }
    bool atLineEnd = i + 1 == bytes.size() || (bytes[i + 1] == '\r' && i + 2 < bytes.size() && bytes[i + 2] == '\n');
    if ((c == ' ' || c == '\t') && atLineEnd) {
      put(escaped(c));
    } else if ((c >= 0x21 && c <= 0x7E && c != '=') || c == ' ' || c == '\t') {
      put(std::string(1, char(c)));
    } else {
      put(escaped(c));
    }
  }
  return out;
}

std::string CleanQuote(const std::string& quote) {
  std::string out;
  for (std::size_t i = 0; i < quote.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(quote[i]);
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < quote.size() && quote[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (c == '\t' || (c >= 0x20 && c != 0x7F)) {
      out += char(c);
    }
  }
  return out;
}

std::string FillQuote(const std::string& text, const std::string& quote) {
  return ReplaceNoCase(text, kQuotePlaceholder, CleanQuote(quote));
}

std::string RtfEscape(const std::string& text) {
  std::string out;
  char buf[24];
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t start = pos;
    std::optional<char32_t> cp = NextCodePoint(text, pos);
    if (!cp) {
      // A byte that is no UTF-8 shows through the Windows-1252 code page of the document.
      std::snprintf(buf, sizeof buf, "\\'%02x", unsigned(static_cast<unsigned char>(text[start])));
      out += buf;
      continue;
    }
    char32_t c = *cp;
    if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += char(c);
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
      out += "\\par ";
    } else if (c == '\t') {
      out += "\\tab ";
    } else if (c < 0x20 || c == 0x7F) {
      // control characters carry nothing a reader should see
    } else if (c < 0x80) {
      out += char(c);
    } else {
      auto unit = [&](unsigned u) {
        int value = u > 32767 ? int(u) - 65536 : int(u);
        std::snprintf(buf, sizeof buf, "\\u%d?", value);
        out += buf;
      };
      if (c > 0xFFFF) {
        char32_t v = c - 0x10000;
        unit(0xD800 + unsigned(v >> 10));
        unit(0xDC00 + unsigned(v & 0x3FF));
      } else {
        unit(unsigned(c));
      }
    }
  }
  return out;
}

std::string FillQuoteRtf(const std::string& rtf, const std::string& quote) {
  return ReplaceNoCase(rtf, kQuotePlaceholder, RtfEscape(CleanQuote(quote)));
}

// ------------------------------------------------------------------------------ the entity

std::string TextPartHead(const std::string& text) {
  std::string head = "Content-Type: text/plain;charset=" + CharsetOf(text);
  // The server may offer no 8BITMIME (we greet with HELO): 8-bit text and long lines travel
  // encoded.
  if (!TravelsUnencoded(text)) head += "\r\nContent-Transfer-Encoding: quoted-printable";
  return head;
}

std::string TextPartBody(const std::string& text) { return TravelsUnencoded(text) ? text : QuotedPrintable(text); }

std::string BuildMessageEntity(const EntityInput& input) {
  std::string copy = input.Text;
  std::string body = FillQuote(WrapText(copy), input.Quote);
  const bool multipart = input.RichText || HasAttachments(input.Attachments);
  if (!multipart) {
    std::string text = body;
    if (input.Signature) text += "\r\n" + FillQuote(input.PlainSignature, input.Quote);
    return TextPartHead(text) + "\r\n\r\n" + TextPartBody(text);
  }
  std::string text = body + "\r\n" + (input.Signature ? input.PlainSignature : std::string()) + "\r\n";
  std::string entity = std::string("Content-Type: multipart/mixed;boundary=\"") + kBoundary + "\"\r\n\r\n";
  entity += std::string(kPartDelimiter) + "\r\n";
  entity += TextPartHead(text) + "\r\n\r\n";
  entity += TextPartBody(text);
  if (input.RichText) {
    entity += std::string(kPartDelimiter) + "\r\n";
    entity += "Content-Transfer-Encoding: Quoted-Printable\r\n";
    entity += "Content-Type: application/rtf\r\n";
    entity += "Content-Disposition: attachment; filename=\"EMail.rtf\"\r\n\r\n";
    entity += QuotedPrintable(FillQuoteRtf(input.Rtf, input.Quote)) + "\r\n";
  }
  entity += input.Attachments;
  return entity;
}

std::string EntityHeader(const std::string& entity) {
  std::size_t p = entity.find("\r\n\r\n");
  return p == std::string::npos ? entity : entity.substr(0, p);
}

std::string EntityBody(const std::string& entity) {
  std::size_t p = entity.find("\r\n\r\n");
  return p == std::string::npos ? std::string() : entity.substr(p + 4);
}

// ------------------------------------------------------------------------------ the Outbox copy

std::string OutgoingDateText(DateTime local) {
  static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm parts{};
  parts.tm_year = local.Year() - 1900;
  parts.tm_mon = local.Month() - 1;
  parts.tm_mday = local.Day();
  parts.tm_hour = local.Hour();
  parts.tm_min = local.Minute();
  parts.tm_sec = local.Second();
  parts.tm_isdst = -1;
  std::time_t moment = std::mktime(&parts);
  long offset = 0;
  std::string zone;
  std::tm zoned{};
  if (moment != std::time_t(-1) && localtime_r(&moment, &zoned)) {
    offset = zoned.tm_gmtoff;
    if (zoned.tm_zone) zone = zoned.tm_zone;
  }
  // Names such as "+03" are only the offset again.
  bool named = !zone.empty();
  for (char c : zone)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) named = false;
  long minutes = (offset < 0 ? -offset : offset) / 60;
  char text[96];
  std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[local.Weekday()], local.Day(),
                months[local.Month() - 1], local.Year(), local.Hour(), local.Minute(), local.Second(),
                offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  std::string out = text;
  if (named) out += " (" + zone + ")";
  return out;
}

namespace {
// Header values of the copy stay on their line.
std::string OneLine(const std::string& text) {
  std::string out;
  for (char c : text) out += (c == '\r' || c == '\n') ? ' ' : c;
  return out;
}
}  // namespace

MessageRecord MakeOutboxCopy(const std::string& entity, const std::string& to, const std::string& subject,
                             long account, bool richText, DateTime now) {
  MessageRecord copy;
  std::string name = GetRegSetting("N" + std::to_string(account));
  if (!OptionSettings::IsSet(name)) name = GetRegSetting("Name");
  copy.To = OneLine(to);
  copy.From = OneLine(name);
  copy.ReplyTo = std::string("OUTBOX199") + (richText ? "1" : "0");
  copy.Subject = OneLine(subject);
  copy.Body = EntityBody(entity);
  copy.DateText = OutgoingDateText(now);
  copy.DateSent = now;
  copy.HeaderBlock = EntityHeader(entity) + "\r\nReply-To: " + copy.ReplyTo + "\r\nTo: " + copy.To +
                     "\r\nSubject: " + copy.Subject + "\r\nFrom: " + copy.From + " <" +
                     OneLine(GetRegSetting("email")) + "> " + std::to_string(account) + "\r\nDate: " + copy.DateText;
  return copy;
}

// ------------------------------------------------------------------------------ recipients

namespace {

// Commas and semicolons, with the blanks around them, become ", ".
std::string NormalisedSeparators(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    bool separator = false;
    while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == ',' || text[j] == ';')) {
      if (text[j] == ',' || text[j] == ';') separator = true;
      ++j;
    }
    if (j > i) {
      // A separator at either end separates nothing.
      bool atEnd = i == 0 || j == text.size();
      out += separator ? std::string(atEnd ? "" : ", ") : text.substr(i, j - i);
      i = j;
    } else {
      out += text[i++];
    }
  }
  return TrimBlanks(out);
}

// "Ann <ann@example.org>" is the address inside the angle brackets.
std::string BareAddress(const std::string& item) {
  std::size_t open = item.rfind('<');
  std::size_t close = item.rfind('>');
  if (open != std::string::npos && close != std::string::npos && close > open + 1)
    return TrimBlanks(std::string_view(item).substr(open + 1, close - open - 1));
  return TrimBlanks(item);
}

void Append(std::string& list, const std::string& addresses) {
  if (TrimBlanks(addresses).empty()) return;
  if (!list.empty()) list += ", ";
  list += addresses;
}

}  // namespace

Recipients SettleRecipients(const std::string& to, const std::string& cc, const NicknameLookup& lookup) {
  std::string rest = to;
  if (!cc.empty()) rest += ", " + cc;
  rest = NormalisedSeparators(rest);
  if (rest.compare(0, 2, ", ") == 0) rest.erase(0, 2);
  Recipients result;
  std::string list;
  // An item with "@" is an address; any other is a nickname of the address book.
  auto take = [&](const std::string& item) {
    if (item.find('@') != std::string::npos) {
      Append(list, BareAddress(item));
      return true;
    }
    std::optional<std::string> address = lookup(TrimBlanks(item));
    if (!address) return false;
    std::string addresses;
    std::string normalised = NormalisedSeparators(*address);
    std::size_t pos = 0;
    while (pos <= normalised.size()) {
      std::size_t next = normalised.find(", ", pos);
      std::string one = normalised.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
      Append(addresses, BareAddress(one));
      if (next == std::string::npos) break;
      pos = next + 2;
    }
    Append(list, addresses);
    return true;
  };
  if (rest.find(", ") == std::string::npos) {
    if (!take(rest)) return result;
  } else {
    for (;;) {
      std::size_t comma = rest.find(", ");
      std::string item = comma == std::string::npos ? rest : rest.substr(0, comma);
      rest = comma == std::string::npos ? std::string() : rest.substr(comma + 2);
      bool address = item.find('@') != std::string::npos;
      if (!take(item)) return result;
      std::string left = TrimBlanks(rest);
      // After an address a remainder shorter than 3 characters is a typing slip and dropped.
      if (address ? left.size() < 3 : left.empty()) break;
    }
  }
  if (EndsWith(list, ", ")) list.resize(list.size() - 2);
  result.List = ApplyRepeatRule(list);
  result.Ok = !result.List.empty();
  return result;
}

std::string ApplyRepeatRule(const std::string& list) {
  std::size_t lastComma = list.rfind(", ");
  std::size_t start = lastComma == std::string::npos ? 0 : lastComma + 2;
  std::string last = list.substr(start);
  if (last.size() < 3 || last.back() != 'x') return list;
  std::size_t digitsEnd = last.size() - 1;
  std::size_t digitsStart = digitsEnd;
  while (digitsStart > 0 && last[digitsStart - 1] >= '0' && last[digitsStart - 1] <= '9') --digitsStart;
  if (digitsStart == digitsEnd || digitsStart == 0 || last[digitsStart - 1] != 'x') return list;
  std::string address = last.substr(0, digitsStart - 1);
  if (address.find('@') == std::string::npos) return list;
  auto count = WholeNumberInRange(std::string_view(last).substr(digitsStart, digitsEnd - digitsStart), 0, 100);
  if (!count) return list;
  std::string out = list.substr(0, start);
  for (std::int64_t i = 0; i < (*count < 1 ? 1 : *count); ++i) {
    if (i > 0) out += ", ";
    out += address;
  }
  return out;
}
