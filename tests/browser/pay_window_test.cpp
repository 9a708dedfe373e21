// The pay window from the shipped skin package under Wine: the image written
// from the Base64 text, the label markup naming it (an apostrophe in the
// launcher's folder included), and the close button.

#include "ui/pay_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "browser/browser_test_support.h"
#include "browser/png_writer.h"
#include "browser/screen_capture.h"
#include "device/text_encoding.h"
#include "support/file_util.h"
#include "support/temp_folder.h"
#include "toolkit/control.h"

namespace vyrn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Created, centred and shown as the game link does it, without owner.
bool open(PayWindow& window) {
  if (!window.Create(nullptr, L"支付窗口", WS_POPUPWINDOW | WS_DLGFRAME | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                     WS_EX_WINDOWEDGE))
    return false;
  window.CenterWindow();
  window.ShowWindow(true, true);
  return true;
}

TEST(PayWindow, ShowsTheImageFromAFolderWithAnApostropheAndClosesWithItsButton) {
  test::TempFolder temp;
  const fs::path folder = temp.path() / "Tom's Games";
  fs::create_directory(folder);
  const std::string path = wideToAnsi(folder.wstring()) + "\\qrcode.png";
  const std::string image = test::readBytes(VYRN_TEST_QR_IMAGE);
  ASSERT_FALSE(image.empty());

  PayWindow window(test::encodeBase64(image, true), path);
  ASSERT_TRUE(open(window));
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

// What the player sees is the image the game sent, read back from the disk:
// each module of the QR code, in the label's place on the screen.
TEST(PayWindow, ShowsTheQrCodeFromTheDiskOnTheScreen) {
  test::TempFolder temp;
  const std::string path = wideToAnsi(temp.path().wstring()) + "\\qrcode.png";
  const std::string image = test::pngOfPixels(test::kQrSide, test::kQrSide, test::qrLikePattern());
  PayWindow window(test::encodeBase64(image), path);
  ASSERT_TRUE(open(window));
  ASSERT_EQ(test::readBytes(temp.path() / "qrcode.png"), image);
  test::pumpUntil([] { return false; }, 800ms);  // laid out and painted

  POINT origin{561, 236};  // the label "qrcode"
  ::ClientToScreen(window.GetHWND(), &origin);
  const test::ScreenShot shot =
      test::captureScreen({origin.x, origin.y, origin.x + test::kQrSide, origin.y + test::kQrSide});
  ASSERT_EQ(shot.width, test::kQrSide);
  test::savePng(shot, fs::path(VYRN_TEST_SHOTS_DIR) / "pay_window_qr.png");
  int wrong = 0;
  for (int row = 0; row < test::kQrSide / 10; ++row)
    for (int column = 0; column < test::kQrSide / 10; ++column)
      for (const auto& [dx, dy] : {std::pair{1, 1}, std::pair{5, 5}, std::pair{8, 8}})
        wrong += !test::closeColour(shot.at(column * 10 + dx, row * 10 + dy), test::qrModuleColour(column, row));
  EXPECT_EQ(wrong, 0);
  ::DestroyWindow(window.GetHWND());
}

}  // namespace
}  // namespace vyrn
