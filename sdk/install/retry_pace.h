#pragma once
// The one pace of every retry in the install: the size query, the download
// attempts, writes that failed and the extraction. An attempt that stored
// bytes is followed by a short pause, so a long download cut into attempts
// goes on at once. A try that stored nothing waits longer each time (1 s,
// doubling, at most 60 s, each wait shifted by up to a fifth either way so
// that players cut off together do not come back together), and that wait is
// told, with its cause, to whoever shows it. Any stored byte starts the
// growing waits over.

#include <chrono>
#include <functional>
#include <mutex>

#include "sdk/install/retry_cause.h"

namespace ObrelSdk {

// Waits the given pause; false asks the caller to give up its retries. The
// launcher's pause always waits and returns true; tests hand in their own
// clock so no test sleeps through a schedule.
using PauseFunction = std::function<bool(std::chrono::milliseconds)>;

// Sleeps on the calling thread and returns true.
bool sleepPause(std::chrono::milliseconds pause);

// A factor the nominal wait is multiplied by: randomJitter's lies in
// [0.8, 1.2]; noJitter's is 1 (tests that check the schedule).
using JitterFunction = std::function<double()>;
double randomJitter();
double noJitter();

class RetryPace {
 public:
  static constexpr std::chrono::milliseconds kAfterProgress{500};
  static constexpr std::chrono::milliseconds kFirstPause{1000};
  static constexpr std::chrono::milliseconds kLongestPause{60000};
  // The longest wait a server's Retry-After is obeyed for.
  static constexpr std::chrono::milliseconds kLongestServerWait{600000};

  // A wait about to begin: its cause and length.
  using Teller = std::function<void(const vyrn::sdk::RetryCause& cause, std::chrono::milliseconds pause)>;

  explicit RetryPace(PauseFunction pause = sleepPause, JitterFunction jitter = randomJitter, Teller teller = {});
  RetryPace(const RetryPace&) = delete;
  RetryPace& operator=(const RetryPace&) = delete;

  // Bytes were stored: the next failure waits the first pause again.
  void progressed();
  // After an attempt that stored bytes: the short pause, not told. False:
  // the pause function ends the retries.
  bool afterProgress();
  // After a try that stored nothing: the growing pause, or the wait the
  // server asked for (at most kLongestServerWait), told to the teller and in
  // a debug line. False: the pause function ends the retries.
  bool afterFailure(const vyrn::sdk::RetryCause& cause);

 private:
  std::chrono::milliseconds nextFailurePause();

  PauseFunction pause_;
  JitterFunction jitter_;
  Teller teller_;
  std::mutex mutex_;  // the main window's rounds and its download worker share one pace
  std::chrono::milliseconds step_ = kFirstPause;
};

}  // namespace ObrelSdk
