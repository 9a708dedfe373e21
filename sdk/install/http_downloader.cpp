#include "sdk/install/http_downloader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <thread>
#include <utility>

#include "device/text_encoding.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "sdk/net/curl_easy.h"
#include "sdk/net/proxy_resolver.h"
#include "sdk/net/tls_verification.h"
#include "sdk/install/download_writer.h"
#include "sdk/install/partial_download.h"
#include "sdk/install/piece_planner.h"
#include "sdk/install/prefix_store.h"
#include "sdk/install/response_headers.h"
#include "sdk/install/segmented_transfer.h"
#include "sdk/install/size_query.h"

namespace ObrelSdk {
namespace {

using vyrn::platform::debugOutput;

// Start-overs in one run before the size alone names the file.
constexpr int kMostStartOvers = 2;
// A server that shed load gets more connections again only after this long without.
constexpr std::chrono::seconds kCleanSpell{60};
// Refusals of a link in a row before a fresh one is asked for: one may be a
// node's passing fault, two say the link is dead.
constexpr int kRefusalsForNewLink = 2;
// Bytes further than this ahead of the file's end are not fetched yet, which
// bounds the side file.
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
  // The caller's pace, or one of the download's own that tells its waits here.
  std::unique_ptr<RetryPace> ownPace;
  if (!mOptions.pace) ownPace = std::make_unique<RetryPace>(mOptions.pause, mOptions.jitter, m_DownloadRetryCallBack);
  RetryPace& pace = mOptions.pace ? *mOptions.pace : *ownPace;
  // Connections left open by one request serve the next, across attempts.
  const vyrn::sdk::CurlShare share = vyrn::sdk::makeConnectionShare();
  mShare = share.get();
  struct ForgetShare {
    CURLSH*& slot;
    ~ForgetShare() { slot = nullptr; }
  } forgetShare{mShare};
  bool refused = false;  // the last size query measured nothing
  for (;;) {
    vyrn::sdk::RetryCause noSize;
    // Connections are opened ahead only while the server answers: a refusing
    // one is asked again with the query alone.
    // The query's own connection counts among the bound, until it closes.
    const int warm = !mShare || refused ? 0 : std::min(limits().most, vyrn::sdk::kMostConnections - 1);
    vyrn::sdk::SizeQuery query({url, mOptions.attemptSeconds, [this, &url](CURL* easy) { return prepare(easy, url); }, warm});
    const vyrn::sdk::RemoteFile remote = query.run(noSize);
    refused = remote.size <= 0;
    // Its wait (a connection's set-up and a request) tells a long path before any piece is given.
    mLongPath = mLongPath || query.took() >= vyrn::sdk::kLongPathWait;
    mPooled += query.warmed();
    debugOutput("需要下载文件总大小：" + std::to_string(remote.size));
    if (linkRefused(remote.size > 0 ? vyrn::sdk::RetryCause{} : noSize)) return;
    if (remote.size <= 0 && vyrn::sdk::RetryCause::isThrottling(noSize.status))
      noteThrottling(true, std::max(1, (mConnections > 0 ? mConnections : limits().most) / 2));
    if (remote.size <= 0) {
      // Only a 200 with a length measures the file; a refusal, a passing
      // server error or a chunked reply is asked again, ever more slowly,
      // rather than ending the download without a word.
      if (!pace.afterFailure(noSize)) {
        debugOutput("文件大小查询不再重试");
        return;
      }
      continue;
    }
    if (remote.validator.empty()) debugOutput("服务器未提供文件版本标识（ETag/Last-Modified）");
    if (mOptions.unusable && mOptions.unusable(remote)) {
      debugOutput("该安装包已无法解压，不再下载：" + remote.validator);
      if (m_DownloadRefusedCallBack) m_DownloadRefusedCallBack();
      return;
    }
    mValidator = remote.validator;
    mIfRange = mSizeOnly ? std::string() : remote.ifRange;
    // A full disk is waited out before any request: asking again could not help.
    vyrn::sdk::DiskSpaceWait room(mOptions.diskSpace, m_DiskSpaceShortCallBack);
    const std::wstring widePath = vyrn::ansiToWide(path);
    for (;;) {
      const std::int64_t missing = bytesToWrite(remote.size, path);
      if (!room.waitForRoom(widePath, missing)) {
        debugOutput("等待磁盘空间结束，不再下载");
        return;
      }
      const Attempt attempt = tryDownload(remote.size, mOptions.attemptSeconds, url, path);
      if (attempt == Attempt::Complete) {
        if (m_DownloadSuccCallBack) m_DownloadSuccCallBack(path);
        return;
      }
      // A full disk is the room wait's; any other write failure is paced.
      if (attempt == Attempt::WriteFailed && room.lacksRoom(widePath, bytesToWrite(remote.size, path))) continue;
      if (linkRefused(mStored ? vyrn::sdk::RetryCause{} : mCause)) return;
      if (!waitAfter(attempt, pace)) {
        debugOutput("下载不再重试");
        return;
      }
      if (attempt == Attempt::RemoteChanged) break;
    }
  }
}

bool HttpDownloader::waitAfter(Attempt attempt, RetryPace& pace) {
  // Stored bytes show the way works: go on soon, and start the growing waits
  // over; but a wait the server asked for is obeyed all the same.
  if (mStored && attempt != Attempt::WriteFailed && mCause.retryAfter.count() == 0) return pace.afterProgress();
  if (mStored) pace.progressed();
  return pace.afterFailure(mCause);
}

vyrn::sdk::ConnectionLimits HttpDownloader::limits() const {
  if (mSingleStream) return {1, 1};
  vyrn::sdk::ConnectionLimits limits = mOptions.connections;
  limits.most = std::min(limits.most, vyrn::sdk::kMostConnections);
  if (mCeiling > 0) limits.most = std::min(limits.most, mCeiling);
  limits.first = std::min(limits.first, limits.most);
  return limits;
}

void HttpDownloader::noteThrottling(bool throttled, int settled) {
  const auto now = std::chrono::steady_clock::now();
  if (throttled) {
    mCeiling = std::max(1, settled);
    mThrottledAt = now;
    debugOutput("服务器要求减少连接，下载连接数上限：" + std::to_string(mCeiling));
  } else if (mCeiling > 0 && now - mThrottledAt >= kCleanSpell) {
    // A clean minute: one more may be tried, up to the usual bound.
    mCeiling = mCeiling + 1 >= vyrn::sdk::kMostConnections ? 0 : mCeiling + 1;
    mThrottledAt = now;
  }
}

vyrn::sdk::ProxyUse HttpDownloader::prepare(CURL* transfer, const std::string& url) const {
  applyTls(transfer);
  if (mShare != nullptr) curl_easy_setopt(transfer, CURLOPT_SHARE, mShare);
  return mOptions.proxies ? vyrn::sdk::applyProxy(transfer, url, *mOptions.proxies)
                          : vyrn::sdk::applyProxy(transfer, url);
}

void HttpDownloader::applyTls(CURL* transfer) const {
  vyrn::sdk::applyTlsVerification(transfer, mOptions.caBundlePath);
}

HttpDownloader::Attempt HttpDownloader::tryDownload(std::int64_t total, long timeoutSeconds, const std::string& url,
                                                    const std::string& path) {
  using vyrn::sdk::PartialDownload;
  using vyrn::sdk::SegmentedTransfer;
  mStored = false;
  PartialDownload local;
  switch (local.open(path, vyrn::sdk::RemoteFile{url, total, mValidator}, mSizeOnly)) {
    case PartialDownload::Opened::Ready:
      break;
    case PartialDownload::Opened::Unreachable:
    case PartialDownload::Opened::StoreFailed:
      // A file that cannot be opened or written is the disk's matter, never the server's.
      local.close();
      return storeFailed(local.storeError());
  }
  if (local.startedOver()) countStartOver();
  const std::int64_t prefix = local.prefix();
  if (m_DownloadStartCallBack) m_DownloadStartCallBack(prefix, total);
  if (prefix == total) return local.closeComplete() ? Attempt::Complete : Attempt::Failed;

  mTotalSize = total;
  const vyrn::sdk::ConnectionLimits limits = this->limits();
  const int most = std::max(1, limits.most);
  vyrn::sdk::PiecePlanner planner(prefix, total, local.aheadRanges(), vyrn::sdk::kPieceBytes, kAheadLimitBytes);
  // Each attempt starts where the last one settled: a capped link does not climb from one again.
  // Over a long path every connection added later comes a round trip late:
  // with no count proven yet, all start at once, with equal shares, as many
  // as the bytes missing make pieces for (a small file stays one stream).
  const std::int64_t pieces = (total - prefix + vyrn::sdk::kPieceBytes - 1) / vyrn::sdk::kPieceBytes;
  const int atOnce = static_cast<int>(std::min<std::int64_t>(most, std::max<std::int64_t>(1, pieces)));
  vyrn::sdk::ConnectionTuner tuner(limits, mConnections > 0 ? mConnections : mLongPath ? atOnce : 0);
  // One buffer filling per connection and a few on their way to the disk;
  // over a long path each connection's successor may be receiving too.
  // Their buffers are half as long, so that memory stays as it was.
  const int streams = mLongPath && most > 1 ? 2 * most : most;
  vyrn::sdk::DownloadWriter writer(
      [&local](std::int64_t offset, const char* data, std::size_t size) { return local.store(offset, data, size); },
      static_cast<std::size_t>(streams) + (most > 1 ? kSharedBuffersInFlight : kBuffersInFlight),
      most == 1 ? kBufferBytes : streams > most ? kSharedBufferBytes / 2 : kSharedBufferBytes);
  if (!writer.start()) {
    debugOutput("无法启动写文件线程");
    mCause = vyrn::sdk::RetryCause::of(vyrn::sdk::RetryCause::Kind::WriteFailed, 0, "无法启动写文件线程");
    return Attempt::WriteFailed;
  }
  const std::int64_t presentBefore = local.present();
  SegmentedTransfer::Settings settings;
  settings.url = url;
  settings.total = total;
  settings.prefix = prefix;
  settings.present = local.present();
  settings.validator = mSizeOnly ? std::string() : mValidator;
  settings.ifRange = mIfRange;
  settings.timeLimit = std::chrono::seconds(timeoutSeconds);
  // Starting from byte 0 is the only way such a server delivers the file.
  settings.untilStalled = mRangesIgnored && prefix == 0;
  settings.prepare = [this, &url](CURL* easy) { return prepare(easy, url); };
  settings.longPath = mLongPath;
  settings.handOff = streams > most;
  settings.pooled = mShare ? mPooled : 0;
  SegmentedTransfer transfer(settings, planner, tuner, writer);
  const SegmentedTransfer::Outcome outcome =
      transfer.run([this](std::int64_t present, double speed) { reportProgress(present, speed); });
  // Only a count whose rate was measured: a probe cut short by the attempt's end proved nothing.
  if (tuner.proven() != mConnections) debugOutput("下载连接数：" + std::to_string(tuner.proven()));
  mConnections = tuner.proven();
  mLongPath = transfer.longPath();
  mPooled = transfer.pooled();
  const bool stored = writer.finish();
  mStored = local.present() > presentBefore;
  mCause = vyrn::sdk::transferCause(transfer.result(), transfer.status(), 0, transfer.proxy());
  noteThrottling(transfer.throttled(), tuner.wanted());
  if (transfer.throttled()) mCause.retryAfter = transfer.retryAfter();
  const bool whole = stored && local.prefix() == total;
  const bool closed = whole ? local.closeComplete() : local.close();
  // The stored bytes cannot continue the file: the next attempt starts from an empty one.
  // Bytes dropped as another file's count towards the start-overs' bound;
  // a server that ignores ranges is a way of serving, not another file.
  const auto fromZero = [this, &local](Attempt attempt, bool otherFile = true) {
    if (otherFile && local.present() > 0) countStartOver();
    local.startOver();
    local.close();
    return attempt;
  };

  const bool otherFileBefore = std::exchange(mOtherFileOnce, false);
  switch (outcome) {
    case SegmentedTransfer::Outcome::Complete:
      if (whole && closed) return Attempt::Complete;
      if (stored && closed) {
        debugOutput("下载未完成：临时分段文件缺少记录，重新获取");
        return Attempt::Failed;
      }
      [[fallthrough]];
    case SegmentedTransfer::Outcome::StoreFailed:
      return storeFailed(local.storeError());
    case SegmentedTransfer::Outcome::RangeIgnored:
      mCause = vyrn::sdk::RetryCause::of(vyrn::sdk::RetryCause::Kind::HttpStatus, transfer.status());
      debugOutput("服务器未按断点续传应答（HTTP 200），从头下载");
      mSingleStream = true;
      mRangesIgnored = true;
      return fromZero(Attempt::Failed, false);
    case SegmentedTransfer::Outcome::RemoteChanged:
      mCause = vyrn::sdk::RetryCause::of(vyrn::sdk::RetryCause::Kind::FileChanged);
      // One such answer may be a node of a farm that tags the same bytes
      // otherwise: measured and asked again before anything is dropped.
      if (!otherFileBefore) {
        debugOutput("服务器应答了另一版本的文件（HTTP " + std::to_string(transfer.status()) + "），重新查询后再试");
        mOtherFileOnce = true;
        return Attempt::RemoteChanged;
      }
      // Twice in a row: a different file now, and the local bytes belong to the old one.
      debugOutput("服务器文件已变化（HTTP " + std::to_string(transfer.status()) + "），重新查询大小并从头下载");
      return fromZero(Attempt::RemoteChanged);
    case SegmentedTransfer::Outcome::HttpError:
      debugOutput("下载请求失败，HTTP状态：" + std::to_string(transfer.status()));
      return Attempt::Failed;
    case SegmentedTransfer::Outcome::SingleStream:
      mCause = vyrn::sdk::RetryCause::of(vyrn::sdk::RetryCause::Kind::HttpStatus, transfer.status());
      if (mSingleStream) {
        // Not even one stream gets the range it asks for. The stored bytes
        // are sound all the same: they stay, and the range is asked again
        // at the pace of any refusal.
        debugOutput("服务器分段应答仍不符（HTTP " + std::to_string(transfer.status()) + "），保留已下载部分，稍后重试");
        return Attempt::Failed;
      }
      // What is stored is sound; only the server's way with ranges is in doubt.
      debugOutput("服务器分段应答不符（HTTP " + std::to_string(transfer.status()) + "），改为单连接下载");
      mSingleStream = true;
      return Attempt::Failed;
    case SegmentedTransfer::Outcome::Failed:
      break;
  }
  debugOutput(std::string("下载未完成：") + curl_easy_strerror(transfer.result()));
  return Attempt::Failed;
}

bool HttpDownloader::linkRefused(const vyrn::sdk::RetryCause& cause) {
  const bool refusal = cause.kind == vyrn::sdk::RetryCause::Kind::HttpStatus &&
                       (cause.status == 401 || cause.status == 403 || cause.status == 410);
  mRefusals = refusal ? mRefusals + 1 : 0;
  if (mRefusals < kRefusalsForNewLink || !m_DownloadLinkRefusedCallBack) return false;
  debugOutput("下载地址被拒绝（HTTP " + std::to_string(cause.status) + "），重新查询资源包");
  m_DownloadLinkRefusedCallBack(cause);
  return true;
}

void HttpDownloader::countStartOver() {
  // A farm whose nodes tag the same bytes differently would start over at
  // every attempt that lands on another node: after two, the size alone
  // names the file, over one connection without If-Range.
  if (++mStartOvers < kMostStartOvers || mSizeOnly) return;
  debugOutput("本次运行已从头下载" + std::to_string(mStartOvers) + "次，改为单连接按文件大小续传");
  mSizeOnly = true;
  mSingleStream = true;
  mIfRange.clear();
}

std::int64_t HttpDownloader::bytesToWrite(std::int64_t total, const std::string& path) const {
  const std::int64_t local = vyrn::platform::fileLength(vyrn::ansiToWide(path));
  const std::int64_t missing = local > 0 && local <= total ? total - local : total;
  // With several connections, pieces ahead of the file's end wait in the side
  // file and are on the disk twice until it is gone.
  return limits().most <= 1 ? missing : missing + std::min(missing, kAheadLimitBytes);
}

HttpDownloader::Attempt HttpDownloader::storeFailed(const std::string& reason) {
  debugOutput("下载未完成：写文件失败：" + reason);
  mCause = vyrn::sdk::RetryCause::of(vyrn::sdk::RetryCause::Kind::WriteFailed, 0, reason);
  return Attempt::WriteFailed;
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

std::string downloadRateText(double bytesPerSecond, double bytesLeft) {
  if (!(bytesPerSecond >= 1.0) || !(bytesLeft > 0.0)) return {};
  char speed[32] = {};
  if (bytesPerSecond >= 1024.0 * 1024.0)
    std::snprintf(speed, sizeof speed, "%.1f MB/s", bytesPerSecond / (1024.0 * 1024.0));
  else
    std::snprintf(speed, sizeof speed, "%.0f KB/s", std::max(1.0, bytesPerSecond / 1024.0));
  // Whole units, rounded up: "1 分钟" until the last minute has begun.
  const double seconds = std::ceil(bytesLeft / bytesPerSecond);
  std::string left;
  if (seconds < 60) {
    left = std::to_string(static_cast<long long>(seconds)) + " 秒";
  } else if (seconds < 3600) {
    left = std::to_string(static_cast<long long>(std::ceil(seconds / 60))) + " 分钟";
  } else {
    const auto minutes = static_cast<long long>(std::ceil(seconds / 60));
    left = std::to_string(minutes / 60) + " 小时";
    if (minutes % 60 != 0) left += " " + std::to_string(minutes % 60) + " 分钟";
  }
  return std::string(" ") + speed + " 剩余 " + left;
}

}  // namespace ObrelSdk
