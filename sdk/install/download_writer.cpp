/*
 * Runs one storing thread fed by a queue of filled buffers, while the receiving side takes empty
 * buffers from a pool that grows to bufferCount_. acquire hands out a free buffer or blocks on
 * freed_; submit queues a filled one and wakes the thread through queued_. run stores buffers in
 * queue order and returns each to the pool. After a failed store, acquire returns null and submit
 * recycles buffers instead of queuing them.
 */
#include "sdk/install/download_writer.h"

#include <system_error>
#include <utility>

namespace vyrn::sdk {

DownloadWriter::DownloadWriter(Store store, std::size_t bufferCount, std::size_t bufferBytes)
    : store_(std::move(store)), bufferCount_(bufferCount), bufferBytes_(bufferBytes) {}

DownloadWriter::~DownloadWriter() { finish(); }

bool DownloadWriter::start() {
  try {
    thread_ = std::thread(&DownloadWriter::run, this);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

ReceiveBuffer* DownloadWriter::acquire() {
  std::unique_lock<std::mutex> lock(mutex_);
  // A buffer is allocated only when none is free and fewer than bufferCount_ exist, so a receiver
  // that keeps pace never holds more memory than it uses.
  if (free_.empty() && buffers_.size() < bufferCount_ && !failed_) {
    auto buffer = std::make_unique<ReceiveBuffer>();
    buffer->capacity = bufferBytes_;
    buffer->bytes = std::make_unique<char[]>(bufferBytes_);
    buffers_.push_back(std::move(buffer));
    free_.push_back(buffers_.back().get());
  }
  if (free_.empty() && !failed_) {
    const auto began = std::chrono::steady_clock::now();
    // Woken when run or submit frees a buffer, or when a store fails; the time spent here adds up
    // in waited_.
    freed_.wait(lock, [this] { return !free_.empty() || failed_; });
    waited_ += std::chrono::steady_clock::now() - began;
  }
  if (failed_) return nullptr;
  ReceiveBuffer* buffer = free_.back();
  free_.pop_back();
  // A recycled buffer still holds its last size, so it is reset before reuse; offset is left for
  // the caller to set.
  buffer->size = 0;
  return buffer;
}

void DownloadWriter::submit(ReceiveBuffer* buffer) {
  if (buffer == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty buffer, or any buffer arriving after a failure, is never stored, so it goes straight
  // back to the pool and wakes a waiting acquire.
  if (buffer->size == 0 || failed_) {
    free_.push_back(buffer);
    freed_.notify_one();
    return;
  }
  queue_.push_back(buffer);
  queued_.notify_one();
}

bool DownloadWriter::finish() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    queued_.notify_one();
  }
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  // After join, the queue is empty whenever the thread ran; buffers are left queued only if start
  // never ran the thread, and then the result is false.
  return !failed_ && queue_.empty();
}

bool DownloadWriter::failed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

void DownloadWriter::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return !queue_.empty() || stopping_; });
    if (queue_.empty()) return;  // stopping, and everything is stored
    ReceiveBuffer* buffer = queue_.front();
    queue_.pop_front();
    // The lock is released while storing so acquire and submit go on meanwhile; only this thread
    // touches the buffer until it is back in free_.
    lock.unlock();
    const auto began = std::chrono::steady_clock::now();
    const bool stored = store_(buffer->offset, buffer->bytes.get(), buffer->size);
    busyNs_.fetch_add(std::chrono::nanoseconds(std::chrono::steady_clock::now() - began).count(),
                      std::memory_order_relaxed);
    lock.lock();
    free_.push_back(buffer);
    if (!stored) {
      // Later bytes would leave a gap: drop them and let the receiver see it.
      failed_ = true;
      for (ReceiveBuffer* left : queue_) free_.push_back(left);
      queue_.clear();
    }
    freed_.notify_one();
  }
}

}  // namespace vyrn::sdk
