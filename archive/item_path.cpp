#include "archive/item_path.h"

#include <cstdint>

namespace vyrn::archive {
namespace {

wchar_t upper(wchar_t ch) { return ch >= L'a' && ch <= L'z' ? static_cast<wchar_t>(ch - L'a' + L'A') : ch; }

// Windows opens a device, not a file, for a name such as "NUL", "com1.txt" or
// "Aux .log" in any folder: whatever is written there leaves the folder.
bool isDeviceName(const std::wstring& segment) {
  std::wstring base = segment.substr(0, segment.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  for (auto& ch : base) ch = upper(ch);
  for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
    if (base == device) return true;
  if (base.size() != 4 || (base.compare(0, 3, L"COM") != 0 && base.compare(0, 3, L"LPT") != 0)) return false;
  const wchar_t digit = base[3];
  return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
}

}  // namespace

std::optional<std::wstring> safeItemPath(const std::wstring& itemName) {
  if (itemName.empty()) return std::nullopt;
  if (itemName[0] == L'\\' || itemName[0] == L'/') return std::nullopt;
  if (itemName.find(L':') != std::wstring::npos) return std::nullopt;
  // Paths end at a NUL where Windows reads them: what follows would be lost.
  if (itemName.find(L'\0') != std::wstring::npos) return std::nullopt;

  std::wstring result;
  std::size_t start = 0;
  while (start <= itemName.size()) {
    std::size_t end = itemName.find_first_of(L"\\/", start);
    if (end == std::wstring::npos) end = itemName.size();
    const std::wstring segment = itemName.substr(start, end - start);
    start = end + 1;
    if (segment.empty() || segment == L".") continue;
    // Windows drops trailing dots and spaces, so "..", ". ." and "... " all
    // mean the parent folder (or this one) there.
    if (segment.find_first_not_of(L". ") == std::wstring::npos) return std::nullopt;
    if (isDeviceName(segment)) return std::nullopt;
    if (!result.empty()) result += L'\\';
    result += segment;
  }
  if (result.empty()) return std::nullopt;
  return result;
}

std::wstring joinSurrogates(std::wstring text) {
  if constexpr (sizeof(wchar_t) == 4) {
    std::wstring joined;
    joined.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto high = static_cast<std::uint32_t>(text[i]);
      if (high >= 0xD800 && high <= 0xDBFF && i + 1 < text.size()) {
        const auto low = static_cast<std::uint32_t>(text[i + 1]);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          joined += static_cast<wchar_t>(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00));
          ++i;
          continue;
        }
      }
      joined += text[i];
    }
    return joined;
  }
  return text;
}

}  // namespace vyrn::archive
