// The HTTP response reader: a response is whole by its Content-Length, by its last chunk or by
// the server's close, however its bytes were cut into pieces; what is not a whole response
// fails with the reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transfer/HttpResponse.h"

namespace {

using Event = HttpResponseReader::Event;
using Failure = HttpResponseReader::Failure;

// What a caller of the reader would see of one response: the events in their order, and the
// reader's state after the last of them.
struct Outcome {
  std::vector<Event> events;  // everything but NeedMore, up to Complete or Failed
  std::vector<std::size_t> interimSizes;
  int status = 0;
  std::string body;
  Failure failure = Failure::None;
};

// Feeds the pieces (and the close, when asked) and reads every event.
Outcome Read(const std::vector<std::string>& pieces, bool close, std::size_t maxBody = HttpResponseReader::kMaxBody) {
  HttpResponseReader reader(maxBody);
  Outcome out;
  // Next() gives one event a call, so it is asked until it needs more bytes. Complete comes again
  // on every later call, so without the test at the top this loop would never end.
  auto drain = [&] {
    for (;;) {
      if (!out.events.empty() && (out.events.back() == Event::Complete || out.events.back() == Event::Failed)) return;
      Event e = reader.Next();
      if (e == Event::NeedMore) return;
      out.events.push_back(e);
      if (e == Event::Interim) out.interimSizes.push_back(reader.InterimSize());
    }
  };
  // The events are read after each piece and not once at the end, so the reader has to keep its
  // place between any two bytes.
  for (const auto& p : pieces) {
    reader.Feed(p);
    drain();
  }
  // The close is told only after all bytes have been read. For a body without a length it is the
  // end; in the middle of a header, a length body or a chunk it is a failure.
  if (close) {
    reader.PeerClosed();
    drain();
  }
  out.status = reader.Status();
  out.body = reader.Body();
  out.failure = reader.FailureKind();
  return out;
}

// One response and what must come of it. A `status` below 0 is not compared, and neither is an
// empty `body` in a row that expects a failure.
struct Case {
  const char* name;
  std::string bytes;
  bool close;  // the server closes after the bytes
  std::vector<Event> events;
  int status;
  std::string body;
  Failure failure;
};

// Repeats the text and cuts it to exactly n bytes, in the middle of a copy if need be: "abc" and 5
// give "abcab". The text must not be empty, or the loop would not end.
std::string Repeat(const std::string& s, std::size_t n) {
  std::string out;
  while (out.size() < n) out += s;
  return out.substr(0, n);
}

// Chunks of 0xffb and 0x1005 bytes, whose text holds the chunk-size lines themselves: only the
// coding is taken out.
const std::string kTrickyText = Repeat("text\r\nffb\r\n1005\r\n", 0xffb + 0x1005);

std::vector<Case> Cases() {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  // Chunk sizes are hexadecimal: "A " with its blank announces ten bytes, and ";name=x" after a
  // size is passed over. The two rows over the limit announce the same size, 16777217 and hex
  // 1000001, one byte more than 16 MiB; they fail on the announced size alone, before any of the
  // body has come.
  return {
      {"ContentLength", ok + "Content-Type: text/html\r\nContent-Length: 5\r\n\r\nhello", false,
       {Event::Headers, Event::Complete}, 200, "hello", Failure::None},
      {"ContentLengthExtraBytesIgnored", ok + "Content-Length: 2\r\n\r\nokMORE", false,
       {Event::Headers, Event::Complete}, 200, "ok", Failure::None},
      {"ZeroLength", ok + "Content-Length: 0\r\n\r\n", false, {Event::Headers, Event::Complete}, 200, "", Failure::None},
      {"Chunked", ok + "Transfer-Encoding: chunked\r\n\r\n5;name=x\r\nhello\r\nA \r\n0123456789\r\n0\r\nX-Trailer: 1\r\n\r\n",
       false, {Event::Headers, Event::Complete}, 200, "hello0123456789", Failure::None},
      {"ChunkedSizesAreNotText",
       ok + "Transfer-Encoding: gzip, chunked\r\n\r\nffb\r\n" + kTrickyText.substr(0, 0xffb) + "\r\n1005\r\n" +
           kTrickyText.substr(0xffb) + "\r\n0\r\n\r\n",
       false, {Event::Headers, Event::Complete}, 200, kTrickyText, Failure::None},
      {"ChunkedClosedAfterLastChunk", ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n", true,
       {Event::Headers, Event::Complete}, 200, "ok", Failure::None},
      {"UntilClose", "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html>to the end</html>", true,
       {Event::Headers, Event::Complete}, 200, "<html>to the end</html>", Failure::None},
      {"OtherCodingRunsToClose", ok + "Transfer-Encoding: identity\r\n\r\nabc", true,
       {Event::Headers, Event::Complete}, 200, "abc", Failure::None},
      {"InterimThenFinal", "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 2\r\n\r\nok", false,
       {Event::Interim, Event::Headers, Event::Complete}, 200, "ok", Failure::None},
      {"NoContent", "HTTP/1.1 204 No Content\r\n\r\n", false, {Event::Headers, Event::Complete}, 204, "", Failure::None},
      {"BareLineFeeds", "HTTP/1.1 302 Found\nLocation: /x\nContent-Length: 1\n\nm", false,
       {Event::Headers, Event::Complete}, 302, "m", Failure::None},
      {"FoldedField", ok + "X-Long: a\r\n  b\r\nContent-Length: 1\r\n\r\nz", false,
       {Event::Headers, Event::Complete}, 200, "z", Failure::None},
      // Failures.
      {"NotHttp", "+OK POP3 server ready\r\n", false, {Event::Failed}, -1, "", Failure::NotHttp},
      {"ClosedBeforeAnything", "", true, {Event::Failed}, 0, "", Failure::Closed},
      {"ClosedInTheHeader", "HTTP/1.1 200 OK\r\nContent-Le", true, {Event::Failed}, 200, "", Failure::Truncated},
      {"ClosedInsideALengthBody", ok + "Content-Length: 10\r\n\r\nhalf", true, {Event::Headers, Event::Failed}, 200,
       "half", Failure::Truncated},
      {"ClosedInsideAChunk", ok + "Transfer-Encoding: chunked\r\n\r\n9\r\nhal", true, {Event::Headers, Event::Failed},
       200, "hal", Failure::Truncated},
      {"LengthNotANumber", ok + "Content-Length: 12abc\r\n\r\n", false, {Event::Failed}, 200, "", Failure::BadFraming},
      {"LengthsDiffer", ok + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nabc", false, {Event::Failed}, 200, "",
       Failure::BadFraming},
      {"ChunkSizeNotHex", ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", false, {Event::Headers, Event::Failed}, 200,
       "", Failure::BadFraming},
      {"ChunkWithoutItsLineEnd", ok + "Transfer-Encoding: chunked\r\n\r\n2\r\nokX\r\n0\r\n\r\n", false,
       {Event::Headers, Event::Failed}, 200, "ok", Failure::BadFraming},
      {"LengthOverTheLimit", ok + "Content-Length: 16777217\r\n\r\n", false, {Event::Failed}, 200, "",
       Failure::TooLarge},
      {"ChunkOverTheLimit", ok + "Transfer-Encoding: chunked\r\n\r\n1000001\r\n", false,
       {Event::Headers, Event::Failed}, 200, "", Failure::TooLarge},
      {"BareCarriageReturnInAField", "HTTP/1.1 302 Found\r\nLocation: http://a.example\rX-Injected: 1/\r\n\r\n", false,
       {Event::Failed}, 302, "", Failure::BadFraming},
      {"ControlCharacterInAFoldedField", ok + "X-Long: a\r\n b\x01\r\nContent-Length: 0\r\n\r\n", false,
       {Event::Failed}, 200, "", Failure::BadFraming},
      {"SwitchingProtocols", "HTTP/1.1 101 Switching Protocols\r\n\r\n", false, {Event::Failed}, 101, "",
       Failure::BadFraming},
  };
}

class HttpResponseCases : public ::testing::TestWithParam<Case> {};

TEST_P(HttpResponseCases, EveryCutGivesTheSameResponse) {
  const Case& c = GetParam();
  // `how` names the cut in the message of a failed comparison, since one row is read many times
  // over.
  auto check = [&](const Outcome& out, const std::string& how) {
    EXPECT_EQ(out.events, c.events) << how;
    if (c.status >= 0) EXPECT_EQ(out.status, c.status) << how;
    EXPECT_EQ(out.failure, c.failure) << how;
    // A failed row that names a body, such as "half", also checks that the bytes received before
    // the failure are kept.
    if (c.failure == Failure::None || !c.body.empty()) EXPECT_EQ(out.body, c.body) << how;
  };
  check(Read({c.bytes}, c.close), "whole");
  // In two pieces, cut at every byte (every 97th byte for the long ones).
  const std::size_t step = c.bytes.size() > 4096 ? 97 : 1;
  for (std::size_t cut = 1; cut < c.bytes.size(); cut += step)
    check(Read({c.bytes.substr(0, cut), c.bytes.substr(cut)}, c.close), "cut at " + std::to_string(cut));
  if (c.bytes.size() <= 4096) {
    std::vector<std::string> bytes;
    // For the row without any bytes this makes no pieces at all, and the reader sees only the
    // close.
    for (char b : c.bytes) bytes.emplace_back(1, b);
    check(Read(bytes, c.close), "byte by byte");
  }
}

INSTANTIATE_TEST_SUITE_P(Responses, HttpResponseCases, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(HttpResponseReader, AnInterimResponseReportsItsSizeAndItsFields) {
  const std::string interim = "HTTP/1.1 100 Continue\r\nX-Note: wait\r\n\r\n";
  HttpResponseReader reader;
  // Both responses arrive in one piece, so the reader has to stop behind the first blank line and
  // keep the rest for the next call.
  reader.Feed(interim + "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx");
  ASSERT_EQ(reader.Next(), Event::Interim);
  EXPECT_EQ(reader.Status(), 100);
  // The size counts everything up to and including the blank line: 23 bytes of status line, 14 of
  // the field and 2 of the empty line make 39. With it a caller can tell where the final response
  // begins.
  EXPECT_EQ(reader.InterimSize(), interim.size());
  // The field came as "X-Note", so names are found whatever their case.
  EXPECT_EQ(reader.Header("x-note"), "wait");
  ASSERT_EQ(reader.Next(), Event::Headers);
  EXPECT_EQ(reader.Status(), 200);
  EXPECT_EQ(reader.StatusLine(), "HTTP/1.1 200 OK");
  // The fields of the interim response are gone once the final header has been read, so they can't
  // be mistaken for fields of the final one.
  EXPECT_FALSE(reader.Header("X-Note"));
  EXPECT_EQ(reader.Next(), Event::Complete);
  // The end is a lasting state: asking again gives Complete and not NeedMore.
  EXPECT_EQ(reader.Next(), Event::Complete);
}

TEST(HttpResponseReader, ALocationKeepsItsWholeValueWithoutTheBlanksAroundIt) {
  HttpResponseReader reader;
  reader.Feed("HTTP/1.1 302 Found\r\nLocation:  http://webmail.example.com/cgi-bin/x?a=1&b=2 \t \r\n\r\n");
  ASSERT_EQ(reader.Next(), Event::Headers);
  // Two blanks before the value and a blank, a TAB and a blank behind it are dropped; nothing
  // inside the value is changed.
  EXPECT_EQ(reader.Header("location"), "http://webmail.example.com/cgi-bin/x?a=1&b=2");
}

TEST(HttpResponseReader, BodiesAndHeaderBlocksOverTheLimitFail) {
  // A body that runs to the close, and one in many chunks, each over a limit of 10 bytes.
  EXPECT_EQ(Read({"HTTP/1.1 200 OK\r\n\r\n0123456789", "A"}, false, 10).failure, Failure::TooLarge);
  // Exactly ten bytes still pass, so the limit itself is allowed and only the eleventh byte, as in
  // the case above, fails.
  EXPECT_EQ(Read({"HTTP/1.1 200 OK\r\n\r\n0123456789"}, true, 10).body, "0123456789");
  // Neither chunk is over ten bytes, but 6 and 5 make 11: the limit holds for the sum of the
  // chunks.
  EXPECT_EQ(Read({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "6\r\n012345\r\n", "5\r\n67890\r\n"}, false, 10)
                .failure,
            Failure::TooLarge);
  // A trailer that never ends costs no more than the bytes of one response may.
  Outcome endless = Read({"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n" +
                          Repeat("X-Trailer: " + std::string(100, 'x') + "\r\n", 70000)},
                         false, 10);
  // The body is empty and the last chunk has been read, so only the trailer's 70000 bytes, with no
  // blank line to end them, can bring this failure.
  EXPECT_EQ(endless.failure, Failure::TooLarge);
  // The field's value alone is as long as a whole header block may be, so the status line and the
  // field's name take the block over the limit.
  EXPECT_EQ(Read({"HTTP/1.1 200 OK\r\nX-Big: " + std::string(HttpResponseReader::kMaxHeaderBlock, 'b') + "\r\n\r\n"}, false)
                .failure,
            Failure::TooLarge);
}

TEST(HttpResponseReader, ResetStartsAfresh) {
  HttpResponseReader reader;
  reader.Feed("garbage\r\n");
  ASSERT_EQ(reader.Next(), Event::Failed);
  // A failed reader stays failed until it is reset. Afterwards nothing of the old bytes may be
  // left, or "garbage" would stand before the next status line.
  reader.Reset();
  EXPECT_FALSE(reader.Started());
  reader.Feed("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  EXPECT_TRUE(reader.Started());
  EXPECT_EQ(reader.Next(), Event::Headers);
  EXPECT_EQ(reader.Next(), Event::Complete);
  // The body is taken only after Complete, when it is whole.
  EXPECT_EQ(reader.TakeBody(), "ok");
}

}  // namespace
