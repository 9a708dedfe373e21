#pragma once
// One download attempt over one or more connections, driven by libcurl's
// multi interface on the calling thread. Without a known size, its first
// request measures the file: a GET from the stored prefix, whose answer's
// headers name the file (handed to `measured`, which decides whether the
// stored bytes continue it and plans the pieces) and whose body is the
// transfer's first bytes. Then connections fetch the pieces the planner
// gives them, as many as the tuner wants; received bytes go to the writer
// in its buffers, tagged with their offset. The attempt ends when complete,
// on an error, or when it stalls; a flowing transfer is never cut.

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/install/connection_tuner.h"
#include "sdk/install/download_writer.h"
#include "sdk/install/long_path.h"
#include "sdk/install/piece_planner.h"
#include "sdk/install/range_reply.h"
#include "sdk/install/remote_file.h"
#include "sdk/net/curl_easy.h"
#include "sdk/net/proxy_resolver.h"

namespace vyrn::sdk {

class SegmentedTransfer {
 public:
  enum class Outcome {
    Complete,       // every piece received (and handed to the writer)
    Failed,         // a transfer error or the time limit: try again
    StoreFailed,    // the writer could not store
    RemoteChanged,  // some request was answered with another file's bytes
    HttpError,      // the file's end was refused
    SingleStream,   // a range was not served as asked: use one stream
    Declined,       // `measured` refused the file its first answer named
  };

  // What `measured` decides about the file the first answer named.
  struct Plan {
    bool go = false;           // false: the attempt ends (Declined)
    std::int64_t prefix = 0;   // the local file's length now
    std::int64_t present = 0;  // bytes stored, the side file's included
    std::string validator;     // every later answer must agree with it
    std::string ifRange;
  };
  // The first answer's file (its url the request's) and whether it is the
  // whole file (a 200); the planner is set up for it before returning.
  using Measured = std::function<Plan(const RemoteFile& file, bool whole)>;

  struct Settings {
    std::string url;
    // 0: unknown, the first request measures the file (see `measured`).
    std::int64_t total = 0;
    std::int64_t prefix = 0;   // the local file's length when the attempt began
    std::int64_t present = 0;  // bytes already stored, the side file's included
    std::string validator;     // every answer must agree with it
    std::string ifRange;       // sent as If-Range with every ranged request (strong only)
    Measured measured;
    // The attempt ends when it receives under 1 KiB/s over this window; a
    // connection's set-up may take as long.
    std::chrono::milliseconds stallWindow{30000};
    std::function<ProxyUse(CURL*)> prepare;  // settings every request shares (TLS, proxy)
    // Whether the path is long, across attempts; null: the attempt's own.
    LongPath* path = nullptr;
    // Over a long path, a connection near the end of its piece hands the
    // next one to a successor, asked an answer's wait ahead, so that
    // receiving never pauses for a request. The writer must have a buffer
    // for each connection and its successor.
    bool handOff = false;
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
  // A proxy's answer to the first request's CONNECT, when it ended there.
  long connectStatus() const { return connectStatus_; }
  // The proxy that transfer took (empty: DIRECT).
  const std::string& proxy() const { return proxy_; }
  // Whether some answer shed load (429, 503, 514), and the longest wait such answers asked for.
  bool throttled() const { return throttled_; }
  std::chrono::seconds retryAfter() const { return retryAfter_; }

 private:
  struct Connection;
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* connection);
  static std::size_t onData(char* data, std::size_t size, std::size_t count, void* connection);
  std::size_t receive(Connection& connection, const char* data, std::size_t size);
  static RangeReply::Verdict judgeResponse(Connection& connection);

  Outcome transfer(const Progress& progress);
  // A window of stallWindow has passed with too few bytes.
  bool stalled(std::chrono::steady_clock::time_point now);
  // The first answer's headers: measures the file and, when `measured`
  // takes it, makes this request the first piece's. False ends the request.
  bool measure(Connection& connection);
  // -1: a new connection measuring the file.
  bool addConnection(int piece);
  // Configures a connection's request and hands it to the multi.
  bool send(Connection& connection);
  void noteThrottling(const Connection& connection);
  // Adds connections, with pieces, up to the tuner's count.
  void addWanted();
  // Starts successors for the connections whose piece ends within an answer's wait.
  void handOff(std::chrono::steady_clock::time_point now);
  // The shortest half of a piece worth taking over: what one connection
  // receives while a request (on a connection left open, or a new one) waits.
  std::int64_t halfWorthARequest(bool reused) const;
  // Connections not yet handed off: the ones the tuner's count is about.
  int leading() const;
  // Whether connections hand their next pieces to successors now.
  bool handingOff() const;
  // What is left is shared among this many pieces at a time.
  int sharers() const;
  bool startPiece(Connection& connection, int piece);
  // The connection asks for the next piece, or without one (or when its
  // request cannot go out) is closed; true: the attempt goes on.
  bool continueOrClose(Connection& connection, std::optional<int> next);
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
  bool measuring_ = false;             // the file's size is not known yet
  std::optional<Outcome> declined_;   // why the first answer's file was not taken
  Connection* held_ = nullptr;         // the first answer's, paused until the others are asked
  LongPath ownPath_;
  LongPath* path_ = nullptr;
  std::chrono::nanoseconds idle_{0};  // time spent waiting for the network
  long status_ = 0;
  long connectStatus_ = 0;
  CURLcode result_ = CURLE_OK;
  std::string proxy_;
  bool throttled_ = false;
  std::chrono::seconds retryAfter_{0};
  std::chrono::steady_clock::time_point began_;
  struct Window {
    std::chrono::steady_clock::time_point began;
    std::int64_t received = 0;
  } window_;
};

}  // namespace vyrn::sdk
