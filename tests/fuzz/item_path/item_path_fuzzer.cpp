// Archive item names, as 7-Zip hands them over (UTF-16 units), checked for a
// path below the output folder: whatever is accepted stays below it.

#include <cstddef>
#include <cstdint>
#include <cwctype>
#include <string>

#include "archive/item_path.h"
#include "fuzz_check.h"

namespace {

bool onlyDotsAndBlanks(const std::wstring& segment) { return segment.find_first_not_of(L". ") == std::wstring::npos; }

// The plain device names in any case, with or without an extension.
bool isDevice(const std::wstring& segment) {
  std::wstring base = segment.substr(0, segment.find(L'.'));
  for (auto& ch : base) ch = std::towupper(ch);
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"COM1", L"COM9", L"LPT1"})
    if (base == device) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::wstring units;
  for (std::size_t i = 0; i + 1 < size; i += 2) units += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
  const std::wstring name = vyrn::archive::joinSurrogates(units);

  const auto relative = vyrn::archive::safeItemPath(name);
  if (!relative) return 0;
  FUZZ_CHECK(!relative->empty());
  FUZZ_CHECK(relative->find_first_of(L":/") == std::wstring::npos);
  // The file functions read a path up to its first NUL: "..\0x" would be "..".
  FUZZ_CHECK(relative->find(L'\0') == std::wstring::npos);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = relative->find(L'\\', start);
    const std::wstring segment = relative->substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    FUZZ_CHECK(!segment.empty() && !onlyDotsAndBlanks(segment));
    FUZZ_CHECK(!isDevice(segment));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  // A checked path is its own check's result.
  FUZZ_CHECK(vyrn::archive::safeItemPath(*relative) == relative);
  return 0;
}
