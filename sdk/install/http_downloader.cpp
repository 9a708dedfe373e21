#include "sdk/install/http_downloader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

#include "device/text_encoding.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "sdk/install/connection_tuner.h"
#include "sdk/install/curl_easy.h"
#include "sdk/install/download_sink.h"
#include "sdk/install/download_writer.h"
#include "sdk/install/piece_planner.h"
#include "sdk/install/prefix_store.h"
#include "sdk/install/segmented_transfer.h"
#include "sdk/install/side_file.h"

namespace ObrelSdk {
namespace {

using vyrn::platform::debugOutput;

constexpr auto kPauseAfterFailedAttempt = std::chrono::milliseconds(500);
constexpr int kMostConnections = 8;
// Work is handed out in pieces this long; bytes further than the limit ahead
// of the file's end are not fetched yet, which bounds the side file.
constexpr std::int64_t kPieceBytes = 4 * 1024 * 1024;
constexpr std::int64_t kAheadLimitBytes = 64 * 1024 * 1024;
// Buffers between receiving and storing: one filling per connection plus a
// few on their way to the disk, at most 3 MiB in all.
constexpr std::size_t kBuffersInFlight = 2;
constexpr std::size_t kBufferBytes = 1024 * 1024;
constexpr std::size_t kSharedBufferBytes = vyrn::sdk::SideFile::kSlotBytes;
constexpr std::size_t kSharedBuffersInFlight = 2;

}  // namespace

HttpDownloader::HttpDownloader(DownloadOptions options) : mOptions(std::move(options)) {}

void HttpDownloader::start(const std::string& url, const std::string& path) const {
  std::thread(&HttpDownloader::runDownload, *this, url, path).detach();
}

void HttpDownloader::runDownload(std::string url, std::string path) {
  if (url.empty()) {
    debugOutput("下载地址为空，不下载");
    return;
  }
  if (path.empty()) {
    debugOutput("本地文件路径为空，不下载");
    return;
  }
  if (mOptions.attemptSeconds <= 0) {
    debugOutput("下载超时设置无效：" + std::to_string(mOptions.attemptSeconds));
    return;
  }
  RetryBackoff sizeQueryBackoff;
  for (;;) {
    const std::int64_t total = querySize(url);
    debugOutput("需要下载文件总大小：" + std::to_string(total));
    if (total <= 0) {
      // Only a 200 with a length measures the file; a passing server error or
      // a chunked reply is asked again, ever more slowly, rather than ending
      // the download without a word.
      const std::chrono::milliseconds pause = sizeQueryBackoff.next();
      debugOutput("文件大小查询失败，" + std::to_string(pause.count()) + "毫秒后重试");
      if (m_DownloadRetryCallBack) m_DownloadRetryCallBack(pause);
      const PauseFunction& wait = mOptions.pause ? mOptions.pause : PauseFunction(sleepPause);
      if (!wait(pause)) {
        debugOutput("文件大小查询不再重试");
        return;
      }
      continue;
    }
    sizeQueryBackoff.reset();
    // A full disk is waited out before any request: asking again could not help.
    vyrn::sdk::DiskSpaceWait room(mOptions.diskSpace, m_DiskSpaceShortCallBack);
    const std::wstring widePath = vyrn::ansiToWide(path);
    bool writeFailed = false;
    for (;;) {
      const std::int64_t missing = bytesToWrite(total, path);
      if (!(writeFailed ? room.waitAfterWriteFailure(widePath, missing) : room.waitForRoom(widePath, missing))) {
        debugOutput("等待磁盘空间结束，不再下载");
        return;
      }
      const Attempt attempt = tryDownload(total, mOptions.attemptSeconds, url, path);
      if (attempt == Attempt::Complete) {
        if (m_DownloadSuccCallBack) m_DownloadSuccCallBack(path);
        return;
      }
      writeFailed = attempt == Attempt::WriteFailed;
      if (writeFailed) continue;
      std::this_thread::sleep_for(kPauseAfterFailedAttempt);
      if (attempt == Attempt::RemoteChanged) break;
    }
  }
}

std::int64_t HttpDownloader::querySize(const std::string& url) const {
  const vyrn::sdk::CurlEasy curl = vyrn::sdk::makeCurlEasy();
  if (!curl) {
    debugOutput("curl初始化失败。");
    return -1;
  }
  // A GET whose body is not read: some servers answer HEAD differently.
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, "GET");
  curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, mOptions.attemptSeconds);
  applyTls(curl.get());
  const CURLcode result = curl_easy_perform(curl.get());
  debugOutput(curl_easy_strerror(result));
  if (result != CURLE_OK) return -1;

  // Only the file itself measures it: an error or redirect page has a length too.
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    debugOutput("文件大小查询的HTTP状态：" + std::to_string(status));
    return -1;
  }
  curl_off_t length = -1;
  if (curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) return -1;
  return static_cast<std::int64_t>(length);
}

void HttpDownloader::applyTls(CURL* transfer) const {
  curl_easy_setopt(transfer, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(transfer, CURLOPT_SSL_VERIFYHOST, 2L);
  // Schannel: an unreachable revocation server must not stop every download.
  curl_easy_setopt(transfer, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  if (!mOptions.caBundlePath.empty()) curl_easy_setopt(transfer, CURLOPT_CAINFO, mOptions.caBundlePath.c_str());
}

HttpDownloader::Attempt HttpDownloader::tryDownload(std::int64_t total, long timeoutSeconds, const std::string& url,
                                                    const std::string& path) {
  using vyrn::sdk::SegmentedTransfer;
  vyrn::sdk::DownloadSink sink;
  if (!sink.open(path)) {
    debugOutput("无法访问文件：" + path);
    return Attempt::Failed;
  }
  std::int64_t local = sink.length();
  debugOutput("本地已下载文件大小：" + std::to_string(local));
  if (local > total) {
    // Not a prefix of this file: resuming could never complete it.
    debugOutput("本地文件比服务器文件大，从头下载");
    if (!sink.restart()) {
      debugOutput("无法访问文件：" + path);
      return Attempt::Failed;
    }
    local = 0;
  }

  // Bytes fetched ahead of the file's end by an earlier attempt, if they
  // belong to this file: the same address and size.
  vyrn::sdk::SideFile side;
  const std::uint64_t identity = vyrn::sdk::checksum64(static_cast<std::uint64_t>(total), url.data(), url.size());
  const auto loaded = side.load(vyrn::sdk::SideFile::pathFor(vyrn::ansiToWide(path)), identity, total, local);
  if (loaded == vyrn::sdk::SideFile::Loaded::Discarded) debugOutput("临时分段文件不属于此文件或已损坏，已丢弃");
  if (mSingleStream) side.discard();
  vyrn::sdk::PrefixStore store(sink, side);
  if (!store.drain()) {
    debugOutput("临时分段文件已损坏，丢弃");
    side.discard();
  }
  local = sink.length();

  if (m_DownloadStartCallBack) m_DownloadStartCallBack(local, total);
  if (local == total) {
    side.discard();
    return sink.close() ? Attempt::Complete : Attempt::Failed;
  }

  mLocalSize = local;
  mTotalSize = total;
  const int fixed = mSingleStream ? 1 : mOptions.connections;
  const int most = fixed > 0 ? fixed : kMostConnections;
  vyrn::sdk::PiecePlanner planner(local, total, side.ranges(), kPieceBytes, kAheadLimitBytes);
  // Each attempt starts where the last one settled: a capped link does not climb from one again.
  vyrn::sdk::ConnectionTuner tuner(fixed, kMostConnections, mConnections);
  // One buffer filling per connection and a few on their way to the disk.
  vyrn::sdk::DownloadWriter writer(
      [&store](std::int64_t offset, const char* data, std::size_t size) { return store.store(offset, data, size); },
      static_cast<std::size_t>(most) + (most > 1 ? kSharedBuffersInFlight : kBuffersInFlight),
      most > 1 ? kSharedBufferBytes : kBufferBytes);
  if (!writer.start()) {
    debugOutput("无法启动写文件线程");
    return Attempt::Failed;
  }
  SegmentedTransfer::Settings settings;
  settings.url = url;
  settings.total = total;
  settings.prefix = local;
  settings.present = local + side.storedBytes();
  settings.timeLimit = std::chrono::seconds(timeoutSeconds);
  settings.prepare = [this](CURL* easy) { applyTls(easy); };
  SegmentedTransfer transfer(settings, planner, tuner, writer);
  const SegmentedTransfer::Outcome outcome =
      transfer.run([this](std::int64_t present, double speed) { reportProgress(present, speed); });
  mConnections = tuner.wanted();
  const bool stored = writer.finish();
  side.closeIfEmpty();
  const bool closed = sink.close();

  // The local bytes cannot be resumed: the next attempt starts from an empty file.
  const auto startOver = [&] {
    side.discard();
    if (!sink.restart()) debugOutput("无法访问文件：" + path);
    sink.close();
  };
  switch (outcome) {
    case SegmentedTransfer::Outcome::Complete:
      if (stored && closed && sink.length() == total) return Attempt::Complete;
      [[fallthrough]];
    case SegmentedTransfer::Outcome::StoreFailed:
      debugOutput("下载未完成：写文件失败");
      return Attempt::WriteFailed;
    case SegmentedTransfer::Outcome::RangeIgnored:
      debugOutput("服务器未按断点续传应答（HTTP 200），从头下载");
      mSingleStream = true;
      startOver();
      return Attempt::Failed;
    case SegmentedTransfer::Outcome::RemoteChanged:
      // A different file now: the local prefix belongs to the old one.
      debugOutput("服务器文件已变化（HTTP " + std::to_string(transfer.status()) + "），重新查询大小并从头下载");
      startOver();
      return Attempt::RemoteChanged;
    case SegmentedTransfer::Outcome::HttpError:
      debugOutput("下载请求失败，HTTP状态：" + std::to_string(transfer.status()));
      return Attempt::Failed;
    case SegmentedTransfer::Outcome::SingleStream:
      // The file's prefix is sound; only the pieces ahead of it are in doubt.
      debugOutput("服务器分段应答不符（HTTP " + std::to_string(transfer.status()) + "），改为单连接下载");
      mSingleStream = true;
      side.discard();
      return Attempt::Failed;
    case SegmentedTransfer::Outcome::Failed:
      break;
  }
  debugOutput(std::string("下载未完成：") + curl_easy_strerror(transfer.result()));
  return Attempt::Failed;
}

std::int64_t HttpDownloader::bytesToWrite(std::int64_t total, const std::string& path) const {
  const std::int64_t local = vyrn::platform::fileLength(vyrn::ansiToWide(path));
  const std::int64_t missing = local > 0 && local <= total ? total - local : total;
  // With several connections, pieces ahead of the file's end wait in the side
  // file and are on the disk twice until it is gone.
  const int connections = mSingleStream ? 1 : mOptions.connections;
  return connections == 1 ? missing : missing + std::min(missing, kAheadLimitBytes);
}

void HttpDownloader::reportProgress(std::int64_t present, double speed) const {
  if (m_DownloadProgressCallBack && mTotalSize > 0) {
    const double total = static_cast<double>(mTotalSize);
    const double done = static_cast<double>(present);
    m_DownloadProgressCallBack(done / total * 100.0, total, done, speed);
  }
  debugOutput(downloadSpeedText(speed));
}

void downloadFile(std::string url, std::string path, HttpDownloader::StartCallback onStart,
                  HttpDownloader::ProgressCallback onProgress, HttpDownloader::SuccessCallback onFinished) {
  HttpDownloader downloader;
  downloader.m_DownloadStartCallBack = std::move(onStart);
  downloader.m_DownloadProgressCallBack = std::move(onProgress);
  downloader.m_DownloadSuccCallBack = std::move(onFinished);
  downloader.start(url, path);
}

std::string downloadSpeedText(double bytesPerSecond) {
  const char* unit = "B";
  double value = bytesPerSecond;
  if (bytesPerSecond > 1073741824.0) {
    unit = "G";
    value = bytesPerSecond / 1073741824.0;
  } else if (bytesPerSecond > 1048576.0) {
    unit = "M";
    value = bytesPerSecond / 1048576.0;
  } else if (bytesPerSecond > 1024.0) {
    unit = "KB";
    value = bytesPerSecond / 1024.0;
  }
  const int length = std::snprintf(nullptr, 0, "%f", value);
  std::string number(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  if (length > 0) std::snprintf(number.data(), number.size() + 1, "%f", value);
  return "下载速度" + number + unit;
}

}  // namespace ObrelSdk
