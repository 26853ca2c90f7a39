// Base64: the RFC 4648 vectors, 80-character lines, and the decoder's lenient rules.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "storelib/include/OrvaneAPI.h"
#include "storelib/src/Base64.h"

namespace {

// Encodes into a heap buffer of exactly the documented size, so an overrun is caught.
std::string Encode(const std::string& data) {
  // Each started group of three bytes gives four characters, and each full run of twenty groups is
  // followed by CR LF. 61 bytes make 21 groups, so 84 characters plus 2 for one line end: 86.
  std::size_t groups = (data.size() + 2) / 3;
  std::size_t size = 4 * groups + 2 * (groups / 20);
  // The extra last byte is a guard: it must still be '#' after the call.
  std::vector<char> buffer(size + 1, '#');
  char* p = buffer.data();
  EXPECT_EQ(Base64Encode(reinterpret_cast<const unsigned char*>(data.data()),
                         static_cast<std::int32_t>(data.size()), &p), 1);
  EXPECT_EQ(buffer[size], '#') << "no NUL or anything else after the text";
  return std::string(buffer.data(), size);
}

std::string Decode(const std::string& text) {
  std::size_t alphabet = 0;
  // Only characters to which Base64CharValue gives a nonzero value count towards the size, three
  // bytes for each full four of them. Five such characters therefore get room for one group. The
  // byte added to the buffer also keeps its pointer from being null for empty text, since the
  // decoder fails on a null output pointer.
  for (unsigned char c : text) alphabet += orvane::storelib::Base64CharValue(c) != 0;
  std::vector<unsigned char> buffer(3 * (alphabet / 4) + 1);
  unsigned char* p = buffer.data();
  // Starting at -1 shows a decoder that never sets the count: cast to size_t it is a huge length,
  // and building the string throws.
  std::int32_t count = -1;
  EXPECT_EQ(Base64Decode(text.c_str(), &p, &count), 1);
  return std::string(reinterpret_cast<char*>(buffer.data()), static_cast<std::size_t>(count));
}

TEST(Base64, Rfc4648Vectors) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) {
    EXPECT_EQ(Encode(plain), encoded) << plain;
    EXPECT_EQ(Decode(encoded), plain) << encoded;
  }
  // The whole alphabet, in order.
  EXPECT_EQ(Encode(std::string("\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14\x93\x51"
                               "\x55\x97\x61\x96\x9b\x71\xd7\x9f\x82\x18\xa3\x92\x59\xa7\xa2\x9a"
                               "\xab\xb2\xdb\xaf\xc3\x1c\xb3\xd3\x5d\xb7\xe3\x9e\xbb\xf3\xdf\xbf", 48)),
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
}

TEST(Base64, LinesOfEightyCharacters) {
  // A full last line is closed as well: 60 bytes give 80 characters and then CR LF, so 82. For 120
  // bytes the second line starts at 82, after the first CR LF, and ends at 162.
  struct Case {
    std::size_t bytes;
    std::size_t size;
    std::vector<std::size_t> lineEnds;  // offsets of CR LF
  } cases[] = {
      {0, 0, {}},       {1, 4, {}},         {2, 4, {}},           {57, 76, {}},
      {60, 82, {80}},   {61, 86, {80}},     {120, 164, {80, 162}}, {121, 168, {80, 162}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::string text = Encode(std::string(c.bytes, '\xA5'));
    ASSERT_EQ(text.size(), c.size);
    std::vector<std::size_t> ends;
    for (std::size_t i = text.find("\r\n"); i != std::string::npos; i = text.find("\r\n", i + 1)) ends.push_back(i);
    EXPECT_EQ(ends, c.lineEnds);
  }
  EXPECT_EQ(Encode("\xFF").substr(2), "==");
  EXPECT_EQ(Encode("\xFF\xFF").substr(3), "=");
  // 0xFF splits into the six-bit values 63 and 48, the second being two input bits followed by
  // four zeros: '/' and 'w'.
  EXPECT_EQ(Encode("\xFF"), "/w==");  // the bits after the last input bit are zero
  EXPECT_EQ(Encode("\xFF\xFF"), "//8=");
}

// A zero or negative length is a success that leaves the output alone, not an error.
TEST(Base64, EncodingNothingWritesNothing) {
  char buffer[4] = {'#', '#', '#', '#'};
  char* p = buffer;
  const unsigned char data[1] = {0};
  EXPECT_EQ(Base64Encode(data, 0, &p), 1);
  EXPECT_EQ(Base64Encode(data, -3, &p), 1);
  EXPECT_EQ(std::string(buffer, 4), "####");
}

TEST(Base64, LenientDecoding) {
  const std::string text = Encode(std::string(200, 'q'));
  std::string unbroken;
  for (char c : text)
    if (c != '\r' && c != '\n') unbroken += c;
  // Fill counts as zero bits when it is not at a group's end: "=m9v" is 0, 38, 61, 47, which gives
  // the bytes 02 6F 6F. At the end it shortens the group, but one byte always remains, so "===="
  // still gives a single zero byte.
  struct Case {
    const char* name;
    std::string text;
    std::string bytes;
  } cases[] = {
      {"five characters: the fifth is dropped", "Zm9vY", "foo"},
      {"two padded groups in a row", "Zg==Zg==", "ff"},
      {"four fill characters", "====", std::string(1, '\0')},
      {"fill in the first places", "=m9v", std::string("\x02\x6f\x6f", 3)},
      {"empty", "", ""},
      {"only characters outside the alphabet", " \r\n\t-_.*", ""},
      {"blanks and stray characters skipped", " Zm 9v\tY-mF*y ", "foobar"},
      {"text after a padded group goes on", "Zm8=YmFy", "fobar"},
      {"three left over", "Zm9vYmF", "foo"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.text), c.bytes) << c.name;

  EXPECT_EQ(Decode(text), std::string(200, 'q'));
  // Widths such as 1, 3 and 7 split groups across lines, so the decoder has to carry a partly read
  // group over a line end. The last line gets a line end too.
  for (std::size_t width : {1, 3, 7, 64, 76, 80, 100}) {
    for (const char* eol : {"\r\n", "\n"}) {
      std::string broken;
      for (std::size_t i = 0; i < unbroken.size(); i += width) broken += unbroken.substr(i, width) + eol;
      EXPECT_EQ(Decode(broken), std::string(200, 'q')) << width;
    }
  }
}

TEST(Base64, RoundTripsEveryLength) {
  // The fixed seed gives the same bytes in each run, so a failing length can be repeated. Lengths
  // to 200 meet every remainder by three and the line ends at 60, 120 and 180 bytes.
  std::mt19937 random(7);
  for (std::size_t n = 0; n <= 200; ++n) {
    std::string data(n, '\0');
    for (char& c : data) c = static_cast<char>(random());
    EXPECT_EQ(Decode(Encode(data)), data) << n;
  }
}

TEST(Base64, NullArgumentsFail) {
  char out[8];
  char* p = out;
  char* none = nullptr;
  unsigned char bytes[8];
  unsigned char* q = bytes;
  unsigned char* noBytes = nullptr;
  std::int32_t count = 0;
  const unsigned char data[3] = {1, 2, 3};
  // Both levels are checked: the address of the output pointer and the pointer stored there.
  EXPECT_EQ(Base64Encode(nullptr, 3, &p), 0);
  EXPECT_EQ(Base64Encode(data, 3, nullptr), 0);
  EXPECT_EQ(Base64Encode(data, 3, &none), 0);
  EXPECT_EQ(Base64Decode(nullptr, &q, &count), 0);
  EXPECT_EQ(Base64Decode("Zm9v", nullptr, &count), 0);
  EXPECT_EQ(Base64Decode("Zm9v", &noBytes, &count), 0);
  EXPECT_EQ(Base64Decode("Zm9v", &q, nullptr), 0);
}

}  // namespace
