#pragma once
// PNG files built by hand, byte for byte, so a test controls what a decoder
// is given: honest images (RGB, stored deflate) and images that lie about
// their size.

#include <cstdint>
#include <string>
#include <vector>

namespace vyrn::test {

// An 8-bit RGB PNG of the pixels (0xRRGGBB, row by row).
std::string pngOfPixels(int width, int height, const std::vector<std::uint32_t>& rgb);

// A well-formed PNG whose header declares width x height but whose image
// data holds a single row of one pixel: what a crafted file sends.
std::string pngDeclaring(std::uint32_t width, std::uint32_t height);

// A 1 x 1 GIF: a picture in a format other than PNG.
std::string tinyGif();

// A QR code's look: kQrSide pixels a side (the pay window's label), modules
// of 10 x 10 pixels, black or white by qrModuleColour.
inline constexpr int kQrSide = 140;
std::vector<std::uint32_t> qrLikePattern();
std::uint32_t qrModuleColour(int column, int row);

// Standard Base64; with breakLines, CR LF after every 76 characters, as
// mail-style encoders write it.
std::string encodeBase64(const std::string& bytes, bool breakLines = false);

}  // namespace vyrn::test
