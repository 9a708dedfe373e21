#pragma once
// The bitmap canvas with GDI text. GDI leaves the alpha of the pixels it
// writes on a 32-bit DIB at 0, so text is drawn white on black into a
// scratch surface and the result blended in as coverage.

#include <string>

#include "toolkit/bitmap_canvas.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/gdi_objects.h"

namespace vyrn::toolkit {

class TextRenderer {
 public:
  void setFont(const FontSpec& font);
  // Coverage of the text in a rect's size, in scratch(); false without text.
  bool render(const std::wstring& text, int width, int height);
  const std::uint8_t* coverage() const { return coverage_.data(); }

 private:
  UniqueGdiObject font_;
  DibSurface scratch_;
  std::vector<std::uint8_t> coverage_;
};

class GdiCanvas : public BitmapCanvas {
 public:
  GdiCanvas(PixelView target, IImageSource& images, TextRenderer& text)
      : BitmapCanvas(target, images), text_(text) {}
  void drawText(const std::wstring& text, const UiRect& rect, UiColour colour) override;

 private:
  TextRenderer& text_;
};

}  // namespace vyrn::toolkit
