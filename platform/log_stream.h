#pragma once
// The log file's system side: a file opened for appending and shared with
// other readers, writers and deleters, and what a log line is stamped with.

#include <cstdint>
#include <string>
#include <string_view>

namespace vyrn::platform {

class LogStream {
 public:
  LogStream() = default;
  ~LogStream() { close(); }
  LogStream(const LogStream&) = delete;
  LogStream& operator=(const LogStream&) = delete;

  // Opens path for appending, creating it when missing. On failure error()
  // gives the system's reason.
  bool open(const std::wstring& path);
  // Appends every byte or reports failure.
  bool write(std::string_view bytes);
  // The file's length now, -1 when unknown.
  std::int64_t size() const;
  void close();
  bool isOpen() const { return handle_ != -1; }
  const std::string& error() const { return error_; }

 private:
  std::intptr_t handle_ = -1;  // a HANDLE or a file descriptor
  std::string error_;
};

// "2026-12-16 12:40:01.123", the local time now.
std::string logTimeStamp();
// The calling thread's system id.
unsigned long logThreadId();
unsigned long logProcessId();
// The running program's file version ("1.0.0.1"), empty when it has none.
std::string programVersion();
// The system's name and version ("Windows 10.0.19045").
std::string systemVersion();

}  // namespace vyrn::platform
