// The login result as onLoginSucc reads it: for any address, the values kept
// for "code", "hnTag" and "state" are those of the last pair whose key is
// exactly that name, cut from the query as they stand, and the debug lines
// name exactly those pairs; without a query nothing changes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/debug_output.h"
#include "ui/login_result.h"

namespace {

// No value from the query can hold a '&', so a kept sentinel is unmistakable.
const std::string kUntouched = "untouched&";

struct Expected {
  bool hasQuery = false;
  std::string code = kUntouched, hnTag = kUntouched, state = kUntouched;
  std::vector<std::string> lines;
};

// The reading written out directly on the text, for comparison.
Expected expectedFor(std::string_view result) {
  Expected expected;
  const std::size_t mark = result.find('?');
  if (mark == std::string_view::npos) return expected;
  std::string_view query = result.substr(mark + 1);
  query = query.substr(0, query.find('?'));
  if (query.empty()) return expected;
  expected.hasQuery = true;
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    const std::size_t equals = pair.find('=');
    const std::string_view key = pair.substr(0, equals);
    std::string* field = key == "code" ? &expected.code
                         : key == "hnTag" ? &expected.hnTag
                         : key == "state" ? &expected.state
                                          : nullptr;
    if (!field) continue;
    expected.lines.push_back("key: " + std::string(key));
    if (equals == std::string_view::npos || equals + 1 == pair.size()) continue;
    const std::string_view rest = pair.substr(equals + 1);
    *field = std::string(rest.substr(0, rest.find('=')));
    expected.lines.push_back("value: " + *field);
  }
  return expected;
}

std::vector<std::string> lines;  // the observer is called under the output's own lock

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool observing = [] {
    vyrn::platform::setDebugObserver([](const vyrn::platform::DebugLine& line) {
      lines.push_back(line.narrow);
    });
    return true;
  }();
  (void)observing;
  lines.clear();

  const std::string result(reinterpret_cast<const char*>(data), size);
  std::string code = kUntouched, hnTag = kUntouched, state = kUntouched;
  const bool read = vyrn::readLoginResult(result, {code, hnTag, state});

  const Expected expected = expectedFor(result);
  FUZZ_CHECK(read == expected.hasQuery);
  FUZZ_CHECK(code == expected.code);
  FUZZ_CHECK(hnTag == expected.hnTag);
  FUZZ_CHECK(state == expected.state);
  if (read) {
    FUZZ_CHECK(lines == expected.lines);
  } else {
    FUZZ_CHECK(lines.size() == 1 && lines[0] == "onLoginSucc, login result without query: " + result);
  }
  return 0;
}
