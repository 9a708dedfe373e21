/*
 * Backs LogStream with a raw file descriptor kept in handle_. Builds a log line's stamp from the
 * local time with milliseconds, the kernel thread id, the process id and uname's system name.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "platform/log_stream.h"
#include "platform/posix/native_path.h"

namespace vyrn::platform {

bool LogStream::open(const std::wstring& path) {
  close();
  // O_APPEND moves each write to the current end even when another process appends too. O_CLOEXEC
  // keeps the descriptor out of programs started with exec.
  const int fd = ::open(posix::nativePath(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error_ = std::strerror(errno);
    return false;
  }
  handle_ = fd;
  return true;
}

bool LogStream::write(std::string_view bytes) {
  if (handle_ == -1) return false;
  while (!bytes.empty()) {
    const ssize_t done = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    // A write interrupted by a signal before writing anything is retried. A partial write only
    // shrinks the view, and the loop goes on with the rest.
    if (done < 0 && errno == EINTR) continue;
    // A zero count is taken as failure, so the loop cannot spin without progress.
    if (done <= 0) {
      error_ = done < 0 ? std::strerror(errno) : "nothing written";
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
  return true;
}

std::int64_t LogStream::size() const {
  struct stat status {};
  if (handle_ == -1 || ::fstat(static_cast<int>(handle_), &status) != 0) return -1;
  return status.st_size;
}

void LogStream::close() {
  if (handle_ != -1) ::close(static_cast<int>(handle_));
  handle_ = -1;
}

std::string logTimeStamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // The remainder of the epoch milliseconds: 1234567 ms gives 567.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // localtime_r fills this local struct, so stamps made at once on other threads share no static
  // buffer.
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
  return text;
}

// The kernel's thread id, not pthread_self's value.
unsigned long logThreadId() { return static_cast<unsigned long>(::syscall(SYS_gettid)); }

unsigned long logProcessId() { return static_cast<unsigned long>(::getpid()); }

// Native builds are test builds: no version resource.
std::string programVersion() { return {}; }

std::string systemVersion() {
  struct utsname name {};
  if (::uname(&name) != 0) return "unknown system";
  return std::string(name.sysname) + " " + name.release;
}

}  // namespace vyrn::platform
