/*
 * RetryPace waits through an injected pause function before each retry. The wait doubles from 1 s
 * up to 60 s after failures, and a random shift of up to a fifth either way spreads it. Stored
 * bytes restart the growth. Each growing wait is reported with its cause to an optional callback.
 * Once the pause function gives up, afterFailure returns false and the retries end.
 */
#include "sdk/install/retry_pace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/pause_recorder.h"

namespace {

using std::chrono::milliseconds;
using vyrn::sdk::RetryCause;

const RetryCause kRefused = RetryCause::of(RetryCause::Kind::HttpStatus, 403);

TEST(RetryPace, FailuresWaitLongerEachTimeUpToAMinuteAndStoredBytesStartThemOver) {
  vyrn::test::PauseRecorder clock(100);
  std::vector<std::pair<long, milliseconds>> told;
  ObrelSdk::RetryPace pace(clock.function(), ObrelSdk::noJitter,
                           [&](const RetryCause& cause, milliseconds pause) { told.emplace_back(cause.status, pause); });
  // Eight failures give 1, 2, 4, 8, 16 and 32 s, then 60 s twice.
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(pace.afterFailure(kRefused));
  // afterProgress waits 500 ms, half the first step, and restarts the growth, so the next two
  // failures wait 1 s and then 2 s.
  EXPECT_TRUE(pace.afterProgress());  // an attempt that stored bytes
  EXPECT_TRUE(pace.afterFailure(kRefused));
  EXPECT_TRUE(pace.afterFailure(kRefused));
  // progressed() restarts the growth without waiting, so the following failure is back at 1 s.
  pace.progressed();  // bytes stored, then the write failed
  EXPECT_TRUE(pace.afterFailure(kRefused));
  const std::vector<milliseconds> expected{
      milliseconds(1000),  milliseconds(2000),  milliseconds(4000),  milliseconds(8000),
      milliseconds(16000), milliseconds(32000), milliseconds(60000), milliseconds(60000),
      milliseconds(500),   milliseconds(1000),  milliseconds(2000),  milliseconds(1000)};
  EXPECT_EQ(clock.pauses(), expected);
  // Twelve pauses were recorded but only eleven reported, because the 500 ms after progress goes
  // unreported.
  ASSERT_EQ(told.size(), 11u) << "every growing wait is told; the short one after progress is not";
  EXPECT_EQ(told.front(), std::make_pair(403L, milliseconds(1000)));
}

// Players cut off together come back spread over a fifth either way.
TEST(RetryPace, TheRandomShiftStaysWithinAFifthAndVaries) {
  vyrn::test::PauseRecorder clock(1000);
  std::vector<milliseconds> pauses;
  for (int i = 0; i < 200; ++i) {
    // A fresh pace each round, with the default jitter, so every recorded pause is a shifted first
    // step of 1000 ms.
    ObrelSdk::RetryPace pace(clock.function());
    pace.afterFailure(kRefused);
  }
  const auto all = clock.pauses();
  const auto [low, high] = std::minmax_element(all.begin(), all.end());
  // A fifth of 1000 ms either way bounds the pauses to 800-1200 ms. A spread above 200 ms shows
  // the shift actually varies.
  EXPECT_GE(*low, milliseconds(800));
  EXPECT_LE(*high, milliseconds(1200));
  EXPECT_GT(*high - *low, milliseconds(200));
}

TEST(RetryPace, APauseThatGivesUpEndsTheRetries) {
  vyrn::test::PauseRecorder clock(1);
  ObrelSdk::RetryPace pace(clock.function(), ObrelSdk::noJitter);
  EXPECT_TRUE(pace.afterFailure(kRefused));
  // The second pause gives up, so this afterFailure reports that no retry follows.
  EXPECT_FALSE(pace.afterFailure(kRefused));
}

}  // namespace
