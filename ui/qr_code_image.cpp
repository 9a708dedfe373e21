/*
 * Writes the pay window's decoded QR image to disk with the platform's whole-file write, and
 * builds the label markup that points at that file.
 */
#include "ui/qr_code_image.h"

#include "device/text_encoding.h"
#include "platform/debug_output.h"
#include "platform/files.h"

namespace vyrn {

bool writeQrCodeImage(const std::string& image, const std::string& path) {
  // The ANSI path is widened first, and any result other than Written counts as failure.
  if (platform::writeWholeFile(ansiToWide(path), image.data(), image.size()) == platform::WholeFileWrite::Written)
    return true;
  platform::debugOutput("PayWindow, qrcode image not written: " + path);
  return false;
}

std::string qrCodeMarkup(const std::string& path) {
  const char quote = path.find('\'') == std::string::npos ? '\'' : '"';
  return "<i file=" + std::string(1, quote) + path + quote + ">";
}

}  // namespace vyrn
