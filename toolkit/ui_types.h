#pragma once
// Geometry, colours and attribute values of the toolkit's layouts. Plain data
// that every platform shares; the readers return false on malformed text so a
// layout's author gets a debug line instead of a silent zero.

#include <cstdint>
#include <string>
#include <string_view>

namespace vyrn::toolkit {

struct UiRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool empty() const { return right <= left || bottom <= top; }
  bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  UiRect offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  UiRect intersect(const UiRect& other) const;
  UiRect unite(const UiRect& other) const;  // an empty side is ignored
  bool operator==(const UiRect& other) const {
    return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
  }
};

struct UiSize {
  int cx = 0;
  int cy = 0;
  bool operator==(const UiSize& other) const { return cx == other.cx && cy == other.cy; }
};

// 0xAARRGGBB, as the layouts write it.
using UiColour = std::uint32_t;

// Layout positions and sizes lie within this many pixels either way: far
// beyond any screen, and small enough that nested offsets never overflow.
constexpr int kMaxLayoutCoordinate = 1 << 20;

// "l,t,r,b" with optional blanks after the commas; each within the limit.
bool parseRect(std::string_view text, UiRect& rect);
// "980,520" or "980, 648"; each within the limit.
bool parseSize(std::string_view text, UiSize& size);
// A width or height: 0 up to the limit.
bool parseExtent(std::string_view text, int& extent);
// "0xAARRGGBB" or "#AARRGGBB"; six digits mean an opaque colour.
bool parseColour(std::string_view text, UiColour& colour);
// "true" (any letter case) is true, everything else false.
bool parseBool(std::string_view text);
bool parseInt(std::string_view text, int& value);

// Names of controls, classes and tags compare without regard to case.
bool equalsNoCase(std::wstring_view a, std::wstring_view b);

// The file an image description names: file='NAME' (or "NAME"), or the
// whole text when it is a bare name. Empty when nothing is named.
std::string imageFileOf(std::string_view description);

// Layout files are UTF-8; controls hold wide text.
std::wstring fromUtf8(std::string_view text);

}  // namespace vyrn::toolkit
