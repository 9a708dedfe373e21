/*
 * Checks decodeBase64 against a table of inputs, each labelled with the rule it shows, and checks
 * that decoding a string_view stops at the view's own length even when the backing string holds
 * more.
 */
#include "ui/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vyrn {
namespace {

TEST(DecodeBase64, FollowsThePayWindowRules) {
  using namespace std::string_literals;
  struct Case {
    const char* why;
    std::string text;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty text", "", ""},
      {"no padding: three bytes", "TWFu", "Man"},
      {"one '=': two bytes", "TWE=", "Ma"},
      {"'==': one byte", "TQ==", "M"},
      {"'=' third ends the group", "TW=u", "M"},
      {"both ends of the alphabet", "+/+/", "\xFB\xFF\xBF"},
      {"CR LF lines of four", "TWFu\r\nTWFu\r\nTQ==\r\n", "ManManM"},
      {"LF lines, blank lines", "\n\nTWFu\nTWE=\n", "ManMa"},
      {"outside the alphabet counts as 0", "T*Fu", "L\x01n"},
      {"a line break inside a group counts as 0", "TQ\r\n", "M\0\0"s},
      {"short last group of three", "TWFuTWE", "ManMa"},
      {"short last group of two", "TWFuTW", "ManM"},
      {"short last group of one holds no byte", "TWFuT", "Man"},
      {"short group ending in '='", "TW=", "M"},
  };
  // The case's label goes with each mismatch, so one run reports every failing rule instead of
  // stopping at the first.
  for (const auto& c : cases) EXPECT_EQ(decodeBase64(c.text), c.bytes) << c.why;
}

TEST(DecodeBase64, ReadsNothingPastTheTextEnd) {
  // The view ends inside a group; the bytes after it must not be used.
  const std::string backing = "TWFuTWFu";
  // Six characters are one full group of three bytes plus two characters of the next group; using
  // the backing string's last two characters would give six bytes, not four.
  EXPECT_EQ(decodeBase64(std::string_view(backing.data(), 6)), "ManM");
}

}  // namespace
}  // namespace vyrn
