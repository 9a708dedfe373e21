/*
 * Draws pictures and coverage masks into a pixel buffer it does not own, always inside clip_,
 * which setClip keeps within the buffer. Pictures come from the image source by file name, are
 * scaled nearest-neighbour to their destination and blended source-over. The first picture after
 * clear() that is at its own size is copied instead of blended. drawBackground remembers the last
 * background so the same picture over the same rectangle is not blended twice.
 */
#include "toolkit/bitmap_canvas.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <utility>

namespace vyrn::toolkit {
namespace {

// Source over destination, both premultiplied.
inline std::uint32_t over(std::uint32_t source, std::uint32_t destination) {
  // Opaque and fully transparent sources return early; otherwise each destination channel is
  // scaled by 255 - alpha and the premultiplied source is added.
  const std::uint32_t alpha = source >> 24;
  if (alpha == 255) return source;
  if (alpha == 0) return destination;
  const std::uint32_t keep = 255 - alpha;
  // Red and blue sit in separate 16-bit lanes and are scaled together with a rounding bias of 128,
  // then divided by 256. A white destination under a source of alpha 128 keeps (255 * 127 + 128)
  // >> 8 = 127 per channel.
  const std::uint32_t rb = (((destination & 0x00FF00FFu) * keep + 0x00800080u) >> 8) & 0x00FF00FFu;
  // Alpha and green are shifted down into the same lanes and scaled the same way; masking the high
  // byte of each lane leaves the result already shifted back into place.
  const std::uint32_t ag = ((((destination >> 8) & 0x00FF00FFu) * keep + 0x00800080u)) & 0xFF00FF00u;
  return source + (rb | ag);
}

// Same length and the same characters ignoring case, compared one wide character at a time.
bool sameFile(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(x) == std::towlower(y);
         });
}

}  // namespace

void BitmapCanvas::setClip(const UiRect& clip) {
  // Cut to the buffer so every row and column the drawing loops touch lies inside the pixels.
  clip_ = clip.intersect({0, 0, target_.width, target_.height});
}

void BitmapCanvas::clear() {
  // Only the clip is zeroed; pixels outside it keep what they had.
  for (int y = clip_.top; y < clip_.bottom; ++y)
    std::fill_n(target_.pixels + static_cast<size_t>(y) * target_.width + clip_.left, clip_.width(), 0u);
  untouched_ = true;
}

UiSize BitmapCanvas::imageSize(const std::wstring& file) {
  const Bitmap* bitmap = images_.image(file);
  // An empty size when the source has no such image.
  return bitmap ? UiSize{bitmap->width, bitmap->height} : UiSize{};
}

void BitmapCanvas::drawBackground(const std::wstring& file, const UiRect& dest) {
  drawImage(file, dest);
  // Recorded after drawing, so later full-share drawImage calls for the same file and rectangle
  // are skipped.
  background_ = file;
  backgroundRect_ = dest;
}

void BitmapCanvas::drawImage(const std::wstring& file, const UiRect& dest, double share) {
  if (dest.empty() || share <= 0) return;
  if (share >= 1.0 && dest == backgroundRect_ && sameFile(file, background_)) return;
  const Bitmap* bitmap = images_.image(file);
  if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0) return;
  share = std::min(share, 1.0);
  // share is the part of the width shown, cut from the left of the picture stretched over all of
  // dest. With dest 200 wide and share 0.25, columns left to left + 50 are drawn, which show the
  // picture's left quarter.
  const UiRect shown{dest.left, dest.top, dest.left + static_cast<int>(std::lround(dest.width() * share)),
                     dest.bottom};
  const UiRect area = shown.intersect(clip_);
  if (area.empty()) return;
  const bool sameSize = bitmap->width == dest.width() && bitmap->height == dest.height();
  // Premultiplied pixels over transparent ones are those pixels: the
  // window's background, its first picture, costs a copy.
  const bool copy = std::exchange(untouched_, false) && sameSize;
  for (int y = area.top; y < area.bottom; ++y) {
    if (copy) {
      const std::uint32_t* row = bitmap->pixels.data() + static_cast<size_t>(y - dest.top) * bitmap->width;
      std::copy_n(row + (area.left - dest.left), area.width(),
                  target_.pixels + static_cast<size_t>(y) * target_.width + area.left);
      continue;
    }
    // Nearest neighbour: with a picture 100 rows high over a dest 200 high, dest row 150 reads
    // picture row 150 * 100 / 200 = 75.
    const int sy = sameSize ? y - dest.top : (y - dest.top) * bitmap->height / dest.height();
    const std::uint32_t* row = bitmap->pixels.data() + static_cast<size_t>(sy) * bitmap->width;
    std::uint32_t* out = target_.pixels + static_cast<size_t>(y) * target_.width;
    for (int x = area.left; x < area.right; ++x) {
      const int sx = sameSize ? x - dest.left : (x - dest.left) * bitmap->width / dest.width();
      out[x] = over(row[sx], out[x]);
    }
  }
}

void BitmapCanvas::blendCoverage(const UiRect& rect, const std::uint8_t* coverage, int stride, UiColour colour) {
  untouched_ = false;
  const UiRect area = rect.intersect(clip_);
  // colour has straight alpha; each channel is multiplied below by the pixel's effective alpha to
  // make it premultiplied for over.
  const std::uint32_t alpha = colour >> 24;
  for (int y = area.top; y < area.bottom; ++y) {
    // Coverage rows are stride bytes apart and start at rect's top-left corner, not at the clip's.
    const std::uint8_t* cover = coverage + static_cast<size_t>(y - rect.top) * stride;
    std::uint32_t* out = target_.pixels + static_cast<size_t>(y) * target_.width;
    for (int x = area.left; x < area.right; ++x) {
      // Coverage and colour alpha combine: coverage 128 under alpha 255 gives 128, and red 255
      // then becomes 128. A zero leaves the pixel alone.
      const std::uint32_t a = cover[x - rect.left] * alpha / 255;
      if (a == 0) continue;
      const std::uint32_t r = ((colour >> 16) & 0xFF) * a / 255;
      const std::uint32_t g = ((colour >> 8) & 0xFF) * a / 255;
      const std::uint32_t b = (colour & 0xFF) * a / 255;
      out[x] = over((a << 24) | (r << 16) | (g << 8) | b, out[x]);
    }
  }
}

}  // namespace vyrn::toolkit
