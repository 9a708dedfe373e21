/*
 * Implements the shared file functions with Win32 wide-character calls and the C runtime's 64-bit
 * stream calls, recording flush, replace and delete events before acting. Failures stay in the
 * thread's last-error value. lastErrorCode and lastErrorText read that value, so call them before
 * any other system call replaces it.
 */
#include <windows.h>

#include <io.h>

#include <string>

#include "platform/files.h"

namespace vyrn::platform {

UniqueFile openFile(const std::wstring& path, const char* mode) {
  // The mode is widened byte by byte, which holds for ASCII modes such as "rb".
  const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
  return UniqueFile(::_wfopen(path.c_str(), wideMode.c_str()));
}

bool pathExists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

int createFolder(const std::wstring& path) {
  if (::CreateDirectoryW(path.c_str(), nullptr)) return 0;
  const DWORD error = ::GetLastError();
  // Returns 0 on success, else the system error; -1 covers a failure that left no error set.
  return error != 0 ? static_cast<int>(error) : -1;
}

namespace {
bool syncToDisk(std::FILE* file) {
  // The C runtime descriptor is mapped to its system handle so FlushFileBuffers can push the
  // file's data to disk.
  const HANDLE handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file)));
  return handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers(handle);
}
}  // namespace

bool flushFile(std::FILE* file, const std::wstring& path) {
  recordFileEvent("flush", path);
  if (std::fflush(file) != 0) return false;
  return syncToDisk(file);
}

bool syncFile(std::FILE* file) {
  recordFileEvent("flush", {});
  return syncToDisk(file);
}

bool replaceFile(const std::wstring& source, const std::wstring& target) {
  recordFileEvent("replace", target);
  // An existing target is overwritten, and write-through makes the call return only once the move
  // is on disk.
  return ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool deleteFile(const std::wstring& path) {
  recordFileEvent("delete", path);
  if (::DeleteFileW(path.c_str())) return true;
  // A read-only file (an older game file, say) is still ours to replace.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  // Only a file that exists and is read-only gets the second try; any other failure stands.
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return false;
  return ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) && ::DeleteFileW(path.c_str());
}

bool seekFile(std::FILE* file, std::int64_t offset, int origin) { return ::_fseeki64(file, offset, origin) == 0; }

std::int64_t tellFile(std::FILE* file) { return ::_ftelli64(file); }

bool truncateFile(std::FILE* file, std::int64_t length) {
  // Flushed first, so buffered bytes cannot land past the new length afterwards.
  return std::fflush(file) == 0 && ::_chsize_s(::_fileno(file), length) == 0;
}

std::int64_t fileLength(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  // The size comes in two 32-bit halves: high 1 and low 16 give 4294967312.
  return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

int lastErrorCode() { return static_cast<int>(::GetLastError()); }

std::string lastErrorText() { return errorText(lastErrorCode()); }

std::string errorText(int code) {
  const DWORD error = static_cast<DWORD>(code);
  char* buffer = nullptr;
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
      reinterpret_cast<char*>(&buffer), 0, nullptr);
  // The system allocates the text, freed below. A code with no text becomes "error " and its
  // number. System texts end in a line break, which is trimmed.
  std::string text = length ? std::string(buffer, length) : "error " + std::to_string(error);
  if (buffer) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

// The C runtime's writes fail in WriteFile, whose error stays the thread's last.
std::string streamErrorText() { return lastErrorText(); }

}  // namespace vyrn::platform
