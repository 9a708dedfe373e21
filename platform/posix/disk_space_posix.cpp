#include <sys/statvfs.h>

#include "platform/disk_space.h"
#include "platform/posix/native_path.h"

namespace vyrn::platform {

std::int64_t freeDiskBytes(const std::wstring& path) {
  // A file or folder still to be made lives on its nearest existing parent's volume.
  for (std::string folder = posix::nativePath(path); !folder.empty();) {
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) == 0)
      return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
    const auto separator = folder.find_last_of('/');
    if (separator == std::string::npos) break;
    std::string parent = separator == 0 ? "/" : folder.substr(0, separator);
    if (parent == folder) break;
    folder = std::move(parent);
  }
  return -1;
}

}  // namespace vyrn::platform
