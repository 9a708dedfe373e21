#include "device/make_dirs.h"

#include "device/text_encoding.h"
#include "platform/files.h"

namespace vyrn {

int makeDirs(std::string path) {
  if (path.size() > platform::kMaxPath) return -1;
  // Wide text has no double-byte characters whose second byte looks like "\".
  const std::wstring wide = ansiToWide(path);
  const auto lastSeparator = wide.find_last_of(L"\\/");
  if (lastSeparator == std::wstring::npos) return 0;
  return platform::createFolders(wide.substr(0, lastSeparator + 1));
}

}  // namespace vyrn
