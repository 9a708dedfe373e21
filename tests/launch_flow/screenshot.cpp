/*
 * Captures the primary screen into a 24-bit top-down DIB section with GDI, then encodes those same
 * bytes as a PNG file through WIC. RAII wrappers own the GDI handles, so every early return
 * releases them. The WIC steps form one short-circuited chain: the first failing call makes the
 * function return false.
 */
#include "launch_flow/screenshot.h"

#include <windows.h>
#include <wincodec.h>

#include <memory>
#include <type_traits>

#include "platform/com_apartment.h"
#include "platform/com_ptr.h"

namespace vyrn::test {
namespace {

using platform::ComPtr;

struct ScreenDc {
  HDC dc = ::GetDC(nullptr);
  ~ScreenDc() { ::ReleaseDC(nullptr, dc); }
};
struct MemoryDcDeleter {
  void operator()(HDC dc) const { ::DeleteDC(dc); }
};
struct BitmapDeleter {
  void operator()(HBITMAP bitmap) const { ::DeleteObject(bitmap); }
};
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, MemoryDcDeleter>;
using Bitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

}  // namespace

bool saveScreenshot(const std::wstring& path) {
  const int width = ::GetSystemMetrics(SM_CXSCREEN);
  const int height = ::GetSystemMetrics(SM_CYSCREEN);
  // Each 24-bit DIB row is padded to a multiple of 4 bytes; for width 1366, 4098 bytes round up to
  // 4100.
  const UINT stride = (static_cast<UINT>(width) * 3 + 3) & ~3u;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down, as WIC wants its rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  // Destroyed in reverse order: the bitmap is deleted first, then the memory DC, and the screen DC
  // is released last.
  const ScreenDc screen;
  const MemoryDc memory(::CreateCompatibleDC(screen.dc));
  const Bitmap bitmap(::CreateDIBSection(screen.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!memory || !bitmap || !bits) return false;
  // The previous object is put back before the wrappers run, since a bitmap still selected into a
  // DC cannot be deleted.
  const HGDIOBJ old = ::SelectObject(memory.get(), bitmap.get());
  // CAPTUREBLT makes the copy include layered windows.
  const bool copied = ::BitBlt(memory.get(), 0, 0, width, height, screen.dc, 0, 0, SRCCOPY | CAPTUREBLT);
  ::SelectObject(memory.get(), old);
  if (!copied) return false;

  const platform::ComApartment com;
  ComPtr<IWICImagingFactory> factory;
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  // SetPixelFormat may replace this with the nearest format the encoder supports, so the check
  // below rejects anything but the BGR layout the DIB bytes have.
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  return SUCCEEDED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      factory.putVoid())) &&
         SUCCEEDED(factory->CreateStream(stream.put())) &&
         SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
         SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put())) &&
         SUCCEEDED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) &&
         SUCCEEDED(encoder->CreateNewFrame(frame.put(), nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
         SUCCEEDED(frame->SetSize(width, height)) && SUCCEEDED(frame->SetPixelFormat(&format)) &&
         IsEqualGUID(format, GUID_WICPixelFormat24bppBGR) &&
         SUCCEEDED(frame->WritePixels(height, stride, stride * height, static_cast<BYTE*>(bits))) &&
         SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

}  // namespace vyrn::test
