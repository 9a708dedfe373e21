// The speed line of the debug log (unit thresholds are strict) and the
// speed and time left the progress label shows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/install/http_downloader.h"

namespace {

TEST(DownloadSpeedText, PicksTheUnitAboveEachThreshold) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "下载速度0.000000B"},
      {1024, "下载速度1024.000000B"},
      {2048, "下载速度2.000000KB"},
      {1048576, "下载速度1024.000000KB"},
      {1048577, "下载速度1.000001M"},
      {1073741824, "下载速度1024.000000M"},
      {3.0 * 1073741824, "下载速度3.000000G"},
  };
  for (const auto& [speed, text] : cases) EXPECT_EQ(ObrelSdk::downloadSpeedText(speed), text) << speed;
}

// The label's speed and time left: whole units rounded up, nothing without
// a speed or with nothing left.
TEST(DownloadRateText, GivesTheSpeedAndTheTimeLeftInWholeUnits) {
  constexpr double MiB = 1024.0 * 1024.0;
  struct Case {
    double speed;
    double left;
    std::string text;
  };
  const std::vector<Case> cases = {
      {2.1 * MiB, 2.1 * MiB * 220, " 2.1 MB/s 剩余 4 分钟"},
      {2.1 * MiB, 2.1 * MiB * 240, " 2.1 MB/s 剩余 4 分钟"},
      {2.1 * MiB, 2.1 * MiB * 241, " 2.1 MB/s 剩余 5 分钟"},
      {500 * 1024.0, 500 * 1024.0 * 30, " 500 KB/s 剩余 30 秒"},
      {100.0, 1, " 1 KB/s 剩余 1 秒"},
      {MiB, MiB * 3600, " 1.0 MB/s 剩余 1 小时"},
      {MiB, MiB * 3660, " 1.0 MB/s 剩余 1 小时 1 分钟"},
      {0, MiB, ""},
      {MiB, 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ObrelSdk::downloadRateText(c.speed, c.left), c.text) << c.text;
}

}  // namespace
