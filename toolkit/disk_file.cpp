/*
 * Reads a whole file into a string with one CreateFileW and one ReadFile. Files over 64 MiB are
 * refused before anything is allocated.
 */
#include "toolkit/disk_file.h"

#include <windows.h>

#include "platform/win32/unique_handle.h"

namespace vyrn::toolkit {

std::optional<std::string> readDiskFile(const std::wstring& path) {
  constexpr LONGLONG kLargest = 64 * 1024 * 1024;
  platform::win32::UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  LARGE_INTEGER size{};
  // Checking the size first bounds the allocation and keeps the byte count within the DWORD of the
  // single ReadFile call.
  if (!file || !::GetFileSizeEx(file.get(), &size) || size.QuadPart > kLargest) return std::nullopt;
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  // An empty file returns an empty string without reading. A short read counts as failure.
  if (!bytes.empty() &&
      (!::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) || got != bytes.size()))
    return std::nullopt;
  return bytes;
}

}  // namespace vyrn::toolkit
