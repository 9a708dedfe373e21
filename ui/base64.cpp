/*
 * Decodes Base64 one four-character group at a time: each character becomes six bits through
 * sextet, the four are packed into 24 bits, and up to three bytes are taken from the top down,
 * fewer for a short or padded group.
 */
#include "ui/base64.h"

#include <cstdint>

namespace vyrn {
namespace {

// Maps one character to its six-bit value; '=' and any character outside the alphabet give 0, so
// padding adds only zero bits.
std::uint32_t sextet(char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;
}

}  // namespace

std::string decodeBase64(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3 + 2);
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == '\r' || text[at] == '\n') {
      ++at;
      continue;
    }
    const std::string_view group = text.substr(at, 4);
    at += 4;
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) bits = (bits << 6) | (i < group.size() ? sextet(group[i]) : 0);

    const bool thirdIsPad = group.size() > 2 && group[2] == '=';
    const bool fourthIsPad = group.size() > 3 && group[3] == '=';
    // Example: "TQ==" packs 19, 16, 0, 0 into 0x4D0000; thirdIsPad holds, so only the byte 0x4D is
    // kept.
    if (group.size() >= 2) bytes.push_back(static_cast<char>(bits >> 16));
    if (group.size() >= 3 && !thirdIsPad) bytes.push_back(static_cast<char>(bits >> 8));
    if (group.size() == 4 && !thirdIsPad && !fourthIsPad) bytes.push_back(static_cast<char>(bits));
  }
  return bytes;
}

}  // namespace vyrn
