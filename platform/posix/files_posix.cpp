/*
 * Wraps the C library and POSIX calls behind the shared file functions, converting wide paths with
 * nativePath and recording flush, replace and delete events before acting. Most calls pass their
 * outcome through remember, which copies errno into a per-thread slot right after the call.
 * lastErrorCode and lastErrorText read that slot, so they still give this thread's latest cause
 * after other code has changed errno.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.h"
#include "platform/posix/native_path.h"

namespace vyrn::platform {
namespace {

using posix::nativePath;

thread_local int tLastError = 0;

template <typename T>
T remember(T result) {
  tLastError = errno;
  return result;
}

}  // namespace

UniqueFile openFile(const std::wstring& path, const char* mode) {
  // errno is cleared first, so a successful open that sets nothing records 0 rather than an older
  // error.
  errno = 0;
  return remember(UniqueFile(std::fopen(nativePath(path).c_str(), mode)));
}

bool pathExists(const std::wstring& path) {
  struct stat info {};
  return remember(::stat(nativePath(path).c_str(), &info) == 0);
}

int createFolder(const std::wstring& path) {
  if (::mkdir(nativePath(path).c_str(), 0777) == 0) return 0;
  tLastError = errno;
  return errno != 0 ? errno : -1;
}

namespace {
bool syncToDisk(std::FILE* file) {
  // EINVAL: a special file (a device) that keeps nothing to flush.
  return remember(::fsync(::fileno(file))) == 0 || errno == EINVAL;
}
}  // namespace

bool flushFile(std::FILE* file, const std::wstring& path) {
  recordFileEvent("flush", path);
  if (std::fflush(file) != 0) return remember(false);
  return syncToDisk(file);
}

bool syncFile(std::FILE* file) {
  recordFileEvent("flush", {});
  return syncToDisk(file);
}

bool replaceFile(const std::wstring& source, const std::wstring& target) {
  recordFileEvent("replace", target);
  return remember(std::rename(nativePath(source).c_str(), nativePath(target).c_str()) == 0);
}

bool deleteFile(const std::wstring& path) {
  recordFileEvent("delete", path);
  return remember(::unlink(nativePath(path).c_str()) == 0);
}

bool seekFile(std::FILE* file, std::int64_t offset, int origin) {
  return remember(::fseeko(file, static_cast<off_t>(offset), origin) == 0);
}

bool truncateFile(std::FILE* file, std::int64_t length) {
  // Buffered bytes are flushed first; written after ftruncate, they would lengthen the file again.
  return std::fflush(file) == 0 && remember(::ftruncate(::fileno(file), static_cast<off_t>(length))) == 0;
}

std::int64_t tellFile(std::FILE* file) { return remember(static_cast<std::int64_t>(::ftello(file))); }

std::int64_t fileLength(const std::wstring& path) {
  struct stat info {};
  // A failed stat gives -1, and so do folders, devices and any other non-regular file.
  if (remember(::stat(nativePath(path).c_str(), &info)) != 0 || !S_ISREG(info.st_mode)) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

int lastErrorCode() { return tLastError; }

std::string lastErrorText() { return errorText(tLastError); }

std::string errorText(int code) { return std::strerror(code); }

std::string streamErrorText() {
  // errno is read now, so call this directly after the failing stream call, before anything else
  // overwrites it.
  tLastError = errno;
  return std::strerror(tLastError);
}

}  // namespace vyrn::platform
