#include <windows.h>

#include "platform/disk_space.h"

namespace vyrn::platform {

std::int64_t freeDiskBytes(const std::wstring& path) {
  // A file or folder still to be made lives on its nearest existing parent's volume.
  for (std::wstring folder = path; !folder.empty();) {
    ULARGE_INTEGER available{};
    if (::GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))
      return static_cast<std::int64_t>(available.QuadPart);
    const auto separator = folder.find_last_of(L"\\/");
    if (separator == std::wstring::npos) break;
    // A drive root keeps its separator: "C:\".
    const bool driveRoot = separator > 0 && folder[separator - 1] == L':';
    std::wstring parent = folder.substr(0, driveRoot ? separator + 1 : separator);
    if (parent == folder) break;
    folder = std::move(parent);
  }
  return -1;
}

}  // namespace vyrn::platform
