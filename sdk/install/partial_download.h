#pragma once
// The local file of one download and what travels with it: the side file of
// bytes fetched ahead of its end, and the record of the remote file both
// belong to. This is the one place that decides whether they are resumed or
// started over, and when the side file goes: it is opened with the attempt,
// deleted when it holds nothing more, and dropped whole only when the
// download starts over. The record lives from the first byte until the
// archive is unpacked: a stop during the extraction leaves a complete
// archive that the next start trusts only for the same file. The record also
// claims the bytes flushed to the disk; a local file longer than that is cut
// back to it, since a power cut may have left its end unwritten. While bytes
// arrive, the flush and the claim run on a thread of their own (ClaimWorker).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/install/claim_worker.h"
#include "sdk/install/download_sink.h"
#include "sdk/install/prefix_store.h"
#include "sdk/install/remote_file.h"
#include "sdk/install/side_file.h"

namespace vyrn::sdk {

class PartialDownload {
 public:
  enum class Opened {
    Ready,
    Unreachable,  // the local file or its record cannot be written
    StoreFailed,  // bytes waiting in the side file could not be appended
  };

  PartialDownload() = default;
  PartialDownload(const PartialDownload&) = delete;
  PartialDownload& operator=(const PartialDownload&) = delete;

  // Opens the local file at path (narrow ANSI text) for remote. Whatever
  // belongs to another file is started over, with a debug line saying why;
  // what waits in the side file at the file's end is appended. sizeOnly: the
  // validators have changed too often to trust; a record of the same size
  // and address is taken as the same file.
  Opened open(const std::string& path, const RemoteFile& remote, bool sizeOnly = false);
  // open emptied a local file that held bytes of another file.
  bool startedOver() const { return startedOver_; }

  std::int64_t prefix() const { return sink_.length(); }
  // Bytes stored, the side file's included, and the ranges waiting there.
  std::int64_t present() const { return sink_.length() + side_.storedBytes(); }
  std::vector<ByteRange> aheadRanges() const { return side_.ranges(); }
  // Stores received bytes (the writer's thread); now and then the local
  // file is flushed and the record claims its bytes.
  bool store(std::int64_t offset, const char* data, std::size_t size);

  // The stored bytes cannot continue the remote file: the local file is
  // emptied and the side file deleted. False when the file cannot be reopened.
  bool startOver();

  // Ends the attempt. False when the system reports an error closing the file.
  bool close();
  // Ends the download with the file complete. The record stays: it names the
  // archive's file until the archive is unpacked (then removeDownload).
  bool closeComplete();

  // The system's reason for the last write or open that failed ("" if none).
  std::string storeError() const {
    if (!sink_.error().empty()) return sink_.error();
    if (!side_.error().empty()) return side_.error();
    const std::string claimError = claims_ ? claims_->error() : std::string();
    return claimError.empty() ? recordError_ : claimError;
  }

 private:
  static void reportSideFile(SideFile::Loaded loaded);
  // Flushes the local file to the disk, then has the record name the file
  // and claim those bytes: never the other way round. Here, and with no
  // claim running on the worker.
  bool claim();
  // The same on the claims' thread, for bytes the system already holds.
  std::optional<std::string> claimOnDisk(std::int64_t length);
  // Has the record name the file and claim length bytes, which are on the
  // disk. The system's reason on failure.
  std::optional<std::string> writeClaim(std::int64_t length);
  // Waits for the claims' thread and ends it.
  void settleClaims();

  std::string path_;
  RemoteFile named_;
  std::int64_t claimed_ = -1;    // what the record claims (the claims' thread writes it while it runs)
  std::int64_t requested_ = -1;  // the last length handed to the claims' thread
  std::chrono::steady_clock::time_point claimedAt_{};
  std::string recordError_;
  bool startedOver_ = false;
  DownloadSink sink_;
  SideFile side_;
  PrefixStore store_{sink_, side_};
  // Last: it ends (and its thread with it) before the file it claims.
  std::optional<ClaimWorker> claims_;
};

// Deletes the archive at path and what travels with it (record, side file).
// False when the archive itself stays.
bool removeDownload(const std::wstring& path);

}  // namespace vyrn::sdk
