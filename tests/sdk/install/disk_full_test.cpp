// The downloader on a full disk, met for real: the local file lives on a
// small tmpfs, nginx serves a larger file. Nothing is requested while the
// volume lacks room, and once it is grown the file completes byte for byte.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sdk/install/download_peers.h"
#include "platform/disk_space.h"
#include "platform/files.h"
#include "sdk/install/http_downloader.h"
#include "support/debug_capture.h"
#include "support/file_util.h"
#include "support/temp_folder.h"
#include "support/tmpfs_mount.h"

namespace {

using namespace std::chrono_literals;
using ObrelSdk::HttpDownloader;
using vyrn::test::Nginx;

constexpr std::int64_t KiB = 1024, MiB = 1024 * KiB;
constexpr std::int64_t kFileBytes = 8 * MiB;  // disk/file.bin of the nginx fixture
constexpr char kUri[] = "/disk/file.bin";

// What the downloader said about the volume, from its worker.
struct ShortNotices {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::int64_t, std::int64_t>> seen;

  bool waitFor(size_t count, std::chrono::seconds timeout = 30s) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, timeout, [&] { return seen.size() >= count; });
  }
  size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return seen.size();
  }
  std::pair<std::int64_t, std::int64_t> last() {
    std::lock_guard<std::mutex> lock(mutex);
    return seen.back();
  }
};

class DiskFullDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!disk_.mounted()) GTEST_SKIP() << "no tmpfs for a full disk: " << disk_.error();
  }
  void TearDown() override {
    if (worker_.joinable()) {
      disk_.resize(64 * MiB);  // lets a worker that is still waiting end
      worker_.join();
    }
  }

  std::string localPath() const { return disk_.folder().string() + "\\game.cache"; }

  // Runs a whole download on a worker: one connection, a small margin, a
  // quick second look at the volume.
  void start(vyrn::sdk::FreeSpaceFunction freeSpace = {}) {
    ObrelSdk::DownloadOptions options;
    options.connections = {1, 1};
    options.diskSpace.marginBytes = 256 * KiB;
    options.diskSpace.recheck = 200ms;
    options.diskSpace.freeSpace = std::move(freeSpace);
    HttpDownloader downloader(options);
    notices_.attach(downloader);
    downloader.m_DiskSpaceShortCallBack = [shorts = shorts_](std::int64_t needed, std::int64_t free) {
      std::lock_guard<std::mutex> lock(shorts->mutex);
      shorts->seen.emplace_back(needed, free);
      shorts->changed.notify_all();
    };
    worker_ = std::thread([downloader, url = Nginx::http(kUri), path = localPath()]() mutable {
      downloader.runDownload(url, path);
    });
  }

  // Requests for the file: the access log is written as each one ends.
  size_t requests() const {
    std::this_thread::sleep_for(300ms);
    return Nginx::requestsFor(kUri).size();
  }

  void expectCompleteAfterGrowing() {
    ASSERT_TRUE(disk_.resize(32 * MiB));
    ASSERT_TRUE(notices_.waitFinished(60s));
    worker_.join();
    EXPECT_EQ(vyrn::test::readBytes(vyrn::test::fsPath(localPath())), vyrn::test::patternBytes(0, kFileBytes));
  }

  vyrn::test::TempFolder temp_;
  vyrn::test::TmpfsMount disk_{temp_.path() / "disk", 2 * MiB};
  vyrn::test::DebugCapture debug_;
  vyrn::test::Notices notices_;
  std::shared_ptr<ShortNotices> shorts_ = std::make_shared<ShortNotices>();
  std::thread worker_;
};

TEST_F(DiskFullDownload, TheVolumeIsMeasuredWhereTheFileIsToBe) {
  const std::int64_t free = vyrn::platform::freeDiskBytes(vyrn::ansiToWide(localPath()));
  EXPECT_GT(free, 2 * MiB - 64 * KiB);
  EXPECT_LE(free, 2 * MiB);
  // A folder still to be made is measured on its nearest existing parent.
  EXPECT_EQ(vyrn::platform::freeDiskBytes(vyrn::ansiToWide(disk_.folder().string() + "\\vyrn\\new\\Game.exe")), free);
}

// Too little room before the download: only the size query is sent while
// the disk is full, the player's label gets the figures, and the download
// goes on by itself once there is room.
TEST_F(DiskFullDownload, NothingIsRequestedUntilThereIsRoom) {
  const size_t before = requests();
  start();
  ASSERT_TRUE(shorts_->waitFor(5)) << "the volume is looked at again every few seconds";
  const auto [needed, free] = shorts_->last();
  EXPECT_EQ(needed, kFileBytes + 256 * KiB);
  EXPECT_LE(free, 2 * MiB);
  EXPECT_EQ(requests(), before + 1) << "only the first request, ended at its answer's headers";
  EXPECT_TRUE(notices_.starts().empty()) << "no attempt began";

  expectCompleteAfterGrowing();
  EXPECT_EQ(requests(), before + 2) << "the first request and one transfer";
  EXPECT_EQ(notices_.starts(), (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, kFileBytes}}));
}

// The volume looked roomy (another program filled it meanwhile): the write
// that fails leads to the same wait, not to a new request every half second,
// and the bytes written before stay and are resumed.
TEST_F(DiskFullDownload, AFailedWriteWaitsForRoomAndResumes) {
  auto looks = std::make_shared<int>(0);
  const size_t before = requests();
  start([looks](const std::wstring& path) -> std::int64_t {
    return ++*looks == 1 ? std::int64_t{1} << 40 : vyrn::platform::freeDiskBytes(path);
  });
  ASSERT_TRUE(shorts_->waitFor(3));
  EXPECT_TRUE(debug_.hasLine(std::string("下载未完成：写文件失败：") + std::strerror(ENOSPC)));
  const size_t whileFull = requests();
  EXPECT_EQ(whileFull, before + 1) << "the first request, whose write failed";
  ASSERT_TRUE(shorts_->waitFor(shorts_->count() + 5));
  EXPECT_EQ(requests(), whileFull) << "nothing more while the disk is full";
  const std::int64_t kept = vyrn::platform::fileLength(vyrn::ansiToWide(localPath()));
  EXPECT_GT(kept, 0);

  expectCompleteAfterGrowing();
  const auto starts = notices_.starts();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[1].first, kept) << "resumed where the full disk stopped it";
}

}  // namespace
