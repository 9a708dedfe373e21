#include "sdk/install/download_sink.h"

#include <cstdio>

#include "device/text_encoding.h"

namespace vyrn::sdk {
namespace {

// Moves to the end with a 64-bit offset and returns the position there, -1 on
// failure. Append mode alone is not enough on the 32-bit C runtime, whose
// per-write seek to the end cannot pass 4 GiB; starting at the end keeps the
// writes in place regardless.
std::int64_t seekToEnd(std::FILE* file) {
  if (!platform::seekFile(file, 0, SEEK_END)) return -1;
  return platform::tellFile(file);
}

}  // namespace

bool DownloadSink::open(const std::string& path) {
  path_ = ansiToWide(path);
  file_ = platform::openFile(path_, platform::pathExists(path_) ? "ab+" : "wb");
  if (!file_) {
    error_ = platform::lastErrorText();
    return false;
  }
  // libcurl hands over whole receive buffers: one write each, no copy into a small stream buffer.
  std::setvbuf(file_.get(), nullptr, _IONBF, 0);
  length_ = seekToEnd(file_.get());
  if (length_ < 0) length_ = platform::fileLength(path_);
  if (length_ < 0) {
    file_.reset();
    return false;
  }
  return true;
}

bool DownloadSink::restart() {
  file_.reset();
  length_ = 0;
  file_ = platform::openFile(path_, "wb");
  if (!file_) {
    error_ = platform::lastErrorText();
    return false;
  }
  std::setvbuf(file_.get(), nullptr, _IONBF, 0);
  return true;
}

std::size_t DownloadSink::append(const char* data, std::size_t size) {
  if (!file_) return 0;
  const std::size_t written = std::fwrite(data, 1, size, file_.get());
  if (written < size) error_ = platform::streamErrorText();
  length_ += static_cast<std::int64_t>(written);
  return written;
}

bool DownloadSink::handToSystem() {
  if (!file_ || std::fflush(file_.get()) == 0) return true;
  error_ = platform::streamErrorText();
  return false;
}

bool DownloadSink::syncToDisk(std::string& error) const {
  if (!file_ || platform::syncFile(file_.get())) return true;
  error = platform::lastErrorText();
  return false;
}

bool DownloadSink::cutTo(std::int64_t length) {
  if (!file_ || length > length_) return false;
  if (!platform::truncateFile(file_.get(), length) || seekToEnd(file_.get()) != length) {
    error_ = platform::lastErrorText();
    return false;
  }
  length_ = length;
  return true;
}

bool DownloadSink::close() {
  if (!file_) return true;
  const bool flushed = std::fclose(file_.release()) == 0;
  if (!flushed) error_ = platform::streamErrorText();
  return flushed;
}

}  // namespace vyrn::sdk
