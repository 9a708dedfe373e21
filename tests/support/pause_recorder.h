#pragma once
// A clock the test controls for retry pauses: every pause is recorded and
// returns at once; after `allowed` pauses it ends the retries, so no worker
// keeps going after its test.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "sdk/install/retry_pace.h"

namespace vyrn::test {

class PauseRecorder {
 public:
  explicit PauseRecorder(std::size_t allowed) : state_(std::make_shared<State>()) { state_->allowed = allowed; }

  // The pause function to hand in; it shares this recorder's record.
  ObrelSdk::PauseFunction function() const {
    auto state = state_;
    return [state](std::chrono::milliseconds pause) {
      std::lock_guard<std::mutex> lock(state->mutex);
      state->pauses.push_back(pause);
      state->changed.notify_all();
      return state->pauses.size() <= state->allowed;
    };
  }

  std::vector<std::chrono::milliseconds> pauses() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->pauses;
  }

  // Waits until `count` pauses were asked for; false on time-out.
  bool waitFor(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return state_->pauses.size() >= count; });
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::chrono::milliseconds> pauses;
    std::size_t allowed = 0;
  };
  std::shared_ptr<State> state_;
};

}  // namespace vyrn::test
