// Several connections to one file against nginx capping each connection:
// the exact file with any connection count, and a side file of bytes fetched
// ahead (left by an attempt that stalled on the fault server) that is used
// when it belongs to the file and dropped when it does not.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sdk/install/download_peers.h"
#include "sdk/install/http_downloader.h"
#include "sdk/install/side_file.h"
#include "support/debug_capture.h"
#include "support/file_util.h"
#include "support/pause_recorder.h"
#include "support/temp_folder.h"

namespace {

using ObrelSdk::DownloadOptions;
using ObrelSdk::HttpDownloader;
using vyrn::test::FaultServer;
using vyrn::test::Nginx;
using vyrn::test::Notices;
using vyrn::test::invertedBytes;
using vyrn::test::patternBytes;

constexpr std::int64_t kCapped = 3 * 1024 * 1024;  // /capped/file.bin, 2 MiB/s per connection
constexpr std::int64_t kPaced = 6 * 1024 * 1024;   // /paced/*.bin, 512 KiB/s per connection

class SegmentedDownloadTest : public ::testing::Test {
 protected:
  std::string localPath() const { return folder_.narrow() + "\\package.cache"; }
  std::filesystem::path sidePath() const { return vyrn::test::fsPath(localPath() + ".parts"); }
  std::string localBytes() const { return vyrn::test::readBytes(vyrn::test::fsPath(localPath())); }

  DownloadOptions withConnections(int count, long attemptSeconds = 30) const {
    DownloadOptions options;
    options.attemptSeconds = attemptSeconds;
    options.connections = {count, count};
    return options;
  }

  // The paced file as the fault server serves it (the same bytes and name).
  static std::string pacedFile() { return FaultServer::fileUrl(kPaced, "file.bin"); }

  // One start of the launcher cut short after one attempt, leaving bytes
  // fetched ahead in the side file.
  void leaveSideFile() {
    // Two connections: the first goes silent after its first bytes, and the
    // attempt ends as stalled while the second has fetched bytes further on.
    FaultServer::reset();
    FaultServer::plan(R"([{"do": "stall", "after": 262144, "seconds": 10, "below": 1}])");
    vyrn::test::PauseRecorder stopAfterOneAttempt(0);
    // A stall window of 3 s: the first answer under Wine on a busy machine
    // may take a second to come, and must not read as a stall itself.
    DownloadOptions options = withConnections(2, 3);
    options.pause = stopAfterOneAttempt.function();
    HttpDownloader(options).runDownload(pacedFile(), localPath());
    ASSERT_EQ(stopAfterOneAttempt.pauses().size(), 1u) << "not cut short";
    ASSERT_TRUE(std::filesystem::exists(sidePath()));
    const std::string local = localBytes();
    EXPECT_TRUE(local == patternBytes(0, static_cast<std::int64_t>(local.size()))) << "not a prefix";
  }

  // Bytes the side file holds, from its length: every slot full but the last.
  std::int64_t sideBytes() const {
    using vyrn::sdk::SideFile;
    const auto length = static_cast<std::int64_t>(std::filesystem::file_size(sidePath()));
    const auto slot = static_cast<std::int64_t>(SideFile::kRecordHeaderBytes + SideFile::kSlotBytes);
    const std::int64_t records = (length - static_cast<std::int64_t>(SideFile::kFileHeaderBytes) + slot - 1) / slot;
    return length - static_cast<std::int64_t>(SideFile::kFileHeaderBytes) -
           records * static_cast<std::int64_t>(SideFile::kRecordHeaderBytes);
  }

  vyrn::test::TempFolder folder_;
  vyrn::test::DebugCapture debug_;
};

TEST_F(SegmentedDownloadTest, AnyConnectionCountGivesTheExactFile) {
  for (const int connections : {1, 2, 8}) {
    SCOPED_TRACE(std::to_string(connections) + " connections");
    std::filesystem::remove(vyrn::test::fsPath(localPath()));
    debug_.clear();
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
    EXPECT_TRUE(debug_.hasLine("下载连接数：" + std::to_string(connections)));
    // At least one request per connection that a piece could be given
    // (pieces are split only on a whole MiB); the first also measured the file.
    const auto pieces = std::min<std::size_t>(connections, kCapped / (1024 * 1024));
    EXPECT_GE(Nginx::requestsFor("/capped/file.bin").size(), before + pieces);
  }
}

// The side file's lines, each saying what happened to it.
const std::vector<std::string> kSideFileLines = {
    "临时分段文件中部分记录无效，已丢弃这些记录",
    "临时分段文件属于另一文件，已删除",
    "临时分段文件无法读取，已删除",
    "临时分段文件中一条记录读回不符，已丢弃该记录",
};

// Bytes fetched ahead survive the end of a start in the side file, and the
// next start uses them and removes it.
TEST_F(SegmentedDownloadTest, SideFileOfThisFileIsUsedAndRemoved) {
  leaveSideFile();
  const std::int64_t ahead = sideBytes();
  ASSERT_GT(ahead, 0);
  Notices notices;
  HttpDownloader downloader(withConnections(8));
  notices.attach(downloader);
  downloader.runDownload(pacedFile(), localPath());
  EXPECT_EQ(localBytes(), patternBytes(0, kPaced));
  EXPECT_FALSE(std::filesystem::exists(sidePath()));
  // Its bytes counted as present from the first notice on.
  ASSERT_FALSE(notices.progress().empty());
  ASSERT_FALSE(notices.starts().empty());
  EXPECT_GT(notices.progress().front().done, static_cast<double>(notices.starts().front().first));
  for (const auto& line : kSideFileLines) EXPECT_FALSE(debug_.hasLine(line)) << line;
}

TEST_F(SegmentedDownloadTest, SideFileOfAnotherFileOrDamagedIsDroppedAsFarAsItMust) {
  struct Case {
    const char* what;
    std::string url;
    std::string expected;
    void (*spoil)(const std::filesystem::path& local, const std::filesystem::path& side);
    std::string line;
  };
  const std::vector<Case> cases = {
      // Another file of the same length, with no record of where the local
      // file came from (as an earlier launcher left it): the side file's own
      // seal tells its bytes from this file's.
      {"another file, no record", Nginx::http("/paced/other.bin"), invertedBytes(kPaced),
       [](const std::filesystem::path& local, const std::filesystem::path&) {
         std::filesystem::remove(local.string() + ".source");
       },
       "临时分段文件属于另一文件，已删除"},
      {"header damaged", pacedFile(), patternBytes(0, kPaced),
       [](const std::filesystem::path&, const std::filesystem::path& side) {
         std::string bytes = vyrn::test::readBytes(side);
         bytes[0] = 'X';
         vyrn::test::writeBytes(side, bytes);
       },
       "临时分段文件无法读取，已删除"},
      {"truncated in a record", pacedFile(), patternBytes(0, kPaced),
       [](const std::filesystem::path&, const std::filesystem::path& side) {
         std::filesystem::resize_file(side, std::filesystem::file_size(side) - 1000);
       },
       "临时分段文件中部分记录无效，已丢弃这些记录"},
      {"a record's bytes damaged", pacedFile(), patternBytes(0, kPaced),
       [](const std::filesystem::path&, const std::filesystem::path& side) {
         std::string bytes = vyrn::test::readBytes(side);
         bytes[bytes.size() - 10] = static_cast<char>(bytes[bytes.size() - 10] ^ 0x55);
         vyrn::test::writeBytes(side, bytes);
       },
       "临时分段文件中部分记录无效，已丢弃这些记录"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* suffix : {"", ".parts", ".source"}) std::filesystem::remove(vyrn::test::fsPath(localPath() + suffix));
    debug_.clear();
    leaveSideFile();
    c.spoil(vyrn::test::fsPath(localPath()), sidePath());
    // Only the side file is in question here: the next download starts from an empty file.
    vyrn::test::writeBytes(vyrn::test::fsPath(localPath()), "");
    HttpDownloader downloader(withConnections(8));
    downloader.runDownload(c.url, localPath());
    EXPECT_TRUE(localBytes() == c.expected) << "the downloaded file differs";
    EXPECT_FALSE(std::filesystem::exists(sidePath()));
    for (const auto& line : kSideFileLines) EXPECT_EQ(debug_.hasLine(line), line == c.line) << line;
  }
}

}  // namespace
