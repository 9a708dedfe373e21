// Several connections to one file against nginx capping each connection:
// the exact file with any connection count, and a side file of bytes fetched
// ahead that is used when it belongs to the file and dropped when it does not.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sdk/install/download_peers.h"
#include "sdk/install/http_downloader.h"
#include "support/debug_capture.h"
#include "support/file_util.h"
#include "support/temp_folder.h"

namespace {

using ObrelSdk::DownloadOptions;
using ObrelSdk::HttpDownloader;
using vyrn::test::Nginx;
using vyrn::test::Notices;
using vyrn::test::patternBytes;

constexpr std::int64_t kCapped = 3 * 1024 * 1024;  // /capped/file.bin, 2 MiB/s per connection
constexpr std::int64_t kPaced = 6 * 1024 * 1024;   // /paced/*.bin, 512 KiB/s per connection

std::string invertedBytes(std::int64_t length) {
  std::string bytes = patternBytes(0, length);
  for (char& c : bytes) c = static_cast<char>(c ^ 0xFF);
  return bytes;
}

class SegmentedDownloadTest : public ::testing::Test {
 protected:
  std::string localPath() const { return folder_.narrow() + "\\package.cache"; }
  std::filesystem::path sidePath() const { return vyrn::test::fsPath(localPath() + ".parts"); }
  std::string localBytes() const { return vyrn::test::readBytes(vyrn::test::fsPath(localPath())); }

  DownloadOptions withConnections(int count, long attemptSeconds = 30) const {
    DownloadOptions options;
    options.attemptSeconds = attemptSeconds;
    options.connections = count;
    return options;
  }

  // One attempt cut short, leaving bytes fetched ahead in the side file.
  void leaveSideFile(const std::string& uri) {
    // Two connections: the second fetches the file's second half while the first is still on the first.
    HttpDownloader downloader(withConnections(2));
    EXPECT_EQ(downloader.tryDownload(kPaced, 1, Nginx::http(uri), localPath()), HttpDownloader::Attempt::Failed);
    ASSERT_TRUE(std::filesystem::exists(sidePath()));
    const std::string local = localBytes();
    EXPECT_TRUE(local == patternBytes(0, static_cast<std::int64_t>(local.size()))) << "not a prefix";
  }

  vyrn::test::TempFolder folder_;
  vyrn::test::DebugCapture debug_;
};

TEST_F(SegmentedDownloadTest, AnyConnectionCountGivesTheExactFile) {
  for (const int connections : {1, 2, 8}) {
    SCOPED_TRACE(std::to_string(connections) + " connections");
    std::filesystem::remove(vyrn::test::fsPath(localPath()));
    const size_t before = Nginx::requestsFor("/capped/file.bin").size();
    Notices notices;
    HttpDownloader downloader(withConnections(connections));
    notices.attach(downloader);
    downloader.runDownload(Nginx::http("/capped/file.bin"), localPath());

    EXPECT_EQ(localBytes(), patternBytes(0, kCapped));
    EXPECT_EQ(notices.finished().size(), 1u);
    EXPECT_EQ(notices.starts().size(), 1u) << "one attempt";
    EXPECT_FALSE(std::filesystem::exists(sidePath()));
    const auto progress = notices.progress();
    ASSERT_FALSE(progress.empty());
    double previous = 0;
    for (const auto& notice : progress) {
      EXPECT_GE(notice.done, previous);
      EXPECT_LE(notice.done, static_cast<double>(kCapped));
      previous = notice.done;
    }
    EXPECT_DOUBLE_EQ(progress.back().percent, 100.0);
    EXPECT_EQ(downloader.connectionCount(), connections);
    // The size query, then at least one request per connection.
    EXPECT_GE(Nginx::requestsFor("/capped/file.bin").size(), before + 1 + connections);
  }
}

// Bytes fetched ahead survive the end of an attempt in the side file, and
// the next attempt uses them and removes it.
TEST_F(SegmentedDownloadTest, SideFileOfThisFileIsUsedAndRemoved) {
  leaveSideFile("/paced/file.bin");
  const auto sideLength = std::filesystem::file_size(sidePath());
  EXPECT_GT(sideLength, 0u);
  Notices notices;
  HttpDownloader downloader(withConnections(8));
  notices.attach(downloader);
  downloader.runDownload(Nginx::http("/paced/file.bin"), localPath());
  EXPECT_EQ(localBytes(), patternBytes(0, kPaced));
  EXPECT_FALSE(std::filesystem::exists(sidePath()));
  // Its bytes counted as present from the first notice on.
  ASSERT_FALSE(notices.progress().empty());
  EXPECT_GT(notices.progress().front().done, static_cast<double>(notices.starts().front().first));
  EXPECT_FALSE(debug_.hasLine("临时分段文件不属于此文件或已损坏，已丢弃"));
}

TEST_F(SegmentedDownloadTest, SideFileOfAnotherPackageOrDamagedIsDiscarded) {
  struct Case {
    const char* what;
    std::string uri;
    std::string expected;
    void (*spoil)(const std::filesystem::path& side);
  };
  const std::vector<Case> cases = {
      // Another file of the same length: its bytes would fit, but are not this file's.
      {"another package", "/paced/other.bin", invertedBytes(kPaced), [](const std::filesystem::path&) {}},
      {"truncated in a record", "/paced/file.bin", patternBytes(0, kPaced),
       [](const std::filesystem::path& side) {
         std::filesystem::resize_file(side, std::filesystem::file_size(side) - 1000);
       }},
      {"a record's bytes damaged", "/paced/file.bin", patternBytes(0, kPaced),
       [](const std::filesystem::path& side) {
         std::string bytes = vyrn::test::readBytes(side);
         bytes[bytes.size() - 10] = static_cast<char>(bytes[bytes.size() - 10] ^ 0x55);
         vyrn::test::writeBytes(side, bytes);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(vyrn::test::fsPath(localPath()));
    std::filesystem::remove(sidePath());
    debug_.clear();
    leaveSideFile("/paced/file.bin");
    c.spoil(sidePath());
    // Only the side file is in question here: the next download starts from an empty file.
    vyrn::test::writeBytes(vyrn::test::fsPath(localPath()), "");
    HttpDownloader downloader(withConnections(8));
    downloader.runDownload(Nginx::http(c.uri), localPath());
    EXPECT_TRUE(localBytes() == c.expected) << "the downloaded file differs";
    EXPECT_FALSE(std::filesystem::exists(sidePath()));
    EXPECT_TRUE(debug_.hasLine("临时分段文件不属于此文件或已损坏，已丢弃"));
  }
}

}  // namespace
