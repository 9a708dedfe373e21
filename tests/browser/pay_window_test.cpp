// The pay window from the shipped skin package under Wine: the image written
// from the Base64 text, the label markup naming it (an apostrophe in the
// launcher's folder included), and the close button.

#include "ui/pay_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "browser/browser_test_support.h"
#include "device/text_encoding.h"
#include "support/file_util.h"
#include "support/temp_folder.h"
#include "toolkit/control.h"

namespace vyrn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string encodeBase64(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t left = bytes.size() - i;
    unsigned bits = static_cast<unsigned char>(bytes[i]) << 16;
    if (left > 1) bits |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (left > 2) bits |= static_cast<unsigned char>(bytes[i + 2]);
    text += kAlphabet[(bits >> 18) & 63];
    text += kAlphabet[(bits >> 12) & 63];
    text += left > 1 ? kAlphabet[(bits >> 6) & 63] : '=';
    text += left > 2 ? kAlphabet[bits & 63] : '=';
    if (text.size() % 78 == 76) text += "\r\n";  // as mail-style encoders break lines
  }
  return text;
}

TEST(PayWindow, ShowsTheImageFromAFolderWithAnApostropheAndClosesWithItsButton) {
  test::TempFolder temp;
  const fs::path folder = temp.path() / "Tom's Games";
  fs::create_directory(folder);
  const std::string path = wideToAnsi(folder.wstring()) + "\\qrcode.png";
  const std::string image = test::readBytes(VYRN_TEST_QR_IMAGE);
  ASSERT_FALSE(image.empty());

  PayWindow window(encodeBase64(image), path);
  ASSERT_NE(window.Create(nullptr, L"支付窗口", WS_POPUPWINDOW | WS_DLGFRAME | WS_VISIBLE | WS_CLIPSIBLINGS |
                                                  WS_CLIPCHILDREN,
                          WS_EX_WINDOWEDGE),
            nullptr);
  window.CenterWindow();
  window.ShowWindow(true, true);
  EXPECT_EQ(test::readBytes(folder / "qrcode.png"), image);
  ASSERT_NE(window.mQrCodeLabel, nullptr);
  EXPECT_EQ(window.mQrCodeLabel->GetText(), L"<i file=\"" + folder.wstring() + L"\\qrcode.png\">");
  EXPECT_EQ(::GetWindowLongW(window.GetHWND(), GWL_STYLE) & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);

  test::pumpUntil([] { return false; }, 500ms);  // laid out and painted
  if (const char* hold = std::getenv("VYRN_BROWSER_TEST_HOLD_MS"))  // for a screenshot
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(std::atoi(hold)));

  // The label is no button: a click there does nothing.
  ::PostMessageW(window.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(630, 300));
  ::PostMessageW(window.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(630, 300));
  test::pumpUntil([] { return false; }, 300ms);
  ASSERT_TRUE(::IsWindow(window.GetHWND()));

  ::PostMessageW(window.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(866, 30));
  ::PostMessageW(window.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(866, 30));
  EXPECT_TRUE(test::pumpUntil([&] { return !::IsWindow(window.GetHWND()); }, 5s));
}

}  // namespace
}  // namespace vyrn
