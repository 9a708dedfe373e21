/*
 * Checks that RetryBackoff's pauses double from one second, stop growing at one minute, and begin
 * again at one second after reset().
 */
#include "sdk/install/retry_backoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using std::chrono::milliseconds;

TEST(RetryBackoff, DoublesFromOneSecondUpToOneMinuteAndStartsOverAfterReset) {
  ObrelSdk::RetryBackoff backoff;
  std::vector<milliseconds> pauses;
  // Nine calls: 1, 2, 4, 8, 16 and 32 s; the next doubling would be 64 s, over the cap, so 60 s
  // repeats from the seventh call on.
  for (int i = 0; i < 9; ++i) pauses.push_back(backoff.next());
  const std::vector<milliseconds> expected{milliseconds(1000),  milliseconds(2000),  milliseconds(4000),
                                           milliseconds(8000),  milliseconds(16000), milliseconds(32000),
                                           milliseconds(60000), milliseconds(60000), milliseconds(60000)};
  EXPECT_EQ(pauses, expected);
  // reset() drops the doubling, so the next two calls give 1 s and then 2 s again.
  backoff.reset();
  EXPECT_EQ(backoff.next(), milliseconds(1000));
  EXPECT_EQ(backoff.next(), milliseconds(2000));
}

}  // namespace
