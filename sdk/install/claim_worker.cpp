#include "sdk/install/claim_worker.h"

#include <system_error>
#include <utility>

namespace vyrn::sdk {

ClaimWorker::~ClaimWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool ClaimWorker::request(std::int64_t length) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (failure_) return false;
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&ClaimWorker::run, this);
    } catch (const std::system_error&) {
      // No thread to spare: the claim is made here, as it was before.
      failure_ = claim_(length);
      return !failure_;
    }
  }
  waiting_ = length;
  changed_.notify_all();
  return true;
}

bool ClaimWorker::settle() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return (!waiting_ && !claiming_) || failure_; });
  return !failure_;
}

std::string ClaimWorker::error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failure_.value_or("");
}

void ClaimWorker::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return waiting_ || stopping_; });
    // Stopping: a claim still waiting is made first, so settle() is never needed before the end.
    if (!waiting_) return;
    const std::int64_t length = *std::exchange(waiting_, std::nullopt);
    claiming_ = true;
    lock.unlock();
    std::optional<std::string> failed = claim_(length);
    lock.lock();
    claiming_ = false;
    if (failed) {
      failure_ = std::move(failed);
      waiting_.reset();
    }
    changed_.notify_all();
    if (failure_) return;
  }
}

}  // namespace vyrn::sdk
