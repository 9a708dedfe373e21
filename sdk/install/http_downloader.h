#pragma once
// Resumable download of one file over HTTP or HTTPS on a detached worker:
// attempts that each continue the local file from where it ends, until it
// has the remote length. An attempt's first request asks for the bytes from
// the local file's end; its answer measures the file (name, size, validator)
// and decides whether the stored bytes continue it, and its body is the
// attempt's first bytes. An attempt ends when complete, on an error or when
// it stalls. Reports a start notice per attempt, progress during a transfer
// and the path when complete. Within an attempt, bytes are stored on a
// thread of their own while more arrive, and a server that caps each
// connection is fetched from over several; the local file stays a prefix of
// the remote one throughout, and of the very file measured: its name, size
// and validator travel with the partial file, and every ranged request asks
// If-Range where the validator is strong.

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "sdk/install/connection_tuner.h"
#include "sdk/install/disk_space_wait.h"
#include "sdk/install/long_path.h"
#include "sdk/install/partial_download.h"
#include "sdk/install/piece_planner.h"
#include "sdk/install/remote_file.h"
#include "sdk/install/retry_cause.h"
#include "sdk/install/retry_pace.h"
#include "sdk/install/segmented_transfer.h"
#include "sdk/net/proxy_resolver.h"

namespace ObrelSdk {

struct DownloadOptions {
  // An attempt ends when it delivers under 1 KiB/s over this long, and a
  // connection's set-up may take as long; a flowing transfer is never cut.
  long attemptSeconds = 30;
  // A PEM file of trusted certificates in place of the system's store; empty
  // uses the system's. Peer and host name are verified either way.
  std::string caBundlePath;
  // Waits between attempts; returning false ends the download there.
  PauseFunction pause = sleepPause;
  JitterFunction jitter = randomJitter;
  // The pace to share with the caller's own retries (the main window's
  // rounds); empty: the download keeps one of its own over pause and jitter,
  // which tells its waits to m_DownloadRetryCallBack.
  std::shared_ptr<RetryPace> pace;
  // Connections to one file: one at first, and up to 8 while each raises the
  // rate. A server known to allow fewer gets its number as `most`.
  vyrn::sdk::ConnectionLimits connections;
  // Before each attempt the volume must have room for the bytes still missing.
  vyrn::sdk::DiskSpaceSettings diskSpace{};
  // A file the caller knows it cannot use (it failed to unpack twice): once
  // the first answer names it, nothing is stored and m_DownloadRefusedCallBack
  // ends the download.
  std::function<bool(const vyrn::sdk::RemoteFile&)> unusable;
  // The owner of every request's proxy; null: the process's.
  vyrn::sdk::ProxyResolver* proxies = nullptr;
};

class HttpDownloader {
 public:
  using StartCallback = std::function<void(std::int64_t localLength, std::int64_t totalLength)>;
  using ProgressCallback = std::function<void(double percent, double total, double done, double speed)>;
  using SuccessCallback = std::function<void(std::string localPath)>;
  using RetryCallback = RetryPace::Teller;

  // How one attempt ended.
  enum class Attempt {
    Complete,        // the local file has the remote length
    Failed,          // try again after the pause
    RemoteChanged,   // the server's file is not the one measured: measure again
    WriteFailed,     // the disk took no more: wait for room, then go on
    NoRoom,          // the volume lacks room for the file: wait for room
    Refused,         // `unusable` refused the file: the download ends
  };

  explicit HttpDownloader(DownloadOptions options = {});

  // Runs runDownload on a copy of this object on a detached thread and returns.
  // Throws std::system_error when no thread can be started.
  void start(const std::string& url, const std::string& path) const;

  // The worker's body: returns when the file is complete (after the finished
  // notice), or when the pause function ends the retries.
  void runDownload(std::string url, std::string path);

  // One transfer attempt: measures the file with its first request and
  // continues the local file when it is that file's.
  Attempt tryDownload(const std::string& url, const std::string& path);

 private:
  // What an attempt knows of the local file while its first answer is awaited.
  struct Resume {
    explicit Resume(std::string file) : path(std::move(file)) {}
    std::string path;
    vyrn::sdk::RemoteFile stored;  // the record's file, when opened from it
    bool opened = false;           // `local` is open
    vyrn::sdk::PartialDownload local;
    vyrn::sdk::PiecePlanner planner{0, 0, {}, 0, 0};
    std::int64_t presentBefore = 0;
    Attempt declined = Attempt::Failed;  // why the answer's file was not taken
  };
  // The first answer's file: whether the stored bytes continue it, room,
  // `unusable`; plans the pieces when the transfer goes on.
  vyrn::sdk::SegmentedTransfer::Plan measured(const vyrn::sdk::RemoteFile& remote, bool whole, Resume& resume);
  // A range was not served as asked: one stream from now on.
  Attempt singleStream(long status);
  // What every request of the download shares: TLS, proxy, the connection pool.
  vyrn::sdk::ProxyUse prepare(CURL* transfer, const std::string& url) const;
  // The wait after an attempt that did not complete the file; false ends the download.
  bool waitAfter(Attempt attempt, RetryPace& pace);
  void applyTls(CURL* transfer) const;
  void reportProgress(std::int64_t present, double speed) const;
  // Bytes the volume must still take to complete the file at path.
  std::int64_t bytesToWrite(std::int64_t total, const std::string& path) const;
  // Stored bytes were dropped as another file's.
  void countStartOver();
  // Counts a refusal of the link; true when it hands the download back for a fresh link.
  bool linkRefused(const vyrn::sdk::RetryCause& cause);
  // Bytes could not be written (the system's reason): the caller waits for
  // room, or with room, the pace, before it asks again.
  Attempt storeFailed(const std::string& reason);

  std::int64_t mTotalSize = 0;

 public:
  ProgressCallback m_DownloadProgressCallBack;
  StartCallback m_DownloadStartCallBack;
  SuccessCallback m_DownloadSuccCallBack;
  // A wait before the next try, with its cause (the download's own pace only).
  RetryCallback m_DownloadRetryCallBack;
  // The first answer named a file that `unusable` refuses.
  std::function<void()> m_DownloadRefusedCallBack;
  // The link was refused (401, 403, 410) twice in a row: it has expired or
  // was withdrawn, and only a new package query brings a fresh one. Unset,
  // the same link is asked again at the pace.
  std::function<void(const vyrn::sdk::RetryCause& cause)> m_DownloadLinkRefusedCallBack;
  // The volume lacks room: nothing is requested until it has (bytes needed, free).
  vyrn::sdk::DiskSpaceWait::ShortCallback m_DiskSpaceShortCallBack;

 private:
  DownloadOptions mOptions;
  std::string mValidator;       // of the file the last answer measured (kept by the size alone too)
  std::string mIfRange;         // its strong validator, for If-Range (none by the size alone)
  int mStartOvers = 0;          // stored bytes this run dropped as another file's
  int mRefusals = 0;            // refusals of the link in a row
  bool mOtherFileOnce = false;  // the last attempt met another file's answer: once is asked again
  bool mSizeOnly = false;       // validators changed too often: the size alone names the file
  CURLSH* mShare = nullptr;      // the run's connection pool, while runDownload runs
  vyrn::sdk::DiskSpaceWait* mRoom = nullptr;  // the run's room wait, while runDownload runs
  // The connection count, across attempts (throttling and one stream included).
  vyrn::sdk::ConnectionTuner mTuner;
  int mToldConnections = 0;     // the count the debug line last told
  vyrn::sdk::LongPath mPath;    // whether the path is long, across attempts
  // What the last attempt left: whether it stored bytes, and why it failed.
  bool mStored = false;
  vyrn::sdk::RetryCause mCause;
};

// Builds a downloader with the three callbacks and starts it; returns at once.
// Throws std::system_error when no thread can be started.
void downloadFile(std::string url, std::string path, HttpDownloader::StartCallback onStart,
                  HttpDownloader::ProgressCallback onProgress, HttpDownloader::SuccessCallback onFinished);

// "下载速度" followed by the speed with six decimals and its unit (B, KB, M, G).
std::string downloadSpeedText(double bytesPerSecond);

// What the progress label adds after the percentage, as a store's client
// does: " 2.1 MB/s 剩余 4 分钟" (code page 936); "" without a speed or
// with nothing left.
std::string downloadRateText(double bytesPerSecond, double bytesLeft);

}  // namespace ObrelSdk
