#pragma once
// One download attempt over one or more connections, driven by libcurl's
// multi interface on the calling thread. Connections fetch the pieces the
// planner gives them, as many as the tuner wants; received bytes go to the
// writer in its buffers, tagged with their offset.

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sdk/install/connection_tuner.h"
#include "sdk/net/curl_easy.h"
#include "sdk/install/download_writer.h"
#include "sdk/install/piece_planner.h"
#include "sdk/install/range_reply.h"
#include "sdk/net/proxy_resolver.h"

namespace vyrn::sdk {

// An answer that takes this long to begin comes over a long path: a new
// request per piece would idle each connection that long.
inline constexpr std::chrono::milliseconds kLongPathWait{20};
// Connections to the server at any moment, successors and those opened ahead
// included: more reads as a flood to a CDN's per-address rules.
inline constexpr int kMostConnections = 8;

class SegmentedTransfer {
 public:
  enum class Outcome {
    Complete,       // every piece received (and handed to the writer)
    Failed,         // a transfer error or the time limit: try again
    StoreFailed,    // the writer could not store
    RangeIgnored,   // the file's end was answered with the whole file
    RemoteChanged,  // some request was answered with another file's bytes
    HttpError,      // the file's end was refused
    SingleStream,   // a range was not served as asked: use one stream
  };

  struct Settings {
    std::string url;
    std::int64_t total = 0;
    std::int64_t prefix = 0;   // the local file's length when the attempt began
    std::int64_t present = 0;  // bytes already stored, the side file's included
    std::string validator;     // every answer must agree with it
    std::string ifRange;       // sent as If-Range with every ranged request (strong only)
    std::chrono::milliseconds timeLimit{30000};
    // The server sends the whole file every time: rather than cut the
    // attempt at timeLimit, end it only when it stalls (under 1 KiB/s over
    // timeLimit), or it could never deliver a file that takes longer.
    bool untilStalled = false;
    std::function<ProxyUse(CURL*)> prepare;  // settings every request shares (TLS, proxy)
    // Answers were seen to take kLongPathWait or more to begin: pieces are
    // equal shares of what is left from the first one on.
    bool longPath = false;
    // Over a long path, a connection near the end of its piece hands the
    // next one to a successor, asked an answer's wait ahead, so that
    // receiving never pauses for a request. The writer must have a buffer
    // for each connection and its successor.
    bool handOff = false;
    // Connections left open in the shared pool by earlier requests.
    int pooled = 0;
  };
  // Bytes present (stored or received) and the attempt's average rate.
  using Progress = std::function<void(std::int64_t present, double bytesPerSecond)>;

  SegmentedTransfer(Settings settings, PiecePlanner& planner, ConnectionTuner& tuner, DownloadWriter& writer);
  ~SegmentedTransfer();
  SegmentedTransfer(const SegmentedTransfer&) = delete;
  SegmentedTransfer& operator=(const SegmentedTransfer&) = delete;

  Outcome run(const Progress& progress);

  // Status of the response that decided the outcome, and libcurl's result of
  // the transfer that failed.
  long status() const { return status_; }
  CURLcode result() const { return result_; }
  // The proxy that transfer took (empty: DIRECT).
  const std::string& proxy() const { return proxy_; }
  // Whether some answer shed load (429, 503, 514), and the longest wait such answers asked for.
  bool throttled() const { return throttled_; }
  std::chrono::seconds retryAfter() const { return retryAfter_; }
  // Whether an answer of this attempt, or of an earlier one, showed a long path.
  bool longPath() const { return longPath_; }
  // Connections it leaves open in the shared pool.
  int pooled() const { return std::max(0, openConnections_); }

 private:
  struct Connection;
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* connection);
  static std::size_t onData(char* data, std::size_t size, std::size_t count, void* connection);
  std::size_t receive(Connection& connection, const char* data, std::size_t size);
  static RangeReply::Verdict judgeResponse(Connection& connection);

  Outcome transfer(const Progress& progress);
  // With untilStalled: a window of timeLimit has passed with too few bytes.
  bool stalled(std::chrono::steady_clock::time_point now);
  bool addConnection(int piece);
  // Adds connections, with pieces, up to the tuner's count.
  void addWanted();
  // Starts successors for the connections whose piece ends within an answer's wait.
  void handOff(std::chrono::steady_clock::time_point now);
  // Connections not yet handed off: the ones the tuner's count is about.
  int leading() const;
  // Whether connections hand their next pieces to successors now.
  bool handingOff() const;
  // What is left is shared among this many pieces at a time.
  int sharers() const;
  bool startPiece(Connection& connection, int piece);
  void stopConnection(Connection& connection);
  bool finished(Connection& connection, CURLcode result, Outcome& outcome);
  static Outcome outcomeOf(RangeReply::Consequence consequence);
  void flush(Connection& connection);

  Settings settings_;
  PiecePlanner& planner_;
  ConnectionTuner& tuner_;
  DownloadWriter& writer_;
  CurlMulti multi_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::int64_t received_ = 0;
  bool accepted_ = false;              // some response carries the bytes asked for
  bool longPath_ = false;
  // How long answers take to begin on a new connection and on one left open
  // by an earlier request: how far ahead a successor is asked.
  std::chrono::steady_clock::duration newAnswer_{};
  std::chrono::steady_clock::duration reusedAnswer_{};
  // Connections open: those the pool held when the attempt began and those
  // it opened, less those it closed; the ones no request uses are idle.
  int openConnections_ = 0;
  std::chrono::nanoseconds idle_{0};  // time spent waiting for the network
  long status_ = 0;
  CURLcode result_ = CURLE_OK;
  std::string proxy_;
  bool throttled_ = false;
  std::chrono::seconds retryAfter_{0};
  std::chrono::steady_clock::time_point deadline_;
  struct Window {
    std::chrono::steady_clock::time_point began;
    std::int64_t received = 0;
  } window_;
};

}  // namespace vyrn::sdk
