// The pay window's Base64 reader: any text decodes without reading past its
// end, to at most three bytes per group of four characters (one fewer than
// its characters for a short last group); a cut at a group boundary decodes to a prefix; and any bytes,
// encoded in the standard way with or without line breaks, decode back.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "ui/base64.h"

namespace {

// RFC 4648 with padding; a line break (CR LF or LF) after every lineLength
// characters when lineLength is not 0.
std::string encode(std::string_view bytes, std::size_t lineLength, bool crlf) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  std::size_t onLine = 0;
  auto put = [&](char c) {
    if (lineLength != 0 && onLine == lineLength) {
      text += crlf ? "\r\n" : "\n";
      onLine = 0;
    }
    text += c;
    ++onLine;
  };
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t n = bytes.size() - at < 3 ? bytes.size() - at : 3;
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 3; ++i)
      bits = (bits << 8) | (i < n ? static_cast<unsigned char>(bytes[at + i]) : 0u);
    put(kAlphabet[(bits >> 18) & 63]);
    put(kAlphabet[(bits >> 12) & 63]);
    put(n > 1 ? kAlphabet[(bits >> 6) & 63] : '=');
    put(n > 2 ? kAlphabet[bits & 63] : '=');
  }
  if (lineLength != 0 && !text.empty()) text += crlf ? "\r\n" : "\n";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A buffer of exactly the input's size, so ASan sees any read past it.
  std::unique_ptr<char[]> exact(new char[size == 0 ? 1 : size]);
  for (std::size_t i = 0; i < size; ++i) exact[i] = static_cast<char>(data[i]);
  const std::string_view text(exact.get(), size);

  const std::string bytes = vyrn::decodeBase64(text);
  FUZZ_CHECK(bytes.size() <= size / 4 * 3 + (size % 4 == 0 ? 0 : size % 4 - 1));

  if (text.find_first_of("\r\n") == std::string_view::npos) {
    const std::string_view whole = text.substr(0, size / 4 * 4);
    for (std::size_t cut : {whole.size() / 2 / 4 * 4, whole.size()}) {
      const std::string head = vyrn::decodeBase64(text.substr(0, cut));
      FUZZ_CHECK(bytes.compare(0, head.size(), head) == 0);
    }
  }

  // The input as the image bytes: every way of writing them reads back.
  const std::string image(text);
  for (const auto& [lineLength, crlf] : {std::pair<std::size_t, bool>{0, false}, {76, true}, {64, false}, {4, true}}) {
    const std::string encoded = encode(image, lineLength, crlf);
    FUZZ_CHECK(vyrn::decodeBase64(encoded) == image);
  }
  return 0;
}
