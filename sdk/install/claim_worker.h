#pragma once
// Claims of a growing download, made on a thread of their own. A claim
// flushes the local file to the disk and then has the record claim those
// bytes; on a hard disk the flush of a second's bytes can take a good part of
// a second, and the writer must go on storing what arrives meanwhile, or
// every connection would stall with it. One claim runs at a time; a request
// made while one runs waits, and a later request replaces it (its length
// covers the earlier one).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vyrn::sdk {

class ClaimWorker {
 public:
  // Makes one claim of length bytes; on failure returns the system's reason.
  using Claim = std::function<std::optional<std::string>(std::int64_t length)>;

  explicit ClaimWorker(Claim claim) : claim_(std::move(claim)) {}
  ~ClaimWorker();
  ClaimWorker(const ClaimWorker&) = delete;
  ClaimWorker& operator=(const ClaimWorker&) = delete;

  // Asks for a claim of length bytes. False once a claim has failed.
  bool request(std::int64_t length);
  // Waits until every request is claimed. False once a claim has failed.
  bool settle();
  // The reason the claim that failed gave ("" while none failed).
  std::string error() const;

 private:
  void run();

  Claim claim_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::int64_t> waiting_;
  bool claiming_ = false;
  bool stopping_ = false;
  std::optional<std::string> failure_;
  std::thread thread_;
};

}  // namespace vyrn::sdk
