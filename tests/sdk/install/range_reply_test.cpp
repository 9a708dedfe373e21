// Which validator a resume may send as If-Range, and how an answer's
// validators judge it: tables over the header lines a server sends.

#include "sdk/install/range_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vyrn::sdk::RangeReply;
using vyrn::sdk::ResponseHeaders;

// Feeds a ResponseHeaders the lines in the order a server sends them: a status line, each given
// line ended with CRLF, then the empty line that closes the header block.
ResponseHeaders headersOf(const std::vector<std::string>& lines) {
  ResponseHeaders headers;
  headers.line("HTTP/1.1 200 OK\r\n");
  for (const auto& line : lines) headers.line(line + "\r\n");
  headers.line("\r\n");
  return headers;
}

// Shared by several cases; whether its date may go out as If-Range depends on the Date line each
// case adds.
const std::string kModified = "Last-Modified: Mon, 14 Dec 2026 10:00:00 GMT";

// validator() is whatever names the file: the ETag, else the Last-Modified date.
// ifRangeValidator() is only what may go out as If-Range. A weak ETag falls back to the date. A
// date qualifies only when a parsable Date header is at least a second later (10:00:00 against
// 10:00:01). The same second, no Date line, or an unparsable date each give an empty If-Range
// while validator() still holds the date.
TEST(ValidatorChoice, OnlyAStrongValidatorGoesOutAsIfRange) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string validator;  // what names the file
    // Empty means no If-Range is sent for this answer.
    std::string ifRange;
  };
  const std::vector<Case> cases = {
      {"strong ETag", {"ETag: \"5f-a1\"", kModified}, "\"5f-a1\"", "\"5f-a1\""},
      {"weak ETag, a date a second older than the answer", {"ETag: W/\"5f\"", kModified, "Date: Mon, 14 Dec 2026 10:00:01 GMT"},
       "Mon, 14 Dec 2026 10:00:00 GMT", "Mon, 14 Dec 2026 10:00:00 GMT"},
      {"a date of the answer's own second", {kModified, "Date: Mon, 14 Dec 2026 10:00:00 GMT"},
       "Mon, 14 Dec 2026 10:00:00 GMT", ""},
      {"a date without a Date header", {kModified}, "Mon, 14 Dec 2026 10:00:00 GMT", ""},
      {"a date that is no HTTP date", {"Last-Modified: yesterday", "Date: Mon, 14 Dec 2026 10:00:01 GMT"}, "yesterday", ""},
      {"nothing", {}, "", ""},
  };
  for (const auto& c : cases) {
    const ResponseHeaders headers = headersOf(c.lines);
    EXPECT_EQ(headers.validator(), c.validator) << c.what;
    EXPECT_EQ(headers.ifRangeValidator(), c.ifRange) << c.what;
  }
  // Seconds since 1970-01-01 00:00:00 GMT, so the epoch gives 0; the second check fixes the value
  // the table's later Date line parses to, one second after kModified.
  EXPECT_EQ(vyrn::sdk::httpDateSeconds("Thu, 01 Jan 1970 00:00:00 GMT"), 0);
  EXPECT_EQ(vyrn::sdk::httpDateSeconds("Mon, 14 Dec 2026 10:00:01 GMT"), 1797242401);
}

TEST(AnswerJudgement, AnotherValidatorMeansAnotherFile) {
  struct Case {
    const char* what;
    bool whole;  // the whole file asked for, else bytes 400-999
    std::string validator;
    long status;
    std::vector<std::string> lines;
    RangeReply::Verdict verdict;
  };
  // Matches the asked bytes 400-999 of 1000 in every 206 case, so only the validators decide the
  // verdict there.
  const std::string range = "Content-Range: bytes 400-999/1000";
  using Verdict = RangeReply::Verdict;
  // Any recorded validator that differs from the answer's, in value or in being weak instead of
  // strong, gives OtherFile. An answer with no validators, or nothing recorded (empty string), is
  // accepted.
  const std::vector<Case> cases = {
      {"whole file, same ETag", true, "\"a\"", 200, {"ETag: \"a\""}, Verdict::Accepted},
      {"whole file, another ETag", true, "\"a\"", 200, {"ETag: \"b\""}, Verdict::OtherFile},
      {"whole file, another date", true, "Mon, 14 Dec 2026 10:00:00 GMT", 200,
       {"Last-Modified: Mon, 14 Dec 2026 11:00:00 GMT"}, Verdict::OtherFile},
      {"206, same ETag", false, "\"a\"", 206, {range, "ETag: \"a\""}, Verdict::Accepted},
      // A node of a farm that tags the same path otherwise, or a file republished.
      {"206, another ETag", false, "\"a\"", 206, {range, "ETag: \"b\""}, Verdict::OtherFile},
      {"206, a weak ETag for a strong one", false, "\"a\"", 206, {range, "ETag: W/\"a\""}, Verdict::OtherFile},
      {"206, another date", false, "Mon, 14 Dec 2026 10:00:00 GMT", 206,
       {range, "Last-Modified: Mon, 14 Dec 2026 11:00:00 GMT"}, Verdict::OtherFile},
      {"206 without validators", false, "\"a\"", 206, {range}, Verdict::Accepted},
      {"206, nothing recorded", false, "", 206, {range, "ETag: \"b\""}, Verdict::Accepted},
  };
  for (const auto& c : cases) {
    RangeReply reply;
    // ByteRange{400, 1000} stands for bytes 400-999, and {0, 1000} for the whole file. The
    // If-Range value is left empty because only judge() is tested here.
    reply.expect(c.whole ? vyrn::sdk::ByteRange{0, 1000} : vyrn::sdk::ByteRange{400, 1000}, 1000, c.validator, "");
    reply.headerLine("HTTP/1.1 " + std::to_string(c.status) + " X\r\n");
    for (const auto& line : c.lines) reply.headerLine(line + "\r\n");
    reply.headerLine("\r\n");
    // The second argument is the body length the answer should carry: 1000 for the whole file, or
    // 1000 - 400 = 600 for the range.
    EXPECT_EQ(reply.judge(c.status, c.whole ? 1000 : 600), c.verdict) << c.what;
  }
}

// If-Range goes out only with the strong validator it was given.
TEST(AnswerJudgement, IfRangeCarriesOnlyWhatItWasGiven) {
  // Each expect() replaces the previous expectation, so one reply can be tested three times in
  // turn.
  RangeReply reply;
  reply.expect({400, 1000}, 1000, "Mon, 14 Dec 2026 10:00:00 GMT", "");
  EXPECT_EQ(reply.ifRangeHeader(), "");
  reply.expect({400, 1000}, 1000, "\"a\"", "\"a\"");
  EXPECT_EQ(reply.ifRangeHeader(), "If-Range: \"a\"");
  reply.expect({0, 1000}, 1000, "\"a\"", "\"a\"");
  EXPECT_EQ(reply.ifRangeHeader(), "") << "the whole file needs no condition";
}

}  // namespace
