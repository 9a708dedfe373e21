#pragma once
// Unpacks a downloaded 7z package into a folder on a thread of its own; the
// caller hears of progress, success and failure only through the callbacks.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "archive/extractor.h"

namespace ObrelSdk {

// Lets a window's close stop the extraction cleanly and wait for it, so the
// process never ends under a file being written. The caller marks the
// extraction's span (begin before extract, end once it has dealt with the
// outcome); a cancelled extraction ends it itself, reporting nothing.
class ExtractionControl {
 public:
  // False once cancelled: nothing new may start.
  bool begin();
  void end();
  // Asks a running extraction to stop and waits for its end; false when it
  // did not end within timeout.
  bool cancelAndWait(std::chrono::milliseconds timeout);
  const std::atomic<bool>& cancelFlag() const { return cancelled_; }

 private:
  std::mutex mutex_;
  std::condition_variable ended_;
  int running_ = 0;
  std::atomic<bool> cancelled_{false};
};

class Bit7zTool {
 public:
  std::function<void(double)> mProgressCallback;              // share done, 0.0 .. 1.0
  std::function<void(std::wstring)> mFileCallback;            // item being written
  std::function<void(std::wstring)> mFinishCallback;          // archive path, after success
  std::function<void(std::wstring, std::string)> mErrorCallback;  // archive path, error text
  std::wstring mLibraryPath;                                  // the 7-Zip extraction module file
  std::uint64_t mTotalSize = 0;                               // bytes to unpack, once reported
  // Before anything is written: the bytes the output folder's volume must
  // take. Returns once there is room; false gives the extraction up without
  // a report. Empty: no check.
  std::function<bool(std::uint64_t)> mRoomCallback;
  // The disk or the system failed, not the archive (archive path, the
  // system's description, else the error text): the archive is sound and may
  // be extracted again. Empty: such a failure goes to mErrorCallback like
  // any other.
  std::function<void(std::wstring, std::string)> mStorageErrorCallback;
  // The archive's file items, before anything is written; false stops the
  // extraction as a storage failure. Empty: not asked.
  std::function<bool(const std::vector<vyrn::archive::FileItem>&)> mListCallback;
  // The item put in place after all others (see Extractor::setLastItem).
  std::wstring mLastItem;
  // Empty: the extraction cannot be cancelled.
  std::shared_ptr<ExtractionControl> mControl;

  // Starts a detached thread that runs runExtraction on a copy of this tool
  // and returns at once; the caller's tool may go away right after. Throws
  // std::system_error only when the thread cannot be started.
  void extract(std::wstring archivePath, std::wstring outputFolder);

  // The worker's body: exactly one of mFinishCallback / mErrorCallback (if
  // set) at the end; errors also go to standard output and the debug output.
  void runExtraction(std::wstring archivePath, std::wstring outputFolder);

  void onTotal(std::uint64_t total);
  void onProgress(std::uint64_t done);
  void onFile(std::wstring name);
};

}  // namespace ObrelSdk
