#pragma once
// A canvas over 32-bit premultiplied BGRA pixels (the format layered windows
// take). Images are blended in, cut to a clip rectangle so a repaint touches
// only what changed. Text is the platform's: see gdi_canvas.

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/control.h"

namespace vyrn::toolkit {

// Pixels as 0xAARRGGBB words, colour already multiplied by alpha.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

struct PixelView {
  std::uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
};

class IImageSource {
 public:
  virtual ~IImageSource() = default;
  // Null when the image is neither in the package nor on the disk.
  virtual const Bitmap* image(const std::wstring& file) = 0;
};

class BitmapCanvas : public ICanvas {
 public:
  BitmapCanvas(PixelView target, IImageSource& images) : target_(target), images_(images) {}

  void setClip(const UiRect& clip);
  const UiRect& clip() const { return clip_; }
  // Makes the clip fully transparent.
  void clear();

  // The window's background. The same picture drawn again over the same
  // rectangle (a container naming it as its own background) is skipped:
  // a second pass would thicken its translucent edges.
  void drawBackground(const std::wstring& file, const UiRect& dest);
  void drawImage(const std::wstring& file, const UiRect& dest, double share = 1.0) override;
  UiSize imageSize(const std::wstring& file) override;
  void drawText(const std::wstring& text, const UiRect& rect, UiColour colour) override {}

 protected:
  // Blends colour into the clip of rect with a coverage (0..255) per pixel.
  void blendCoverage(const UiRect& rect, const std::uint8_t* coverage, int stride, UiColour colour);
  PixelView target() const { return target_; }

 private:
  PixelView target_;
  IImageSource& images_;
  UiRect clip_;
  // Nothing drawn since clear(): a picture drawn now is copied, not blended.
  bool untouched_ = false;
  std::wstring background_;
  UiRect backgroundRect_;
};

}  // namespace vyrn::toolkit
