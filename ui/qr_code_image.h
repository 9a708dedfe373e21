#pragma once
// The pay window's QR image: the decoded bytes on disk, and the label markup
// that shows them.

#include <string>

namespace vyrn {

// Writes the image (the bytes the game's Base64 text stands for) as the whole
// file at path (ANSI code page), or leaves the old file as it was: a failed
// write never leaves a truncated image. False, with a debug line, when the
// file was not written.
bool writeQrCodeImage(const std::string& image, const std::string& path);

// The label text "<i file='PATH'>". A path holding an apostrophe is quoted
// with '"' instead, which no Windows path can contain, so the markup cannot
// end the name early.
std::string qrCodeMarkup(const std::string& path);

}  // namespace vyrn
