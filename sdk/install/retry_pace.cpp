/*
 * Paces the install's retries. An attempt that stored bytes is followed by a short fixed pause. An
 * attempt that stored nothing is followed by a doubling pause, scaled by jitter or replaced by the
 * server's wait. step_ is guarded by mutex_ across threads, and the pause function runs outside
 * the lock.
 */
#include "sdk/install/retry_pace.h"

#include <algorithm>
#include <random>
#include <thread>

#include "platform/debug_output.h"

namespace ObrelSdk {

bool sleepPause(std::chrono::milliseconds pause) {
  std::this_thread::sleep_for(pause);
  return true;
}

double randomJitter() {
  thread_local std::minstd_rand generator(std::random_device{}());
  return std::uniform_real_distribution<double>(0.8, 1.2)(generator);
}

double noJitter() { return 1.0; }

RetryPace::RetryPace(PauseFunction pause, JitterFunction jitter, Teller teller)
    : pause_(pause ? std::move(pause) : PauseFunction(sleepPause)),
      jitter_(jitter ? std::move(jitter) : JitterFunction(randomJitter)),
      teller_(std::move(teller)) {}

void RetryPace::progressed() {
  std::lock_guard<std::mutex> lock(mutex_);
  step_ = kFirstPause;
}

bool RetryPace::afterProgress() {
  progressed();
  return pause_(kAfterProgress);
}

std::chrono::milliseconds RetryPace::nextFailurePause() {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::chrono::milliseconds nominal = step_;
  step_ = std::min(step_ * 2, kLongestPause);
  // The clamp bounds any supplied jitter. Example: a step of 4000 ms with a factor of 0.9 gives
  // 3600 ms; the +0.5 rounds to the nearest millisecond.
  const double factor = std::clamp(jitter_(), 0.5, 1.5);
  return std::chrono::milliseconds(static_cast<long long>(static_cast<double>(nominal.count()) * factor + 0.5));
}

bool RetryPace::afterFailure(const vyrn::sdk::RetryCause& cause) {
  std::chrono::milliseconds pause = nextFailurePause();
  if (cause.retryAfter.count() > 0)
    pause = std::min<std::chrono::milliseconds>(cause.retryAfter, kLongestServerWait);
  vyrn::platform::debugOutput(vyrn::sdk::debugLine(cause, pause));
  if (teller_) teller_(cause, pause);
  return pause_(pause);
}

}  // namespace ObrelSdk
