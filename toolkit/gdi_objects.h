#pragma once
// Owners of the GDI objects the toolkit keeps: fonts, bitmaps, memory DCs.

#include <windows.h>

#include <cstdint>

#include "platform/win32/unique_handle.h"

namespace vyrn::toolkit {

struct GdiObjectTraits {
  static HGDIOBJ invalid() { return nullptr; }
  static void close(HGDIOBJ object) { ::DeleteObject(object); }
};
struct MemoryDcTraits {
  static HDC invalid() { return nullptr; }
  static void close(HDC dc) { ::DeleteDC(dc); }
};

using UniqueGdiObject = platform::win32::UniqueResource<HGDIOBJ, GdiObjectTraits>;
using UniqueMemoryDc = platform::win32::UniqueResource<HDC, MemoryDcTraits>;

// Selects an object into a DC for one scope.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
  ~SelectedObject() { ::SelectObject(dc_, previous_); }
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// A top-down 32-bit DIB section selected into its own memory DC.
class DibSurface {
 public:
  DibSurface() = default;
  // The bitmap is put out of its DC first: the system does not delete a
  // bitmap that is still selected.
  ~DibSurface() { release(); }
  DibSurface(const DibSurface&) = delete;
  DibSurface& operator=(const DibSurface&) = delete;

  bool resize(int width, int height);
  void release() { resize(0, 0); }
  HDC dc() const { return dc_.get(); }
  std::uint32_t* pixels() const { return pixels_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  UniqueMemoryDc dc_;
  UniqueGdiObject bitmap_;
  HGDIOBJ original_ = nullptr;
  std::uint32_t* pixels_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

// Hands the surface to a layered window as its whole picture (per-pixel
// alpha, scaled by the opacity), telling the system which part changed.
bool updateLayeredWindow(HWND window, const DibSurface& surface, const RECT& changed, BYTE opacity);

}  // namespace vyrn::toolkit
