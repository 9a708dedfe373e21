/*
 * Hands out failure pauses: next() returns the stored pause and doubles the one after it up to
 * kLongestPause; reset() starts over.
 */
#include "sdk/install/retry_backoff.h"

#include <algorithm>
#include <thread>

namespace ObrelSdk {

bool sleepPause(std::chrono::milliseconds pause) {
  std::this_thread::sleep_for(pause);
  return true;
}

std::chrono::milliseconds RetryBackoff::next() {
  const std::chrono::milliseconds pause = next_;
  next_ = std::min(next_ * 2, kLongestPause);
  return pause;
}

}  // namespace ObrelSdk
