// The pay window from the shipped skin package under Wine: the image written
// from the Base64 text, the label markup naming it (an apostrophe in the
// launcher's folder included), and the close button.

#include "ui/pay_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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
                     WS_EX_WINDOWEDGE, PayWindow::kCentred))
    return false;
  window.ShowWindow(true, true);
  return true;
}

// The QR label as the screen shows it, kept in the shots folder as name.
test::ScreenShot labelOnScreen(const PayWindow& window, const std::string& name) {
  POINT origin{561, 236};  // the label "qrcode"
  ::ClientToScreen(window.GetHWND(), &origin);
  test::ScreenShot shot =
      test::captureScreen({origin.x, origin.y, origin.x + test::kQrSide, origin.y + test::kQrSide});
  if (shot.width > 0) test::savePng(shot, fs::path(VYRN_TEST_SHOTS_DIR) / name);
  return shot;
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

// What the player sees is the image the game sent: each module of the QR
// code, in the label's place on the screen. Also when the file cannot be
// written and still holds an earlier payment's code.
TEST(PayWindow, ShowsTheQrCodeTheGameSentOnTheScreen) {
  const std::string image = test::pngOfPixels(test::kQrSide, test::kQrSide, test::qrLikePattern());
  for (const bool writeFails : {false, true}) {
    SCOPED_TRACE(writeFails ? "the write fails over an earlier code" : "written");
    test::TempFolder temp;
    const std::string path = wideToAnsi(temp.path().wstring()) + "\\qrcode.png";
    const std::string earlier =
        test::pngOfPixels(test::kQrSide, test::kQrSide, std::vector<std::uint32_t>(test::kQrSide * test::kQrSide));
    if (writeFails) {
      test::writeBytes(temp.path() / "qrcode.png", earlier);
      fs::create_directory(temp.path() / "qrcode.png.part");  // the staging file cannot be made
    }
    PayWindow window(test::encodeBase64(image), path);
    ASSERT_TRUE(open(window));
    ASSERT_EQ(test::readBytes(temp.path() / "qrcode.png"), writeFails ? earlier : image);
    test::pumpUntil([] { return false; }, 800ms);  // laid out and painted

    const test::ScreenShot shot =
        labelOnScreen(window, writeFails ? "pay_window_qr_unwritten.png" : "pay_window_qr.png");
    ASSERT_EQ(shot.width, test::kQrSide);
    int wrong = 0;
    for (int row = 0; row < test::kQrSide / 10; ++row)
      for (int column = 0; column < test::kQrSide / 10; ++column)
        for (const auto& [dx, dy] : {std::pair{1, 1}, std::pair{5, 5}, std::pair{8, 8}})
          wrong += !test::closeColour(shot.at(column * 10 + dx, row * 10 + dy), test::qrModuleColour(column, row));
    EXPECT_EQ(wrong, 0);
    ::DestroyWindow(window.GetHWND());
  }
}

// Pixels of the QR label's rectangle that are not the white card: the
// strokes of a text drawn on it.
int strokesOnTheCard(const test::ScreenShot& shot, int top, int bottom) {
  int strokes = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < shot.width; ++x) strokes += !test::closeColour(shot.at(x, y), 0xFFFFFF, 60);
  return strokes;
}

// An image the toolkit refuses (not a PNG) or cannot decode (cut short):
// the white card tells the player, in two centred lines, instead of
// staying blank.
TEST(PayWindow, AnImageThatCannotBeShownIsToldOnTheCard) {
  const std::string whole = test::pngOfPixels(test::kQrSide, test::kQrSide, test::qrLikePattern());
  const std::pair<const char*, std::string> images[] = {
      {"refused", "this is no image"},
      {"undecodable", whole.substr(0, whole.size() / 2)},
  };
  for (const auto& [name, image] : images) {
    SCOPED_TRACE(name);
    test::TempFolder temp;
    PayWindow window(test::encodeBase64(image), wideToAnsi(temp.path().wstring()) + "\\qrcode.png");
    ASSERT_TRUE(open(window));
    ASSERT_NE(window.mQrCodeLabel, nullptr);
    EXPECT_EQ(window.mQrCodeLabel->GetText(), oemToWideBuffer("二维码加载失败，\n请关闭后重试").get());
    test::pumpUntil([] { return false; }, 800ms);  // laid out and painted

    const test::ScreenShot shot = labelOnScreen(window, std::string("pay_window_qr_") + name + ".png");
    ASSERT_EQ(shot.width, test::kQrSide);
    // Two lines of text in the middle, blank card above and below them.
    const int half = test::kQrSide / 2;
    EXPECT_GT(strokesOnTheCard(shot, half - 30, half), 150);
    EXPECT_GT(strokesOnTheCard(shot, half, half + 30), 150);
    EXPECT_EQ(strokesOnTheCard(shot, 10, half - 40) + strokesOnTheCard(shot, half + 40, test::kQrSide - 10), 0);
    ::DestroyWindow(window.GetHWND());
  }
}

}  // namespace
}  // namespace vyrn
