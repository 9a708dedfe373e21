#include "sdk/install/range_repair.h"

#include "platform/debug_output.h"
#include "sdk/install/block_repair.h"

namespace vyrn::sdk {

std::optional<std::int64_t> tryRangeRepair(const std::string& link, const FileList& list,
                                           const std::vector<std::wstring>& damaged, const std::wstring& gameFolder,
                                           const std::wstring& libraryPath) {
  BlockRepair::Settings settings;
  settings.url = link;
  settings.libraryPath = libraryPath;
  // An earlier record may lack the size: the header's list decides alone.
  settings.packageSize = list.package.size > 0 ? list.package.size : -1;
  const BlockRepair::Result result = BlockRepair(settings).run(list.files, damaged, gameFolder);
  if (!result.repaired()) {
    platform::debugOutput("按范围修复不可用，下载整个安装包");
    return std::nullopt;
  }
  return result.bytesFetched;
}

}  // namespace vyrn::sdk
