#pragma once
// What the player sees: the screen's pixels in a rectangle, read back from
// the display (layered windows included), and kept as a PNG to look at.

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace vyrn::test {

struct ScreenShot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB, row by row
  std::uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

// The screen in rect (screen coordinates); empty when it cannot be read.
ScreenShot captureScreen(const RECT& rect);
void savePng(const ScreenShot& shot, const std::filesystem::path& path);

// True when two colours differ by at most tolerance in each channel.
bool closeColour(std::uint32_t a, std::uint32_t b, int tolerance = 24);

}  // namespace vyrn::test
