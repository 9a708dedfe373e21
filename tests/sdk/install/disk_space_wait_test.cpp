// Waiting for room on a full disk, with the volume's measure and the clock
// in the test's hands, and the sizes the player reads in the label.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "sdk/install/disk_space_wait.h"
#include "support/pause_recorder.h"

namespace {

using namespace std::chrono_literals;
using vyrn::sdk::DiskSpaceSettings;
using vyrn::sdk::DiskSpaceWait;

constexpr std::int64_t KiB = 1024, MiB = 1024 * KiB, GiB = 1024 * MiB;

TEST(DiskSizeText, ReadsLikeExplorerWithOneDecimal) {
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0 KB"},
      {512, "0.5 KB"},
      {1536, "1.5 KB"},
      {300 * MiB, "300 MB"},
      {999 * MiB, "999 MB"},
      {1000 * MiB, "1 GB"},  // the next unit from 1000 on, like Explorer
      {1228 * MiB, "1.2 GB"},
      {GiB + GiB / 2, "1.5 GB"},
      {20 * GiB, "20 GB"},
      {5000 * GiB, "5000 GB"},  // no unit past GB
      {-5, "0 KB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(vyrn::sdk::diskSizeText(bytes), text) << bytes;
  EXPECT_EQ(vyrn::sdk::diskSpaceShortText(1228 * MiB, 300 * MiB), "磁盘空间不足：还需 1.2 GB，可用 300 MB");
}

// A volume whose free bytes the test lists, one per look; the last repeats.
struct Volume {
  std::deque<std::int64_t> free;
  std::vector<std::wstring> paths;
  vyrn::sdk::FreeSpaceFunction function() {
    return [this](const std::wstring& path) {
      paths.push_back(path);
      const std::int64_t bytes = free.front();
      if (free.size() > 1) free.pop_front();
      return bytes;
    };
  }
};

struct Wait {
  Volume volume;
  vyrn::test::PauseRecorder clock{100};
  std::vector<std::pair<std::int64_t, std::int64_t>> told;
  DiskSpaceWait make(std::int64_t margin = 10) {
    DiskSpaceSettings settings;
    settings.marginBytes = margin;
    settings.recheck = 3s;
    settings.freeSpace = volume.function();
    settings.pause = clock.function();
    return DiskSpaceWait(settings, [this](std::int64_t needed, std::int64_t free) { told.emplace_back(needed, free); });
  }
};

TEST(DiskSpaceWait, TellsEachShortLookAndGoesOnOnceThereIsRoom) {
  Wait wait;
  wait.volume.free = {100, 500, 1010};
  EXPECT_TRUE(wait.make().waitForRoom(L"C:\\game\\vyrn.cache", 1000));
  EXPECT_EQ(wait.told, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1010, 100}, {1010, 500}}));
  EXPECT_EQ(wait.clock.pauses(), (std::vector<std::chrono::milliseconds>{3s, 3s}));
  EXPECT_EQ(wait.volume.paths.front(), L"C:\\game\\vyrn.cache");
}

TEST(DiskSpaceWait, RoomOrAnUnmeasurableVolumeGoesOnAtOnce) {
  for (const std::int64_t free : {std::int64_t{1010}, std::int64_t{-1}}) {
    Wait wait;
    wait.volume.free = {free};
    EXPECT_TRUE(wait.make().waitForRoom(L"C:\\game", 1000)) << free;
    EXPECT_TRUE(wait.told.empty()) << free;
    EXPECT_TRUE(wait.clock.pauses().empty()) << free;
  }
}

TEST(DiskSpaceWait, EndsWhenThePauseGivesUp) {
  Wait wait;
  wait.clock = vyrn::test::PauseRecorder(1);
  wait.volume.free = {0};
  EXPECT_FALSE(wait.make().waitForRoom(L"C:\\game", 1000));
  EXPECT_EQ(wait.clock.pauses().size(), 2u);
}

// After a failed write: a volume short of room is waited for; one with room
// (or one that cannot be measured) is not, the failure has another reason.
TEST(DiskSpaceWait, TellsAFullVolumeFromAFailureRoomDoesNotExplain) {
  for (const auto& [free, lacks] : std::vector<std::pair<std::int64_t, bool>>{{GiB, false}, {-1, false}, {1009, true}}) {
    Wait wait;
    wait.volume.free = {free};
    EXPECT_EQ(wait.make().lacksRoom(L"C:\\game", 1000), lacks) << free;
    EXPECT_TRUE(wait.told.empty());
    EXPECT_TRUE(wait.clock.pauses().empty());
  }
}

}  // namespace
