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
#include "sdk/install/curl_easy.h"
#include "sdk/install/download_writer.h"
#include "sdk/install/piece_planner.h"
#include "sdk/install/range_reply.h"

namespace vyrn::sdk {

class SegmentedTransfer {
 public:
  enum class Outcome {
    Complete,       // every piece received (and handed to the writer)
    Failed,         // a transfer error or the time limit: try again
    StoreFailed,    // the writer could not store
    RangeIgnored,   // the file's end was answered with the whole file
    RemoteChanged,  // the file's end was answered for another file
    HttpError,      // the file's end was refused
    SingleStream,   // a later piece was not served as asked: use one stream
  };

  struct Settings {
    std::string url;
    std::int64_t total = 0;
    std::int64_t prefix = 0;   // the local file's length when the attempt began
    std::int64_t present = 0;  // bytes already stored, the side file's included
    std::chrono::milliseconds timeLimit{30000};
    std::function<void(CURL*)> prepare;  // settings every request shares (TLS)
  };
  // Bytes present (stored or received) and the attempt's average rate.
  using Progress = std::function<void(std::int64_t present, double bytesPerSecond)>;

  SegmentedTransfer(Settings settings, PiecePlanner& planner, ConnectionTuner& tuner, DownloadWriter& writer);
  ~SegmentedTransfer();
  SegmentedTransfer(const SegmentedTransfer&) = delete;
  SegmentedTransfer& operator=(const SegmentedTransfer&) = delete;

  Outcome run(const Progress& progress);

  // Status of the response that decided the outcome, libcurl's result of the
  // transfer that failed, and the most connections used at once.
  long status() const { return status_; }
  CURLcode result() const { return result_; }
  int mostConnections() const { return mostConnections_; }

 private:
  struct Connection;
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* connection);
  static std::size_t onData(char* data, std::size_t size, std::size_t count, void* connection);
  std::size_t receive(Connection& connection, const char* data, std::size_t size);
  static RangeReply::Verdict judgeResponse(Connection& connection);

  Outcome transfer(const Progress& progress);
  bool addConnection(int piece);
  bool startPiece(Connection& connection, int piece);
  void stopConnection(Connection& connection);
  bool finished(Connection& connection, CURLcode result, Outcome& outcome);
  Outcome judgeRefusal(const Connection& connection);
  void flush(Connection& connection);

  Settings settings_;
  PiecePlanner& planner_;
  ConnectionTuner& tuner_;
  DownloadWriter& writer_;
  CurlMulti multi_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::int64_t received_ = 0;
  bool accepted_ = false;
  std::chrono::nanoseconds idle_{0};  // time spent waiting for the network  // some response carries the bytes asked for
  long status_ = 0;
  CURLcode result_ = CURLE_OK;
  int mostConnections_ = 0;
  std::chrono::steady_clock::time_point deadline_;
};

}  // namespace vyrn::sdk
