/*
 * Checks the markup that shows the QR code image and the writing of that image to its file. The
 * write goes through a staging file beside the target, so a write that fails leaves the earlier
 * image as it was and creates no folders.
 */
#include "ui/qr_code_image.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/file_util.h"
#include "support/temp_folder.h"
#include "ui/base64.h"

namespace vyrn {
namespace {

namespace fs = std::filesystem;

// Single quotes are the default; a path holding an apostrophe is put in double quotes instead.
TEST(QrCodeMarkup, QuotesThePathSoItCannotEndTheName) {
  EXPECT_EQ(qrCodeMarkup("C:\\Games\\Vyrn\\qrcode.png"), "<i file='C:\\Games\\Vyrn\\qrcode.png'>");
  EXPECT_EQ(qrCodeMarkup("C:\\Tom's Games\\qrcode.png"), "<i file=\"C:\\Tom's Games\\qrcode.png\">");
}

class QrCodeImageTest : public ::testing::Test {
 protected:
  test::TempFolder temp_;
  // The same file as file_, given as the narrow path the code under test takes.
  const std::string path_ = temp_.narrow() + "\\qrcode.png";
  const fs::path file_ = temp_.path() / "qrcode.png";
};

TEST_F(QrCodeImageTest, WritesTheDecodedBytesOverAnEarlierImage) {
  // A longer earlier file checks that the new bytes replace it entirely rather than overwrite its
  // start.
  test::writeBytes(file_, "an older, longer image");
  ASSERT_TRUE(writeQrCodeImage(decodeBase64("TWFu\r\nTQ=="), path_));
  EXPECT_EQ(test::readBytes(file_), "ManM");
  // An empty image still leaves a file, of zero length, and no staging file behind.
  ASSERT_TRUE(writeQrCodeImage("", path_));
  EXPECT_TRUE(fs::exists(file_));
  EXPECT_EQ(fs::file_size(file_), 0u);
  EXPECT_FALSE(fs::exists(temp_.path() / "qrcode.png.part"));
}

TEST_F(QrCodeImageTest, AFailedWriteKeepsTheEarlierImageWhole) {
  test::writeBytes(file_, "earlier image");
  fs::create_directory(temp_.path() / "qrcode.png.part");  // the staging file cannot be made
  EXPECT_FALSE(writeQrCodeImage("Man", path_));
  EXPECT_EQ(test::readBytes(file_), "earlier image");

  // A folder that does not exist makes the write fail, and the folder is not created.
  EXPECT_FALSE(writeQrCodeImage("Man", temp_.narrow() + "\\missing\\qrcode.png"));
  EXPECT_FALSE(fs::exists(temp_.path() / "missing"));
}

}  // namespace
}  // namespace vyrn
