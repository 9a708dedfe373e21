#include "toolkit/image_loader.h"

#include <windows.h>
#include <wincodec.h>

#include <cstring>
#include <cwctype>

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

const Bitmap* ImageCache::image(const std::wstring& file) {
  if (file.empty()) return nullptr;
  std::wstring key = file;
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(c));
  const auto known = images_.find(key);
  if (known != images_.end()) return known->second.get();
  const Stopwatch decoding;

  std::optional<std::string> bytes;
  if (auto package = currentSkinPackage()) bytes = package->read(file);
  if (!bytes) bytes = readDiskFile(file);
  std::unique_ptr<Bitmap> decoded;
  if (bytes) {
    if (auto bitmap = decodeImage(bytes->data(), bytes->size())) decoded = std::make_unique<Bitmap>(std::move(*bitmap));
  }
  if (!decoded) platform::debugOutputWide(L"image not found or not readable: " + file);
  decodeMs_ += decoding.elapsedMs();
  return (images_[key] = std::move(decoded)).get();
}

}  // namespace vyrn::toolkit
