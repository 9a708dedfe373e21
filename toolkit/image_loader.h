#pragma once
// Images for a window's canvas, decoded with WIC's PNG decoder (alpha kept)
// and kept for the window's life. A name is looked up in the current skin
// package first, then read from the disk as a path.

#include <future>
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
  ImageCache() = default;
  ~ImageCache() override;
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  const Bitmap* image(const std::wstring& file) override;
  // Starts reading and decoding the image on a worker thread; the image()
  // that asks for it takes the result, waiting for it if need be. A skin
  // picture already kept is taken at once: under Wine a new thread costs
  // more than the whole window's making saves.
  void prefetch(const std::wstring& file);
  // The picture to show for file, decoded elsewhere (null: none can be). It
  // stays until forgetGiven, whatever clear does: the file of that name may
  // hold something else by then (a write that failed, a later payment's).
  void put(const std::wstring& file, std::shared_ptr<const Bitmap> picture);
  // With keep, pictures of the skin package are kept decoded for the
  // process, and every cache that keeps them takes them from there: a
  // window that comes again (a pay window at each payment) decodes its skin
  // once. Files from the disk are never kept: they may change.
  void keepSkinImages(bool keep) { keepSkin_ = keep; }
  // Forgets what was read (a file on disk may have changed), not what put gave.
  void clear();
  void forgetGiven() { given_.clear(); }
  // Time spent reading and decoding images, or waiting for them, so far.
  double decodeMs() const { return decodeMs_; }

 private:
  using Picture = std::shared_ptr<const Bitmap>;
  std::map<std::wstring, Picture> images_;  // null: not found, not asked again
  std::map<std::wstring, Picture> given_;   // by put
  std::map<std::wstring, std::future<Picture>> pending_;
  bool keepSkin_ = false;
  double decodeMs_ = 0;
};

}  // namespace vyrn::toolkit
