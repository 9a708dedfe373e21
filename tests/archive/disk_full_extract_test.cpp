// Extraction on a full disk, met for real on a small tmpfs: the room is
// asked for before anything is written, a write that fails is told apart
// from a bad archive, and the same archive extracts once there is room.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "archive_test_util.h"
#include "sdk/install/bit7z_tool.h"
#include "support/temp_folder.h"
#include "support/tmpfs_mount.h"

namespace vyrn::test {
namespace {

constexpr std::int64_t KiB = 1024, MiB = 1024 * KiB;

struct Ends {
  std::optional<std::wstring> finished;
  std::optional<std::string> failed;
  std::optional<std::string> storageFailed;
};

ObrelSdk::Bit7zTool toolFor(Ends& ends) {
  ObrelSdk::Bit7zTool tool;
  tool.mLibraryPath = modulePath();
  tool.mFinishCallback = [&ends](std::wstring archive) { ends.finished = std::move(archive); };
  tool.mErrorCallback = [&ends](std::wstring, std::string error) { ends.failed = std::move(error); };
  tool.mStorageErrorCallback = [&ends](std::wstring, std::string error) { ends.storageFailed = std::move(error); };
  return tool;
}

class DiskFullExtraction : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!disk_.mounted()) GTEST_SKIP() << "no tmpfs for a full disk: " << disk_.error();
  }
  fs::path game() const { return disk_.folder() / "vyrn"; }

  TempFolder temp_;
  // tree.7z unpacks to about 2.6 MB.
  TmpfsMount disk_{temp_.path() / "disk", 1 * MiB};
};

TEST_F(DiskFullExtraction, RoomIsAskedForBeforeAnythingIsWritten) {
  Ends ends;
  ObrelSdk::Bit7zTool tool = toolFor(ends);
  std::optional<std::uint64_t> asked;
  tool.mRoomCallback = [&asked](std::uint64_t bytes) {
    asked = bytes;
    return false;  // the wait was given up
  };
  tool.runExtraction(archivePath("tree.7z"), widePath(game()));
  ASSERT_TRUE(asked);
  EXPECT_GT(*asked, static_cast<std::uint64_t>(2 * MiB));
  EXPECT_FALSE(ends.finished || ends.failed || ends.storageFailed) << "a wait given up reports nothing";
  EXPECT_FALSE(fs::exists(game()));
}

TEST_F(DiskFullExtraction, AFailedWriteKeepsTheArchiveSoundAndExtractsOnceThereIsRoom) {
  Ends ends;
  ObrelSdk::Bit7zTool tool = toolFor(ends);
  tool.mRoomCallback = [](std::uint64_t) { return true; };  // a measure that missed what filled the disk
  tool.runExtraction(archivePath("tree.7z"), widePath(game()));
  ASSERT_TRUE(ends.storageFailed) << (ends.failed ? *ends.failed : "finished");
  // The system's reason, for the player's label.
  EXPECT_EQ(*ends.storageFailed, std::strerror(ENOSPC));
  EXPECT_FALSE(ends.failed);
  EXPECT_FALSE(ends.finished);

  ASSERT_TRUE(disk_.resize(16 * MiB));
  Ends again;
  toolFor(again).runExtraction(archivePath("tree.7z"), widePath(game()));
  ASSERT_TRUE(again.finished) << (again.storageFailed ? *again.storageFailed : again.failed ? *again.failed : "");
  EXPECT_EQ(snapshot(game()), snapshot(archivesFolder() / "tree"));
}

}  // namespace
}  // namespace vyrn::test
