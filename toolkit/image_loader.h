#pragma once
// Images for a window's canvas, decoded with WIC's PNG decoder (alpha kept)
// and kept for the window's life. A name is looked up in the current skin
// package first, then read from the disk as a path.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/bitmap_canvas.h"
#include "toolkit/build_times.h"

namespace vyrn::toolkit {

// The largest width and height decoded. Far above any skin image or QR code,
// and small enough that a frame (16 MiB) never strains a 32-bit process:
// a PNG of a few bytes can declare a frame of gigabytes.
inline constexpr unsigned kMaxImageSide = 2048;

// Decodes a PNG to premultiplied pixels. Anything else (another format, a
// declared size over kMaxImageSide, a damaged file) gives none, with a
// debug line, before a frame is allocated.
std::optional<Bitmap> decodeImage(const void* data, size_t size);

class ImageCache : public IImageSource {
 public:
  const Bitmap* image(const std::wstring& file) override;
  // Forgets everything (a file on disk may have changed).
  void clear() { images_.clear(); }
  // Time spent reading and decoding images so far.
  double decodeMs() const { return decodeMs_; }

 private:
  std::map<std::wstring, std::unique_ptr<Bitmap>> images_;  // null: not found, not asked again
  double decodeMs_ = 0;
};

}  // namespace vyrn::toolkit
