// The game package query's reply body, from the JSON parse to the callback it
// reaches: exactly one callback per reply, and a success callback that throws
// is followed by one failure call with its text.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "fuzz_check.h"
#include "sdk/api/package_reply.h"

namespace {

struct Calls {
  int successes = 0;
  int failures = 0;
  std::string failure;
};

void deliver(const std::string& reply, bool successThrows, Calls& calls) {
  ObrelSdk::deliverPackageReply(
      reply,
      [&](std::string versionName, bool, std::string packageLink, std::string updatePackageLink) {
        ++calls.successes;
        // Texts are cut at their first NUL.
        for (const std::string* text : {&versionName, &packageLink, &updatePackageLink})
          FUZZ_CHECK(text->find('\0') == std::string::npos);
        if (successThrows) throw std::runtime_error("success callback failed");
      },
      [&](std::string message) {
        ++calls.failures;
        calls.failure = std::move(message);
      });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string reply(reinterpret_cast<const char*>(data), size);

  Calls calls;
  deliver(reply, false, calls);
  FUZZ_CHECK(calls.successes + calls.failures == 1);

  Calls throwing;
  deliver(reply, true, throwing);
  FUZZ_CHECK(throwing.successes == calls.successes);
  if (throwing.successes == 1) {
    FUZZ_CHECK(throwing.failures == 1);
    FUZZ_CHECK(throwing.failure == "success callback failed");
  } else {
    FUZZ_CHECK(throwing.failures == 1 && throwing.failure == calls.failure);
  }

  // Without callbacks a reply is read and dropped.
  ObrelSdk::deliverPackageReply(reply, nullptr, nullptr);
  return 0;
}
