#pragma once
// The pay window's own Base64 reader: lenient, it never fails.

#include <string>
#include <string_view>

namespace vyrn {

// Decodes text in groups of four characters of the standard alphabet.
// A CR or LF where a group would begin is skipped; a character outside the
// alphabet counts as 0; "=" in the third or fourth place ends the bytes of
// its group. A short last group yields the bytes its characters fully hold
// (two characters one byte, three two), and nothing past the text is read.
std::string decodeBase64(std::string_view text);

}  // namespace vyrn
