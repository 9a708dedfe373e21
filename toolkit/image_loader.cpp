#include "toolkit/image_loader.h"

#include <windows.h>
#include <wincodec.h>

#include <cwctype>

#include "platform/com_apartment.h"
#include "platform/com_ptr.h"
#include "platform/debug_output.h"
#include "toolkit/disk_file.h"
#include "toolkit/skin_package.h"

namespace vyrn::toolkit {
namespace {

using platform::ComPtr;

}  // namespace

std::optional<Bitmap> decodeImage(const void* data, size_t size) {
  // WIC needs COM on the decoding thread. Taken for this call only: a
  // lasting one would keep the apartment of a thread whose windows are gone
  // (the login window's browser) alive until the thread ends.
  const platform::ComApartment com;
  ComPtr<IWICImagingFactory> factory;
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory, factory.putVoid())))
    return std::nullopt;
  ComPtr<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.put())) ||
      FAILED(stream->InitializeFromMemory(static_cast<BYTE*>(const_cast<void*>(data)), static_cast<DWORD>(size))))
    return std::nullopt;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.put())) ||
      FAILED(decoder->GetFrame(0, frame.put())) || FAILED(factory->CreateFormatConverter(converter.put())) ||
      FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return std::nullopt;
  UINT width = 0;
  UINT height = 0;
  if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0 || width > 16384 || height > 16384)
    return std::nullopt;
  Bitmap bitmap;
  bitmap.width = static_cast<int>(width);
  bitmap.height = static_cast<int>(height);
  bitmap.pixels.resize(static_cast<size_t>(width) * height);
  if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(bitmap.pixels.size() * 4),
                                   reinterpret_cast<BYTE*>(bitmap.pixels.data()))))
    return std::nullopt;
  return bitmap;
}

const Bitmap* ImageCache::image(const std::wstring& file) {
  if (file.empty()) return nullptr;
  std::wstring key = file;
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(c));
  const auto known = images_.find(key);
  if (known != images_.end()) return known->second.get();

  std::optional<std::string> bytes;
  if (auto package = currentSkinPackage()) bytes = package->read(file);
  if (!bytes) bytes = readDiskFile(file);
  std::unique_ptr<Bitmap> decoded;
  if (bytes) {
    if (auto bitmap = decodeImage(bytes->data(), bytes->size())) decoded = std::make_unique<Bitmap>(std::move(*bitmap));
  }
  if (!decoded) platform::debugOutputWide(L"image not found or not readable: " + file);
  return (images_[key] = std::move(decoded)).get();
}

}  // namespace vyrn::toolkit
