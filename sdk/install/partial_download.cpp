#include "sdk/install/partial_download.h"

#include <optional>

#include "device/text_encoding.h"
#include "platform/debug_output.h"
#include "platform/files.h"

namespace vyrn::sdk {

using platform::debugOutput;

namespace {
// How often a growing file is flushed for the record to claim its bytes: a
// stop (or a power cut) costs at most this much of the download.
constexpr auto kClaimEvery = std::chrono::seconds(1);
// And after this many bytes, when they come faster: the disk then writes
// them while more arrive, and the flush at the end has little left to do.
constexpr std::int64_t kClaimBytes = 32 * 1024 * 1024;
}  // namespace

PartialDownload::Opened PartialDownload::open(const std::string& path, const RemoteFile& remote, bool sizeOnly) {
  settleClaims();
  path_ = path;
  if (!sink_.open(path)) {
    debugOutput("无法访问文件：" + path);
    return Opened::Unreachable;
  }
  debugOutput("本地已下载文件大小：" + std::to_string(sink_.length()));
  const std::wstring widePath = ansiToWide(path);
  std::int64_t claimed = -1;
  const std::optional<RemoteFile> stored = SourceRecord::read(SourceRecord::pathFor(widePath), &claimed);
  const char* restart = nullptr;
  // By the size alone, the record's validator stays: a later run that trusts
  // validators again still knows the file by it.
  RemoteFile named = remote;
  if (stored && sizeOnly) named.validator = stored->validator;
  if (sink_.length() > remote.size) {
    // Not a prefix of this file: resuming could never complete it.
    restart = "本地文件比服务器文件大，从头下载";
  } else if (stored) {
    restart = named.differenceFrom(*stored);
    if (restart == nullptr && claimed >= 0 && sink_.length() > claimed) {
      debugOutput("本地文件末尾" + std::to_string(sink_.length() - claimed) + "字节未确认写入磁盘，截去后续传");
      if (!sink_.cutTo(claimed)) {
        debugOutput("无法访问文件：" + path);
        return Opened::Unreachable;
      }
    }
  } else if (sink_.length() > 0) {
    // An earlier launcher kept no record: its file is resumed as it always was.
    debugOutput("本地文件没有来源记录，按原文件续传");
  }
  const SideFile::Loaded loaded =
      side_.load(SideFile::pathFor(widePath), named.sideFileKey(), remote.size, sink_.length());
  if (restart != nullptr) {
    debugOutput(restart);
    startedOver_ = sink_.length() > 0;
    if (!startOver()) return Opened::Unreachable;
  } else {
    reportSideFile(loaded);
  }
  // Written only now that the local bytes are known to be this file's (or none).
  if (restart != nullptr) named.validator = remote.validator;
  named_ = named;
  claimed_ = stored == named ? claimed : -1;
  requested_ = claimed_;
  if ((stored != named || claimed != sink_.length()) && !claim()) return Opened::Unreachable;
  if (!store_.drain()) {
    // The side file stays: its bytes are still good once there is room to write them.
    debugOutput("临时分段文件写入本地文件失败，保留待续");
    return Opened::StoreFailed;
  }
  return Opened::Ready;
}

void PartialDownload::reportSideFile(SideFile::Loaded loaded) {
  switch (loaded) {
    case SideFile::Loaded::None:
    case SideFile::Loaded::Used:
      break;
    case SideFile::Loaded::SomeDropped:
      debugOutput("临时分段文件中部分记录无效，已丢弃这些记录");
      break;
    case SideFile::Loaded::OtherFile:
      debugOutput("临时分段文件属于另一文件，已删除");
      break;
    case SideFile::Loaded::Unreadable:
      debugOutput("临时分段文件无法读取，已删除");
      break;
  }
}

bool PartialDownload::store(std::int64_t offset, const char* data, std::size_t size) {
  if (!store_.store(offset, data, size)) return false;
  const auto now = std::chrono::steady_clock::now();
  if (sink_.length() == requested_) return true;
  if (now - claimedAt_ < kClaimEvery && sink_.length() - requested_ < kClaimBytes) return true;
  // To the system here; to the disk, and then into the record, on the claims' thread.
  if (!sink_.handToSystem()) {
    debugOutput("下载文件写入磁盘失败：" + sink_.error());
    return false;
  }
  requested_ = sink_.length();
  claimedAt_ = now;
  if (!claims_) claims_.emplace([this](std::int64_t length) { return claimOnDisk(length); });
  return claims_->request(requested_);
}

std::optional<std::string> PartialDownload::claimOnDisk(std::int64_t length) {
  std::string error;
  if (!sink_.syncToDisk(error)) {
    debugOutput("下载文件写入磁盘失败：" + error);
    return error;
  }
  return writeClaim(length);
}

std::optional<std::string> PartialDownload::writeClaim(std::int64_t length) {
  const std::wstring record = SourceRecord::pathFor(ansiToWide(path_));
  // The record already names this file: only its claim moves, in place.
  const bool named = claimed_ >= 0 && SourceRecord::updateClaim(record, length);
  if (!named && !SourceRecord::write(record, named_, length)) {
    const std::string error = platform::lastErrorText();
    debugOutput("无法写入下载来源记录：" + path_ + ".source");
    return error;
  }
  claimed_ = length;
  return std::nullopt;
}

bool PartialDownload::claim() {
  if (!sink_.handToSystem()) {
    debugOutput("下载文件写入磁盘失败：" + sink_.error());
    return false;
  }
  if (const auto error = claimOnDisk(sink_.length())) {
    recordError_ = *error;
    return false;
  }
  requested_ = claimed_;
  claimedAt_ = std::chrono::steady_clock::now();
  return true;
}

void PartialDownload::settleClaims() {
  if (!claims_) return;
  // A claim that failed was told by store(); its reason stays for storeError().
  if (!claims_->settle()) recordError_ = claims_->error();
  claims_.reset();
}

bool PartialDownload::startOver() {
  settleClaims();
  side_.discard();
  if (sink_.restart()) return true;
  debugOutput("无法访问文件：" + path_);
  return false;
}

bool PartialDownload::close() {
  settleClaims();
  side_.close();
  // Only a file open() named: one it could not open has nothing to claim.
  const bool claimed = named_.size <= 0 || sink_.length() == claimed_ || claim();
  return sink_.close() && claimed;
}

bool PartialDownload::closeComplete() { return close(); }

bool removeDownload(const std::wstring& path) {
  // The record goes only with the archive: an archive left without one
  // would be resumed as an earlier launcher's.
  if (!platform::deleteFile(path)) return false;
  for (const std::wstring& beside : {SourceRecord::pathFor(path), SideFile::pathFor(path)})
    if (platform::pathExists(beside)) platform::deleteFile(beside);
  return true;
}

}  // namespace vyrn::sdk
