// data.cof as the device identity store reads it: any bytes give entries that
// the store writes back and reads again unchanged.

#include <cstddef>
#include <cstdint>
#include <string>

#include "device/key_value_file.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vyrn::KeyValueFile file;
  file.parse(std::string(reinterpret_cast<const char*>(data), size));
  for (const auto& [key, value] : file.entries()) {
    FUZZ_CHECK(key.find_first_of("=\n") == std::string::npos);
    FUZZ_CHECK(key.empty() || key.front() != '#');
    FUZZ_CHECK(value.find('\n') == std::string::npos);
  }

  vyrn::KeyValueFile reread;
  reread.parse(file.text());
  FUZZ_CHECK(reread.entries() == file.entries());
  return 0;
}
