/*
 * Runs 7z extraction on a detached thread over a copy of the tool. The extractor's progress, file
 * and total events are forwarded to the copy's callbacks, and at most one outcome is reported.
 * ExtractionControl counts running extractions under a mutex. Its atomic flag is also the
 * extractor's cancel flag, so cancelAndWait both stops and awaits them.
 */
#include "sdk/install/bit7z_tool.h"

#include <iostream>
#include <thread>
#include <utility>

#include "archive/extractor.h"
#include "archive/library.h"
#include "platform/debug_output.h"

namespace ObrelSdk {

// cancelled_ is checked and set under the same mutex, so no extraction can begin after
// cancelAndWait has set it.
bool ExtractionControl::begin() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (cancelled_) return false;
  ++running_;
  return true;
}

void ExtractionControl::end() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Guards against an extra end; the notify makes cancelAndWait recheck the count.
  if (running_ > 0) --running_;
  ended_.notify_all();
}

bool ExtractionControl::cancelAndWait(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  cancelled_ = true;
  // Returns true at once when nothing runs; otherwise waits until the count reaches zero or the
  // timeout passes.
  return ended_.wait_for(lock, timeout, [&] { return running_ == 0; });
}

void Bit7zTool::extract(std::wstring archivePath, std::wstring outputFolder) {
  // The copy carries callbacks, paths and mControl's shared pointer, so the control outlives the
  // caller's tool; the extractor callbacks capture the copy's this.
  std::thread([tool = *this, archivePath = std::move(archivePath), outputFolder = std::move(outputFolder)]() mutable {
    tool.runExtraction(std::move(archivePath), std::move(outputFolder));
  }).detach();
}

void Bit7zTool::runExtraction(std::wstring archivePath, std::wstring outputFolder) {
  using vyrn::archive::Status;
  Status status;
  {
    vyrn::archive::SevenZipLibrary library;
    status = library.load(mLibraryPath);
    // Only the 7z format, whatever the file is called.
    vyrn::archive::Extractor extractor(library);
    // The space check needs a loaded library; a measuring failure falls through to the error
    // report below.
    if (status.ok() && mRoomCallback) {
      vyrn::archive::Extractor::Footprint footprint;
      status = extractor.measure(archivePath, outputFolder, footprint);
      if (status.ok() && !mRoomCallback(footprint.growth)) {
        vyrn::platform::debugOutput("等待磁盘空间结束，不再解压");
        if (mControl) mControl->end();
        return;
      }
    }
    if (status.ok()) {
      extractor.setProgressCallback([this](std::uint64_t done) { onProgress(done); });
      extractor.setFileCallback([this](const std::wstring& name) { onFile(name); });
      extractor.setTotalCallback([this](std::uint64_t total) { onTotal(total); });
      if (mListCallback) extractor.setListCallback(mListCallback);
      extractor.setLastItem(mLastItem);
      if (mControl) extractor.setCancelFlag(&mControl->cancelFlag());
      status = extractor.extract(archivePath, outputFolder);
    }
  }  // the library is unloaded before anyone hears the outcome

  if (status.cause == Status::Cause::Cancelled) {
    vyrn::platform::debugOutput("解压已取消");
    if (mControl) mControl->end();
    return;
  }
  if (status.ok()) {
    if (mFinishCallback) mFinishCallback(archivePath);
    return;
  }
  std::cout << status.error << std::endl;
  vyrn::platform::debugOutput(status.error);
  // Storage failures prefer the system's reason over the general error text.
  if (status.cause == Status::Cause::Storage && mStorageErrorCallback)
    mStorageErrorCallback(archivePath, status.reason.empty() ? status.error : status.reason);
  else if (mErrorCallback)
    mErrorCallback(archivePath, status.error);
}

void Bit7zTool::onTotal(std::uint64_t total) { mTotalSize = total; }

void Bit7zTool::onProgress(std::uint64_t done) {
  // Nothing to unpack means no share to report: never divide by zero.
  if (mTotalSize == 0) return;
  if (mProgressCallback) mProgressCallback(static_cast<double>(done) / static_cast<double>(mTotalSize));
}

void Bit7zTool::onFile(std::wstring name) {
  if (mFileCallback) mFileCallback(std::move(name));
}

}  // namespace ObrelSdk
