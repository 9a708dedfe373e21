#pragma once
// Images for a window's canvas, decoded with WIC (PNG keeps its alpha) and
// kept for the window's life. A name is looked up in the current skin
// package first, then read from the disk as a path.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "toolkit/bitmap_canvas.h"

namespace vyrn::toolkit {

// Decodes an encoded image (PNG, BMP, JPEG...) to premultiplied pixels.
std::optional<Bitmap> decodeImage(const void* data, size_t size);

class ImageCache : public IImageSource {
 public:
  const Bitmap* image(const std::wstring& file) override;
  // Forgets everything (a file on disk may have changed).
  void clear() { images_.clear(); }

 private:
  std::map<std::wstring, std::unique_ptr<Bitmap>> images_;  // null: not found, not asked again
};

}  // namespace vyrn::toolkit
