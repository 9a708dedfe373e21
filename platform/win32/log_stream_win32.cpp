/*
 * Backs LogStream with a Win32 file handle stored as an integer in handle_. Builds a log line's
 * stamp from the local time, the thread and process ids, the executable's version resource and
 * ntdll's version call. INVALID_HANDLE_VALUE converts to -1, so the class's -1 "closed" value
 * matches a failed CreateFileW.
 */
#include <windows.h>

#include <cstdio>
#include <memory>

#include "platform/files.h"
#include "platform/log_stream.h"

namespace vyrn::platform {
namespace {

// Turns the stored integer back into the HANDLE it was made from.
HANDLE handleOf(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

bool LogStream::open(const std::wstring& path) {
  close();
  // Appending only: every write lands at the end, whoever else writes. Shared
  // all ways, so a player can copy the file, and even delete it, meanwhile.
  const HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  // OPEN_ALWAYS creates a missing file and opens an existing one without truncating it. On failure
  // handle_ stays -1, as close() left it.
  if (file == INVALID_HANDLE_VALUE) {
    error_ = lastErrorText();
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return true;
}

bool LogStream::write(std::string_view bytes) {
  if (handle_ == -1) return false;
  while (!bytes.empty()) {
    DWORD done = 0;
    // A call that reports success but writes nothing counts as failure, so the loop always makes
    // progress. After a partial write the loop goes on with the rest.
    if (!::WriteFile(handleOf(handle_), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) ||
        done == 0) {
      error_ = lastErrorText();
      return false;
    }
    bytes.remove_prefix(done);
  }
  return true;
}

std::int64_t LogStream::size() const {
  LARGE_INTEGER size{};
  if (handle_ == -1 || !::GetFileSizeEx(handleOf(handle_), &size)) return -1;
  return size.QuadPart;
}

void LogStream::close() {
  if (handle_ != -1) ::CloseHandle(handleOf(handle_));
  handle_ = -1;
}

std::string logTimeStamp() {
  // GetLocalTime gives the milliseconds directly, so no epoch arithmetic is needed.
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  char text[40];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", now.wYear, now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond, now.wMilliseconds);
  return text;
}

unsigned long logThreadId() { return ::GetCurrentThreadId(); }

unsigned long logProcessId() { return ::GetCurrentProcessId(); }

std::string programVersion() {
  wchar_t path[MAX_PATH + 1] = {};
  // A null module gives the running executable's own path; a length over MAX_PATH means the path
  // was cut short.
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return {};
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path, &ignored);
  if (size == 0) return {};
  const auto block = std::make_unique<unsigned char[]>(size);
  VS_FIXEDFILEINFO* info = nullptr;
  UINT infoSize = 0;
  // The root block "\\" holds the fixed version info; a block smaller than that struct is refused.
  if (!::GetFileVersionInfoW(path, 0, size, block.get()) ||
      !::VerQueryValueW(block.get(), L"\\", reinterpret_cast<void**>(&info), &infoSize) || infoSize < sizeof *info)
    return {};
  char text[64];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
  return text;
}

std::string systemVersion() {
  // GetVersionEx answers what the manifest declares; ntdll's RtlGetVersion
  // tells the truth, and is there on every Windows the launcher runs on.
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");  // always loaded, never freed
  const auto rtlGetVersion =
      ntdll ? reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")))
            : nullptr;
  // RtlGetVersion returns status 0 on success; a missing export or any other status gives the
  // fallback text.
  if (rtlGetVersion == nullptr || rtlGetVersion(&version) != 0) return "Windows (version unknown)";
  char text[64];
  std::snprintf(text, sizeof text, "Windows %lu.%lu.%lu", version.dwMajorVersion, version.dwMinorVersion,
                version.dwBuildNumber);
  return text;
}

}  // namespace vyrn::platform
