#pragma once
// The growing pause between rounds that keep failing, so that a broken
// package or a sick server is asked again slowly instead of many times a
// second: 1 s, then twice the pause before, at most 60 s.

#include <chrono>
#include <functional>

namespace ObrelSdk {

// Waits the given pause; false asks the caller to give up its retries. The
// launcher's pause always waits and returns true; tests hand in their own
// clock so no test sleeps through a schedule.
using PauseFunction = std::function<bool(std::chrono::milliseconds)>;

// Sleeps on the calling thread and returns true.
bool sleepPause(std::chrono::milliseconds pause);

class RetryBackoff {
 public:
  static constexpr std::chrono::milliseconds kFirstPause{1000};
  static constexpr std::chrono::milliseconds kLongestPause{60000};

  // The pause before the next round; each call doubles the one after it.
  std::chrono::milliseconds next();
  // A round went well: the next failure starts again from the first pause.
  void reset() { next_ = kFirstPause; }

 private:
  std::chrono::milliseconds next_ = kFirstPause;
};

}  // namespace ObrelSdk
