/*
 * Checks readLoginResult, which copies code, hnTag and state from the query of the login's final
 * address into the caller's keys. It also writes one debug line for each key it sees and one for
 * each value it takes. A fresh capture and a fresh Keys for every case keep lines and values from
 * leaking between cases.
 */
#include "ui/login_result.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/debug_capture.h"

namespace vyrn {
namespace {

// Code and state start with old values so each case can tell a key that was written from one that
// was left alone; hnTag starts empty.
struct Keys {
  std::string code = "old-code";
  std::string hnTag;
  std::string state = "old-state";
  // The test reads these fields after the call, so the keys are expected to be written through
  // this view into them.
  LoginKeys view() { return {code, hnTag, state}; }
};

TEST(ReadLoginResult, TakesTheThreeKeysFromTheQuery) {
  struct Case {
    const char* query;
    std::string code, hnTag, state;
    std::vector<std::string> lines;
  };
  // Names match only in exact case, and a value ends at the next '=' or '&'. Percent escapes and
  // spaces are kept, empty parts and nameless parts are skipped, and unknown names are not logged.
  // A name without '=' or with an empty value is logged but sets nothing, and a repeated name
  // keeps its last value.
  const std::vector<Case> cases = {
      {"code=abc&hnTag=7&state=s1", "abc", "7", "s1",
       {"key: code", "value: abc", "key: hnTag", "value: 7", "key: state", "value: s1"}},
      {"hnTag=&code=x", "x", "", "old-state", {"key: hnTag", "key: code", "value: x"}},
      {"code=a=b", "a", "", "old-state", {"key: code", "value: a"}},
      {"code=%41", "%41", "", "old-state", {"key: code", "value: %41"}},
      {"Code=x&STATE=y", "old-code", "", "old-state", {}},
      {"&code=x&&state=y&", "x", "", "y", {"key: code", "value: x", "key: state", "value: y"}},
      {"=b", "old-code", "", "old-state", {}},
      {"code", "old-code", "", "old-state", {"key: code"}},
      {"code=1&code=2", "2", "", "old-state", {"key: code", "value: 1", "key: code", "value: 2"}},
      {"other=1&code=a b", "a b", "", "old-state", {"key: code", "value: a b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    test::DebugCapture capture;
    Keys keys;
    EXPECT_TRUE(readLoginResult(std::string("https://game.harrowen.com/?") + c.query, keys.view()));
    EXPECT_EQ(keys.code, c.code);
    EXPECT_EQ(keys.hnTag, c.hnTag);
    EXPECT_EQ(keys.state, c.state);
    EXPECT_EQ(capture.narrowLines(), c.lines);
  }
}

// Without a query, or with an empty one after '?', the result is false, the keys keep their old
// values and the only debug line repeats the whole result.
TEST(ReadLoginResult, AResultWithoutQueryChangesNothing) {
  for (const char* result : {"https://game.harrowen.com/", "https://game.harrowen.com/?", ""}) {
    SCOPED_TRACE(result);
    test::DebugCapture capture;
    Keys keys;
    EXPECT_FALSE(readLoginResult(result, keys.view()));
    EXPECT_EQ(keys.code, "old-code");
    EXPECT_EQ(keys.state, "old-state");
    EXPECT_EQ(capture.narrowLines(),
              std::vector<std::string>{std::string("onLoginSucc, login result without query: ") + result});
  }
}

}  // namespace
}  // namespace vyrn
