#include "toolkit/image_loader.h"

#include <windows.h>
#include <wincodec.h>

#include <cstring>
#include <cwctype>
#include <mutex>
#include <utility>

#include "platform/com_apartment.h"
#include "platform/com_ptr.h"
#include "platform/debug_output.h"
#include "toolkit/disk_file.h"
#include "toolkit/skin_package.h"

namespace vyrn::toolkit {
namespace {

using platform::ComPtr;

constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Signature, then the IHDR chunk: length 13, "IHDR", width, height (big-endian), ...
constexpr size_t kIhdrLengthAt = 8;
constexpr size_t kIhdrTypeAt = 12;
constexpr size_t kWidthAt = 16;
constexpr size_t kHeightAt = 20;
constexpr size_t kSmallestPng = 8 + 4 + 4 + 13 + 4;

unsigned bigEndian32(const unsigned char* bytes) {
  return (unsigned{bytes[0]} << 24) | (unsigned{bytes[1]} << 16) | (unsigned{bytes[2]} << 8) | unsigned{bytes[3]};
}

bool sideFits(UINT width, UINT height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide;
}

// The size a PNG declares, read before any decoder sees the bytes: some
// decoders (Wine's among them) allocate the whole frame while they open it.
bool declaredSizeFits(const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  if (size < kSmallestPng || std::memcmp(bytes, kPngSignature, sizeof kPngSignature) != 0 ||
      bigEndian32(bytes + kIhdrLengthAt) != 13 || std::memcmp(bytes + kIhdrTypeAt, "IHDR", 4) != 0) {
    platform::debugOutput("image refused: not a PNG (" + std::to_string(size) + " bytes)");
    return false;
  }
  const unsigned width = bigEndian32(bytes + kWidthAt);
  const unsigned height = bigEndian32(bytes + kHeightAt);
  if (sideFits(width, height)) return true;
  platform::debugOutput("image refused: PNG declares " + std::to_string(width) + "x" + std::to_string(height) +
                        ", more than " + std::to_string(kMaxImageSide) + " a side");
  return false;
}

}  // namespace

std::optional<Bitmap> decodeImage(const void* data, size_t size) {
  if (!data || !declaredSizeFits(data, size)) return std::nullopt;
  // WIC needs COM on the decoding thread. Taken for this call only: a
  // lasting one would keep the apartment of a thread whose windows are gone
  // (the login window's browser) alive until the thread ends.
  const platform::ComApartment com;
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                factory.putVoid())))
    return std::nullopt;
  ComPtr<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.put())) ||
      FAILED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)), static_cast<DWORD>(size))))
    return std::nullopt;
  // The PNG decoder itself, never one WIC picks from the content: no other
  // codec of the system ever sees these bytes.
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  UINT width = 0;
  UINT height = 0;
  if (FAILED(::CoCreateInstance(CLSID_WICPngDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IWICBitmapDecoder,
                                decoder.putVoid())) ||
      FAILED(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand)) ||
      FAILED(decoder->GetFrame(0, frame.put())) || FAILED(frame->GetSize(&width, &height))) {
    platform::debugOutput("image refused: the PNG cannot be decoded");
    return std::nullopt;
  }
  if (!sideFits(width, height)) {
    platform::debugOutput("image refused: PNG frame of " + std::to_string(width) + "x" + std::to_string(height));
    return std::nullopt;
  }
  ComPtr<IWICFormatConverter> converter;
  Bitmap bitmap;
  bitmap.width = static_cast<int>(width);
  bitmap.height = static_cast<int>(height);
  bitmap.pixels.resize(static_cast<size_t>(width) * height);
  if (FAILED(factory->CreateFormatConverter(converter.put())) ||
      FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)) ||
      FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(bitmap.pixels.size() * 4),
                                   reinterpret_cast<BYTE*>(bitmap.pixels.data())))) {
    platform::debugOutput("image refused: the PNG's pixels cannot be read");
    return std::nullopt;
  }
  return bitmap;
}

namespace {

std::wstring lowerCase(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

std::shared_ptr<const Bitmap> decodeBytes(const std::optional<std::string>& bytes) {
  if (!bytes) return nullptr;
  auto bitmap = decodeImage(bytes->data(), bytes->size());
  return bitmap ? std::make_shared<const Bitmap>(std::move(*bitmap)) : nullptr;
}

// Pictures of skin packages kept for the process, by package and name.
class KeptSkinImages {
 public:
  using Key = std::pair<const SkinPackage*, std::wstring>;
  std::shared_ptr<const Bitmap> find(const Key& key) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto found = images_.find(key);
    return found == images_.end() ? nullptr : found->second;
  }
  void keep(Key key, std::shared_ptr<const Bitmap> bitmap) {
    const std::lock_guard<std::mutex> lock(mutex_);
    images_.emplace(std::move(key), std::move(bitmap));
  }

 private:
  std::mutex mutex_;
  std::map<Key, std::shared_ptr<const Bitmap>> images_;
};

KeptSkinImages& keptSkinImages() {
  static KeptSkinImages* const kept = new KeptSkinImages;  // workers may use it to the process's end
  return *kept;
}

// The kept picture of the package named file, if there is one.
std::shared_ptr<const Bitmap> keptPicture(const std::shared_ptr<const SkinPackage>& package, const std::wstring& file) {
  if (!package || !package->contains(file)) return nullptr;
  return keptSkinImages().find({package.get(), lowerCase(file)});
}

// The picture named file: from the package when it has it (kept ones taken
// as they are), else from the disk.
std::shared_ptr<const Bitmap> loadPicture(const std::shared_ptr<const SkinPackage>& package, const std::wstring& file,
                                          bool keep) {
  if (keep) {
    if (std::shared_ptr<const Bitmap> kept = keptPicture(package, file)) return kept;
  }
  std::shared_ptr<const Bitmap> picture;
  if (package && package->contains(file)) {
    picture = decodeBytes(package->read(file));
    if (keep && picture) keptSkinImages().keep({package.get(), lowerCase(file)}, picture);
  } else {
    picture = decodeBytes(readDiskFile(file));
  }
  if (!picture) platform::debugOutputWide(L"image not found or not readable: " + file);
  return picture;
}

}  // namespace

ImageCache::~ImageCache() = default;  // waits for decodes still under way

void ImageCache::prefetch(const std::wstring& file) {
  const std::wstring key = lowerCase(file);
  if (file.empty() || images_.count(key) || pending_.count(key)) return;
  std::shared_ptr<const SkinPackage> package = currentSkinPackage();
  if (keepSkin_) {
    if (Picture kept = keptPicture(package, file)) {
      images_.emplace(key, std::move(kept));
      return;
    }
  }
  pending_.emplace(key, std::async(std::launch::async, loadPicture, std::move(package), file, keepSkin_));
}

const Bitmap* ImageCache::image(const std::wstring& file) {
  if (file.empty()) return nullptr;
  const std::wstring key = lowerCase(file);
  if (const auto given = given_.find(key); given != given_.end()) return given->second.get();
  const auto known = images_.find(key);
  if (known != images_.end()) return known->second.get();
  const Stopwatch decoding;
  Picture picture;
  if (auto prefetched = pending_.find(key); prefetched != pending_.end()) {
    picture = prefetched->second.get();
    pending_.erase(prefetched);
  } else {
    picture = loadPicture(currentSkinPackage(), file, keepSkin_);
  }
  decodeMs_ += decoding.elapsedMs();
  return (images_[key] = std::move(picture)).get();
}

void ImageCache::put(const std::wstring& file, std::shared_ptr<const Bitmap> picture) {
  const std::wstring key = lowerCase(file);
  pending_.erase(key);
  images_.erase(key);
  given_[key] = std::move(picture);
}

void ImageCache::clear() {
  images_.clear();
  pending_.clear();
}

}  // namespace vyrn::toolkit
