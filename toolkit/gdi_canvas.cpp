/*
 * Implements the DIB surface, the layered-window update and GDI text. TextRenderer draws text
 * white onto a zeroed scratch DibSurface, then copies one channel of each pixel into a byte
 * coverage buffer. GdiCanvas::drawText blends that buffer onto its bitmap in the wanted colour.
 * The scratch surface only grows, so its rows are read with the scratch's own width as stride.
 */
#include "toolkit/gdi_canvas.h"

#include <algorithm>

namespace vyrn::toolkit {

bool DibSurface::resize(int width, int height) {
  // Same size keeps the surface. Otherwise the old bitmap is put out of the DC before
  // bitmap_.reset deletes it.
  if (width == width_ && height == height_ && pixels_) return true;
  if (dc_ && original_) ::SelectObject(dc_.get(), original_);
  bitmap_.reset();
  pixels_ = nullptr;
  width_ = height_ = 0;
  // release() ends here: the bitmap is freed but the DC is kept until destruction.
  if (width <= 0 || height <= 0) return false;
  if (!dc_) dc_.reset(::CreateCompatibleDC(nullptr));
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  bitmap_.reset(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  // On failure width and height stay 0 and pixels null, so the next call tries again.
  if (!dc_ || !bitmap_ || !bits) return false;
  // original_ is kept so the next resize or release can put it back.
  original_ = ::SelectObject(dc_.get(), bitmap_.get());
  pixels_ = static_cast<std::uint32_t*>(bits);
  width_ = width;
  height_ = height;
  return true;
}

bool updateLayeredWindow(HWND window, const DibSurface& surface, const RECT& changed, BYTE opacity) {
  BLENDFUNCTION blend{AC_SRC_OVER, 0, opacity, AC_SRC_ALPHA};
  SIZE size{surface.width(), surface.height()};
  POINT origin{0, 0};
  UPDATELAYEREDWINDOWINFO update{};
  update.cbSize = sizeof update;
  update.psize = &size;
  update.hdcSrc = surface.dc();
  update.pptSrc = &origin;
  update.pblend = &blend;
  update.dwFlags = ULW_ALPHA;
  update.prcDirty = &changed;
  // The indirect call passes the changed rect. If it fails, the plain call hands over the whole
  // surface.
  return ::UpdateLayeredWindowIndirect(window, &update) ||
         ::UpdateLayeredWindow(window, nullptr, nullptr, &size, surface.dc(), &origin, 0, &blend, ULW_ALPHA);
}

void TextRenderer::setFont(const FontSpec& wanted) {
  LOGFONTW font{};
  // A negative height asks for the character height in pixels, so size 12 means glyphs 12 pixels
  // high.
  font.lfHeight = -wanted.size;
  font.lfWeight = wanted.bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  // Grey anti-aliasing: one coverage per pixel, which is what the blend needs.
  font.lfQuality = ANTIALIASED_QUALITY;
  // The face is cut to LF_FACESIZE - 1 characters so the zeroed array keeps its terminator.
  const std::wstring face = wanted.name.substr(0, LF_FACESIZE - 1);
  face.copy(font.lfFaceName, face.size());
  // If creation fails, font_ is empty and render falls back to DEFAULT_GUI_FONT.
  font_.reset(::CreateFontIndirectW(&font));
}

bool TextRenderer::render(const std::wstring& text, int width, int height) {
  // The scratch only grows: 200x30 followed by 100x50 leaves it 200x50.
  if (text.empty() || !scratch_.resize(std::max(width, scratch_.width()), std::max(height, scratch_.height())))
    return false;
  HDC dc = scratch_.dc();
  // The whole scratch is zeroed so pixels left from an earlier, larger text read as no coverage.
  std::fill_n(scratch_.pixels(), static_cast<size_t>(scratch_.width()) * scratch_.height(), 0u);
  const HGDIOBJ font = font_ ? font_.get() : ::GetStockObject(DEFAULT_GUI_FONT);
  SelectedObject selected(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, RGB(255, 255, 255));
  RECT rect{0, 0, width, height};
  if (text.find(L'\n') == std::wstring::npos) {
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
                DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  } else {
    // DrawText centres only single lines vertically: measure, then place.
    constexpr UINT kLines = DT_CENTER | DT_NOPREFIX;
    RECT measured = rect;
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured, kLines | DT_CALCRECT);
    // With height 40 and text measuring 30, the block starts at 5. Taller text starts at 0 and is
    // cut at the bottom.
    rect.top = std::max(0, (height - static_cast<int>(measured.bottom - measured.top)) / 2);
    ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, kLines);
  }
  ::GdiFlush();
  // The flush above makes GDI finish writing before the pixels are read.
  coverage_.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* row = scratch_.pixels() + static_cast<size_t>(y) * scratch_.width();
    // The text is white, so every channel holds the coverage; green is taken.
    for (int x = 0; x < width; ++x) coverage_[static_cast<size_t>(y) * width + x] = (row[x] >> 8) & 0xFF;
  }
  return true;
}

void GdiCanvas::drawText(const std::wstring& text, const UiRect& rect, UiColour colour) {
  // Nothing is drawn when the rect lies outside the clip or there is no text. Otherwise the text
  // is rendered at the rect's full size, with its width as the stride.
  if (rect.intersect(clip()).empty() || !text_.render(text, rect.width(), rect.height())) return;
  blendCoverage(rect, text_.coverage(), rect.width(), colour);
}

}  // namespace vyrn::toolkit
