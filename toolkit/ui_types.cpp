/*
 * Parses the text values of layout attributes (integers, rectangles, sizes, extents, colours,
 * flags and image file names) and does rectangle arithmetic. Every number goes through parseInt,
 * which trims blanks, and coordinates are also held to plus or minus kMaxLayoutCoordinate. The
 * rect and size readers fill a local array and write their result only when every part has parsed.
 */
#include "toolkit/ui_types.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cwctype>

#include "platform/code_page.h"

namespace vyrn::toolkit {
namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Both ends count: 1048576 and -1048576 pass, while 1048577 fails.
bool withinLayout(int value) { return value >= -kMaxLayoutCoordinate && value <= kMaxLayoutCoordinate; }

// Reads count coordinates separated by commas; nothing may follow.
bool parseCoordinates(std::string_view text, int* values, int count) {
  for (int i = 0; i < count; ++i) {
    const size_t comma = text.find(',');
    const bool last = i == count - 1;
    // Each field but the last must end at a comma, and the last must not. With count 4, "1,2,3"
    // fails at the third field and "1,2,3,4,5" at the fourth; an empty field fails in parseInt.
    if (last != (comma == std::string_view::npos)) return false;
    if (!parseInt(last ? text : text.substr(0, comma), values[i]) || !withinLayout(values[i])) return false;
    if (!last) text.remove_prefix(comma + 1);
  }
  return true;
}

}  // namespace

UiRect UiRect::intersect(const UiRect& other) const {
  UiRect result{std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
                std::min(bottom, other.bottom)};
  // Rectangles that do not overlap give the all-zero rect: {0,0,10,10} and {20,0,30,10} would give
  // left 20 and right 10.
  if (result.empty()) return {};
  return result;
}

UiRect UiRect::unite(const UiRect& other) const {
  if (empty()) return other;
  if (other.empty()) return *this;
  return {std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
          std::max(bottom, other.bottom)};
}

bool parseInt(std::string_view text, int& value) {
  text = trim(text);
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  // A '+' sign, an out-of-range number or trailing text fails. "12px" returns false but has
  // already written 12 into value.
  return result.ec == std::errc() && result.ptr == end;
}

bool parseRect(std::string_view text, UiRect& rect) {
  int values[4];
  if (!parseCoordinates(text, values, 4)) return false;
  rect = {values[0], values[1], values[2], values[3]};
  return true;
}

bool parseSize(std::string_view text, UiSize& size) {
  int values[2];
  if (!parseCoordinates(text, values, 2)) return false;
  size = {values[0], values[1]};
  return true;
}

bool parseExtent(std::string_view text, int& extent) {
  int value = 0;
  if (!parseInt(text, value) || value < 0 || !withinLayout(value)) return false;
  extent = value;
  return true;
}

bool parseColour(std::string_view text, UiColour& colour) {
  text = trim(text);
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  else if (!text.empty() && text[0] == '#')
    text.remove_prefix(1);
  else
    return false;
  // Digits are counted after the prefix: "#FF0000" has six and becomes 0xFFFF0000, while five or
  // seven digits fail.
  if (text.size() != 8 && text.size() != 6) return false;
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value, 16);
  if (result.ec != std::errc() || result.ptr != end) return false;
  colour = text.size() == 6 ? 0xFF000000u | value : value;
  return true;
}

bool parseBool(std::string_view text) {
  text = trim(text);
  // Only a four-letter "true" counts, so "1" and "yes" are false.
  return text.size() == 4 && std::equal(text.begin(), text.end(), "true", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

std::string imageFileOf(std::string_view description) {
  description = trim(description);
  // "file='bg.png' corner='2,2,2,2'" gives bg.png; "file=bg.png dest='0,0,9,9'" stops at the
  // blank; a bare "bg.png" is returned whole; a quote left open runs to the end of the text.
  const size_t key = description.find("file=");
  if (key == std::string_view::npos) return std::string(description);
  std::string_view rest = description.substr(key + 5);
  if (rest.empty()) return {};
  const char quote = rest.front();
  if (quote != '\'' && quote != '"') {
    const size_t end = rest.find(' ');
    return std::string(rest.substr(0, end));
  }
  const size_t end = rest.find(quote, 1);
  if (end == std::string_view::npos) return std::string(rest.substr(1));
  return std::string(rest.substr(1, end - 1));
}

bool equalsNoCase(std::wstring_view a, std::wstring_view b) {
  // Sizes must match first; each character is lowered with towlower, which follows the current C
  // locale.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(x) == std::towlower(y);
         });
}

std::wstring fromUtf8(std::string_view text) { return platform::toWide(platform::CodePage::Utf8, text); }

}  // namespace vyrn::toolkit
