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

namespace ObrelSdk {
namespace {

using vyrn::platform::debugOutput;

// Start-overs in one run before the size alone names the file.
constexpr int kMostStartOvers = 2;
// Refusals of a link in a row before a fresh one is asked for: one may be a
// node's passing fault, two say the link is dead.
constexpr int kRefusalsForNewLink = 2;
// Bytes further than this ahead of the file's end are not fetched yet, which
// bounds the side file.
constexpr std::int64_t kAheadLimitBytes = 256 * 1024 * 1024;
// Buffers between receiving and storing: one filling per connection plus a
// few on their way to the disk, at most 3 MiB in all.
constexpr std::size_t kBuffersInFlight = 2;
constexpr std::size_t kBufferBytes = 1024 * 1024;
constexpr std::size_t kSharedBufferBytes = vyrn::sdk::SideFile::kSlotBytes;
constexpr std::size_t kSharedBuffersInFlight = 2;

}  // namespace

HttpDownloader::HttpDownloader(DownloadOptions options) : mOptions(std::move(options)), mTuner(mOptions.connections) {}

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
  vyrn::sdk::DiskSpaceWait room(mOptions.diskSpace, m_DiskSpaceShortCallBack);
  mShare = share.get();
  mRoom = &room;
  struct Forget {
    HttpDownloader& self;
    ~Forget() {
      self.mShare = nullptr;
      self.mRoom = nullptr;
    }
  } forget{*this};
  const std::wstring widePath = vyrn::ansiToWide(path);
  for (;;) {
    const Attempt attempt = tryDownload(url, path);
    switch (attempt) {
      case Attempt::Complete:
        if (m_DownloadSuccCallBack) m_DownloadSuccCallBack(path);
        return;
      case Attempt::Refused:
        if (m_DownloadRefusedCallBack) m_DownloadRefusedCallBack();
        return;
      default:
        break;
    }
    // A full disk is waited out before the next request: asking again could
    // not help. Any other write failure is paced.
    if (attempt == Attempt::NoRoom ||
        (attempt == Attempt::WriteFailed && room.lacksRoom(widePath, bytesToWrite(mTotalSize, path)))) {
      if (!room.waitForRoom(widePath, bytesToWrite(mTotalSize, path))) {
        debugOutput("等待磁盘空间结束，不再下载");
        return;
      }
      continue;
    }
    if (linkRefused(mStored ? vyrn::sdk::RetryCause{} : mCause)) return;
    if (!waitAfter(attempt, pace)) {
      debugOutput("下载不再重试");
      return;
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

vyrn::sdk::ProxyUse HttpDownloader::prepare(CURL* transfer, const std::string& url) const {
  applyTls(transfer);
  if (mShare != nullptr) curl_easy_setopt(transfer, CURLOPT_SHARE, mShare);
  return mOptions.proxies ? vyrn::sdk::applyProxy(transfer, url, *mOptions.proxies)
                          : vyrn::sdk::applyProxy(transfer, url);
}

void HttpDownloader::applyTls(CURL* transfer) const {
  vyrn::sdk::applyTlsVerification(transfer, mOptions.caBundlePath);
}

vyrn::sdk::SegmentedTransfer::Plan HttpDownloader::measured(const vyrn::sdk::RemoteFile& remote, bool whole,
                                                           Resume& resume) {
  using vyrn::sdk::PartialDownload;
  debugOutput("需要下载文件总大小：" + std::to_string(remote.size));
  if (remote.size <= 0) {
    // Only a length measures the file: a chunked answer is asked again, ever more slowly.
    mCause = vyrn::sdk::RetryCause::of(vyrn::sdk::RetryCause::Kind::NoSize);
    resume.declined = Attempt::Failed;
    return {};
  }
  if (remote.validator.empty()) {
    debugOutput("服务器未提供文件版本标识（ETag/Last-Modified）");
  } else if (remote.ifRange.empty()) {
    debugOutput("服务器的文件版本标识不是强校验值，续传时不发送If-Range，改为核对应答的版本标识");
  }
  if (mOptions.unusable && mOptions.unusable(remote)) {
    debugOutput("该安装包已无法解压，不再下载：" + remote.validator);
    resume.declined = Attempt::Refused;
    return {};
  }
  mTotalSize = remote.size;
  mValidator = remote.validator;
  mIfRange = mSizeOnly ? std::string() : remote.ifRange;
  PartialDownload& local = resume.local;
  if (resume.opened) {
    // By the size alone, the record's validator stays.
    vyrn::sdk::RemoteFile named = remote;
    if (mSizeOnly) named.validator = resume.stored.validator;
    const bool same = named.differenceFrom(resume.stored) == nullptr && local.prefix() <= remote.size;
    if (!same && !whole && !mOtherFileOnce) {
      // One such answer may be a node of a farm that tags the same bytes
      // otherwise: asked again before anything is dropped.
      debugOutput("服务器应答了另一版本的文件（HTTP 206），重新查询后再试");
      mOtherFileOnce = true;
      mCause = vyrn::sdk::RetryCause::of(vyrn::sdk::RetryCause::Kind::FileChanged);
      resume.declined = Attempt::RemoteChanged;
      return {};
    }
    if (!same) {
      // The local bytes belong to another file: opened again for this one, they start over.
      debugOutput("服务器文件已变化（HTTP " + std::string(whole ? "200" : "206") + "），从头下载");
      local.close();
      resume.opened = false;
    }
  }
  mOtherFileOnce = false;
  if (!resume.opened) {
    if (local.open(resume.path, remote, mSizeOnly) != PartialDownload::Opened::Ready) {
      resume.declined = storeFailed(local.storeError());
      return {};
    }
    resume.opened = true;
    if (local.startedOver()) countStartOver();
  }
  if (whole) {
    // The server answered the range with the whole file: it is received
    // from byte 0 over one stream, the stored bytes dropped.
    if (local.present() > 0) {
      debugOutput("服务器未按断点续传应答（HTTP 200），从头下载");
      mCause = vyrn::sdk::RetryCause::of(vyrn::sdk::RetryCause::Kind::HttpStatus, 200);
      if (!local.startOver()) {
        resume.declined = storeFailed(local.storeError());
        return {};
      }
    }
    mTuner.oneStream();
  }
  if (mRoom != nullptr && mRoom->lacksRoom(vyrn::ansiToWide(resume.path), bytesToWrite(remote.size, resume.path))) {
    resume.declined = Attempt::NoRoom;
    return {};
  }
  if (m_DownloadStartCallBack) m_DownloadStartCallBack(local.prefix(), remote.size);
  resume.presentBefore = local.present();
  resume.planner = vyrn::sdk::PiecePlanner(local.prefix(), remote.size, local.aheadRanges(), vyrn::sdk::kPieceBytes,
                                           kAheadLimitBytes);
  return {true, local.prefix(), local.present(), mSizeOnly ? std::string() : mValidator, mIfRange};
}

HttpDownloader::Attempt HttpDownloader::tryDownload(const std::string& url, const std::string& path) {
  using vyrn::sdk::PartialDownload;
  using vyrn::sdk::SegmentedTransfer;
  mStored = false;
  Resume resume(path);
  PartialDownload& local = resume.local;
  // The bytes an earlier attempt or run left are asked to continue from their
  // end; the answer tells whether they are the same file's.
  const std::wstring widePath = vyrn::ansiToWide(path);
  if (const auto stored = vyrn::sdk::SourceRecord::read(vyrn::sdk::SourceRecord::pathFor(widePath))) {
    resume.stored = *stored;
    if (local.open(path, *stored, mSizeOnly) != PartialDownload::Opened::Ready) {
      // A file that cannot be opened or written is the disk's matter, never the server's.
      local.close();
      return storeFailed(local.storeError());
    }
    resume.opened = true;
    resume.presentBefore = local.present();
  }
  // Without a record, a file an earlier launcher left is resumed as it is.
  std::int64_t from =
      resume.opened ? local.prefix() : std::max<std::int64_t>(0, vyrn::platform::fileLength(widePath));
  // A complete file is measured by its last byte.
  if (resume.opened && from >= resume.stored.size && from > 0) from = resume.stored.size - 1;
  std::string ifRange;
  if (!mSizeOnly && resume.opened) {
    if (resume.stored.validator == mValidator) ifRange = mIfRange;
    else if (vyrn::sdk::ResponseHeaders::isStrongTag(resume.stored.validator)) ifRange = resume.stored.validator;
  }

  mTuner.nextAttempt();
  // One buffer filling per connection and its successor, and a few on their
  // way to the disk; buffers are shorter when shared by many connections.
  const int most = mTuner.limit();
  const int streams = most > 1 ? 2 * most : 1;
  vyrn::sdk::DownloadWriter writer(
      [&local](std::int64_t offset, const char* data, std::size_t size) { return local.store(offset, data, size); },
      static_cast<std::size_t>(streams) + (most > 1 ? kSharedBuffersInFlight : kBuffersInFlight),
      most == 1 ? kBufferBytes : kSharedBufferBytes / 2);
  if (!writer.start()) {
    debugOutput("无法启动写文件线程");
    local.close();
    mCause = vyrn::sdk::RetryCause::of(vyrn::sdk::RetryCause::Kind::WriteFailed, 0, "无法启动写文件线程");
    return Attempt::WriteFailed;
  }
  SegmentedTransfer::Settings settings;
  settings.url = url;
  settings.prefix = from;
  settings.ifRange = ifRange;
  settings.measured = [this, &resume](const vyrn::sdk::RemoteFile& remote, bool whole) {
    return measured(remote, whole, resume);
  };
  settings.stallWindow = std::chrono::seconds(mOptions.attemptSeconds);
  settings.prepare = [this, &url](CURL* easy) { return prepare(easy, url); };
  settings.path = &mPath;
  settings.handOff = most > 1;
  SegmentedTransfer transfer(settings, resume.planner, mTuner, writer);
  const SegmentedTransfer::Outcome outcome =
      transfer.run([this](std::int64_t present, double speed) { reportProgress(present, speed); });
  if (mTuner.proven() != mToldConnections) debugOutput("下载连接数：" + std::to_string(mTuner.proven()));
  mToldConnections = mTuner.proven();
  const bool stored = writer.finish();
  if (outcome == SegmentedTransfer::Outcome::Declined) {
    local.close();
    return resume.declined;
  }
  mStored = resume.opened && local.present() > resume.presentBefore;
  mCause = vyrn::sdk::transferCause(transfer.result(), transfer.status(), transfer.connectStatus(), transfer.proxy());
  if (transfer.throttled()) {
    mCause.retryAfter = transfer.retryAfter();
    debugOutput("服务器要求减少连接，下载连接数上限：" + std::to_string(mTuner.limit()));
  }
  if (!resume.opened) {
    // No answer named the file.
    if (outcome == SegmentedTransfer::Outcome::HttpError)
      debugOutput("下载请求失败，HTTP状态：" + std::to_string(transfer.status()));
    else if (outcome == SegmentedTransfer::Outcome::SingleStream)
      return singleStream(transfer.status());
    else
      debugOutput(std::string("下载未完成：") + curl_easy_strerror(transfer.result()));
    return Attempt::Failed;
  }
  const bool whole = stored && local.prefix() == mTotalSize;
  const bool closed = whole ? local.closeComplete() : local.close();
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
    case SegmentedTransfer::Outcome::RemoteChanged:
      mCause = vyrn::sdk::RetryCause::of(vyrn::sdk::RetryCause::Kind::FileChanged);
      // One such answer may be a node of a farm that tags the same bytes
      // otherwise: asked again before anything is dropped.
      if (!otherFileBefore) {
        debugOutput("服务器应答了另一版本的文件（HTTP " + std::to_string(transfer.status()) + "），重新查询后再试");
        mOtherFileOnce = true;
        return Attempt::RemoteChanged;
      }
      // Twice in a row: a different file now, and the local bytes belong to
      // the old one. The next attempt starts from an empty file, and the
      // bytes dropped count towards the start-overs' bound.
      debugOutput("服务器文件已变化（HTTP " + std::to_string(transfer.status()) + "），重新查询大小并从头下载");
      if (local.present() > 0) countStartOver();
      local.startOver();
      local.close();
      return Attempt::RemoteChanged;
    case SegmentedTransfer::Outcome::HttpError:
      debugOutput("下载请求失败，HTTP状态：" + std::to_string(transfer.status()));
      return Attempt::Failed;
    case SegmentedTransfer::Outcome::SingleStream:
      return singleStream(transfer.status());
    case SegmentedTransfer::Outcome::Declined:
    case SegmentedTransfer::Outcome::Failed:
      break;
  }
  debugOutput(std::string("下载未完成：") + curl_easy_strerror(transfer.result()));
  return Attempt::Failed;
}

HttpDownloader::Attempt HttpDownloader::singleStream(long status) {
  mCause = vyrn::sdk::RetryCause::of(vyrn::sdk::RetryCause::Kind::HttpStatus, status);
  if (mTuner.single()) {
    // Not even one stream gets the range it asks for. The stored bytes
    // are sound all the same: they stay, and the range is asked again
    // at the pace of any refusal.
    debugOutput("服务器分段应答仍不符（HTTP " + std::to_string(status) + "），保留已下载部分，稍后重试");
    return Attempt::Failed;
  }
  // What is stored is sound; only the server's way with ranges is in doubt.
  debugOutput("服务器分段应答不符（HTTP " + std::to_string(status) + "），改为单连接下载");
  mTuner.oneStream();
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
  mTuner.oneStream();
  mIfRange.clear();
}

std::int64_t HttpDownloader::bytesToWrite(std::int64_t total, const std::string& path) const {
  const std::int64_t local = vyrn::platform::fileLength(vyrn::ansiToWide(path));
  const std::int64_t missing = local > 0 && local <= total ? total - local : total;
  // With several connections, pieces ahead of the file's end wait in the side
  // file and are on the disk twice until it is gone.
  return mTuner.limit() <= 1 ? missing : missing + std::min(missing, kAheadLimitBytes);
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
