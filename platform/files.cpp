#include "platform/files.h"

namespace vyrn::platform {

int createFolders(const std::wstring& path, std::size_t from) {
  for (std::size_t end = from; end <= path.size(); ++end) {
    if (end != path.size() && path[end] != L'\\' && path[end] != L'/') continue;
    if (end == 0 || path[end - 1] == L'\\' || path[end - 1] == L'/' || path[end - 1] == L':') continue;
    const std::wstring folder = path.substr(0, end);
    if (pathExists(folder)) continue;
    // Another creator may have been quicker: what counts is that it exists.
    if (const int result = createFolder(folder); result != 0 && !pathExists(folder)) return result;
  }
  return 0;
}

}  // namespace vyrn::platform
