#pragma once
// Stores received bytes on a thread of its own, so receiving and writing
// overlap. The receiving side fills buffers from a small fixed pool and hands
// them over in order; when every buffer is waiting to be written it blocks,
// which holds the connections back instead of letting memory grow.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace vyrn::sdk {

// Bytes [offset, offset + size) of the remote file.
struct ReceiveBuffer {
  std::int64_t offset = 0;
  std::size_t size = 0;
  std::size_t capacity = 0;
  std::unique_ptr<char[]> bytes;

  std::size_t room() const { return capacity - size; }
};

class DownloadWriter {
 public:
  // Writes one buffer's bytes; false ends the storing for good.
  using Store = std::function<bool(std::int64_t offset, const char* data, std::size_t size)>;

  DownloadWriter(Store store, std::size_t bufferCount, std::size_t bufferBytes);
  ~DownloadWriter();
  DownloadWriter(const DownloadWriter&) = delete;
  DownloadWriter& operator=(const DownloadWriter&) = delete;

  // Starts the thread; false when the system cannot.
  bool start();

  // An empty buffer, waiting for one when all are in use. Null once a store
  // has failed: nothing more will be written.
  ReceiveBuffer* acquire();

  // Queues a buffer for storing (an empty one goes straight back to the pool).
  void submit(ReceiveBuffer* buffer);

  // Stores what is queued and stops the thread. True when every byte handed
  // over was stored.
  bool finish();

  bool failed() const;

  // How long acquire has waited for a free buffer in all: time the receiving
  // side was held back by storing.
  std::chrono::nanoseconds waited() const { return waited_; }
  // How long the thread has spent storing in all.
  std::chrono::nanoseconds busy() const { return std::chrono::nanoseconds(busyNs_.load(std::memory_order_relaxed)); }

 private:
  void run();

  Store store_;
  const std::size_t bufferCount_;
  const std::size_t bufferBytes_;
  std::vector<std::unique_ptr<ReceiveBuffer>> buffers_;  // allocated as first needed
  std::vector<ReceiveBuffer*> free_;
  std::deque<ReceiveBuffer*> queue_;
  mutable std::mutex mutex_;
  std::condition_variable queued_;  // to the writer: work or stop
  std::condition_variable freed_;   // to the receiver: a buffer is free
  bool stopping_ = false;
  bool failed_ = false;
  std::chrono::nanoseconds waited_{0};
  std::atomic<std::int64_t> busyNs_{0};
  std::thread thread_;
};

}  // namespace vyrn::sdk
