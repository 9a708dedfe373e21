/*
 * Builds image files byte by byte for tests. pngOfPixels turns 0xRRGGBB pixels into
 * filter-prefixed scanlines, and png wraps them in signature, IHDR, IDAT and IEND chunks. The
 * image data is a zlib stream of stored deflate blocks closed by an Adler-32 sum, so no compressor
 * is involved.
 */
#include "browser/png_writer.h"

#include <algorithm>

namespace vyrn::test {
namespace {

std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in only on a set bit, without a branch.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::uint32_t adler32(const std::string& bytes) {
  std::uint32_t a = 1, b = 0;
  for (unsigned char byte : bytes) {
    // Both sums stay below 65521. a is one plus the byte sum and b is the sum of the running a
    // values, packed with b in the high half.
    a = (a + byte) % 65521u;
    b = (b + a) % 65521u;
  }
  return (b << 16) | a;
}

std::string bigEndian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

std::string chunk(const std::string& type, const std::string& data) {
  // The CRC covers the type and the data but not the length field.
  return bigEndian(static_cast<std::uint32_t>(data.size())) + type + data + bigEndian(crc32(type + data));
}

// zlib data of stored (uncompressed) deflate blocks.
std::string zlibStored(const std::string& raw) {
  std::string out("\x78\x01", 2);
  size_t at = 0;
  // A do-while, so an empty input still gets one final, empty block. A block holds at most 65535
  // bytes: 70000 bytes give a 65535-byte block, then a last block of 4465.
  do {
    const size_t length = std::min<size_t>(raw.size() - at, 65535);
    const bool last = at + length == raw.size();
    out += static_cast<char>(last ? 1 : 0);
    // LEN is written little-endian, followed by NLEN, its one's complement.
    out += static_cast<char>(length & 0xFF);
    out += static_cast<char>(length >> 8);
    out += static_cast<char>(~length & 0xFF);
    out += static_cast<char>((~length >> 8) & 0xFF);
    out += raw.substr(at, length);
    at += length;
  } while (at < raw.size());
  return out + bigEndian(adler32(raw));
}

std::string png(std::uint32_t width, std::uint32_t height, const std::string& scanlines) {
  const std::string header = bigEndian(width) + bigEndian(height) + std::string("\x08\x02\x00\x00\x00", 5);
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", zlibStored(scanlines)) +
         chunk("IEND", "");
}

}  // namespace

std::string pngOfPixels(int width, int height, const std::vector<std::uint32_t>& rgb) {
  std::string scanlines;
  // Each row is one filter byte plus three bytes per pixel, and rgb must hold width * height
  // entries.
  scanlines.reserve(static_cast<size_t>(height) * (width * 3 + 1));
  for (int y = 0; y < height; ++y) {
    scanlines += '\0';  // filter: none
    for (int x = 0; x < width; ++x) {
      const std::uint32_t pixel = rgb[static_cast<size_t>(y) * width + x];
      scanlines += static_cast<char>(pixel >> 16);
      scanlines += static_cast<char>(pixel >> 8);
      scanlines += static_cast<char>(pixel);
    }
  }
  return png(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), scanlines);
}

std::string pngDeclaring(std::uint32_t width, std::uint32_t height) {
  // One filter byte and three pixel bytes: a single pixel, whatever size the header declares.
  return png(width, height, std::string("\0\0\0\0", 4));
}

// The length is passed explicitly because the bytes include NULs.
std::string tinyGif() {
  return std::string(
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
      "D\x01\x00;",
      35);
}

std::vector<std::uint32_t> qrLikePattern() {
  std::vector<std::uint32_t> pixels(static_cast<size_t>(kQrSide) * kQrSide);
  // Modules are 10 pixels wide, so 140 pixels give 14 modules a side; pixel (25, 3) takes module
  // (2, 0).
  for (int y = 0; y < kQrSide; ++y)
    for (int x = 0; x < kQrSide; ++x) pixels[static_cast<size_t>(y) * kQrSide + x] = qrModuleColour(x / 10, y / 10);
  return pixels;
}

std::uint32_t qrModuleColour(int column, int row) {
  // Black when the sum is 0 or 1 mod 5: module (0, 0) gives 0, black, while (1, 0) gives 7 % 5 =
  // 2, white.
  return (column * 7 + row * 3 + column * row) % 5 < 2 ? 0x000000u : 0xFFFFFFu;
}

std::string encodeBase64(const std::string& bytes, bool breakLines) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    // Three bytes form 24 bits, split into four 6-bit indices. Missing bytes count as zero, and
    // their characters become '='.
    unsigned bits = static_cast<unsigned char>(bytes[i]) << 16;
    if (left > 1) bits |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (left > 2) bits |= static_cast<unsigned char>(bytes[i + 2]);
    text += kAlphabet[(bits >> 18) & 63];
    text += kAlphabet[(bits >> 12) & 63];
    text += left > 1 ? kAlphabet[(bits >> 6) & 63] : '=';
    text += left > 2 ? kAlphabet[bits & 63] : '=';
    // A line is 76 characters plus CR LF, 78 in all, so a line is full when the length mod 78 is
    // 76: after 19 groups (76) and again after 38 (154). A shorter last line gets no break.
    if (breakLines && text.size() % 78 == 76) text += "\r\n";
  }
  return text;
}

}  // namespace vyrn::test
