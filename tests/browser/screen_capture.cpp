/*
 * Reads screen pixels into a ScreenShot, saves one as a PNG through pngOfPixels, and compares
 * colours channel by channel.
 */
#include "browser/screen_capture.h"

#include <cstdlib>

#include "browser/browser_test_support.h"
#include "browser/png_writer.h"
#include "support/file_util.h"

namespace vyrn::test {

ScreenShot captureScreen(const RECT& rect) {
  ScreenShot shot;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  // A zero or negative size gives the empty shot, and so does a failed copy below.
  if (width <= 0 || height <= 0) return shot;
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = createTopDownDib(screen, width, height, &bits);
  const HGDIOBJ old = ::SelectObject(memory, bitmap);
  // CAPTUREBLT takes layered windows into the copy. GdiFlush has GDI finish writing the section
  // before its pixels are read.
  const bool copied = bits && ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY | CAPTUREBLT);
  ::GdiFlush();
  if (copied) {
    shot.width = width;
    shot.height = height;
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    shot.rgb.assign(pixels, pixels + static_cast<size_t>(width) * height);
    // The top byte is cleared so that pixels compare as 0xRRGGBB.
    for (std::uint32_t& pixel : shot.rgb) pixel &= 0xFFFFFFu;
  }
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
  return shot;
}

void savePng(const ScreenShot& shot, const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  writeBytes(path, pngOfPixels(shot.width, shot.height, shot.rgb));
}

bool closeColour(std::uint32_t a, std::uint32_t b, int tolerance) {
  // Shifts 0, 8 and 16 cover blue, green and red; the top byte is never compared.
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
      return false;
  return true;
}

}  // namespace vyrn::test
