// utf8ToLocalText, the game link's conversion of text frames to code page 936.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "platform/code_page.h"
#include "sdk/link/web_socket_server.h"

namespace {

using vyrn::platform::CodePage;

bool isAscii(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string utf8(reinterpret_cast<const char*>(data), size);
  const std::string local = ObrelSdk::utf8ToLocalText(utf8);

  if (isAscii(utf8)) FUZZ_CHECK(local == utf8);
  // A NUL is a character like any other: nothing is cut at it or added.
  FUZZ_CHECK(std::count(local.begin(), local.end(), '\0') == std::count(utf8.begin(), utf8.end(), '\0'));

  // What came out is code page 936 text that stands for itself: back to UTF-8
  // and through again, it comes out the same.
  const std::string again = vyrn::platform::fromWide(CodePage::Utf8, vyrn::platform::toWide(CodePage::Gbk, local));
  FUZZ_CHECK(ObrelSdk::utf8ToLocalText(again) == local);
  return 0;
}
