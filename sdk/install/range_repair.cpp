/*
 * Two wrappers that configure a BlockRepair from a link and the library path. One repairs the
 * named damaged files and returns the bytes it fetched. The other reads only the package's file
 * list by range. Each logs one debug line and returns nothing when its operation does not succeed.
 */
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

std::optional<FileList> tryReadListByRange(const std::string& link, const std::wstring& libraryPath) {
  BlockRepair::Settings settings;
  settings.url = link;
  settings.libraryPath = libraryPath;
  settings.timeoutSeconds = 10;
  FileList list;
  const BlockRepair::Result result = BlockRepair(settings).readList(list.files);
  // A Done outcome with an empty list still counts as a failure. The logged reason falls back to a
  // fixed line when BlockRepair gave no error text.
  if (result.outcome != BlockRepair::Outcome::Done || list.files.empty()) {
    platform::debugOutput("无法按范围读取安装包的文件清单：" +
                          (result.error.empty() ? std::string("服务器不支持按范围下载") : result.error));
    return std::nullopt;
  }
  // The server's validator is not learnt here: the size names the package.
  list.package = {link, result.packageSize, "", ""};
  return list;
}

}  // namespace vyrn::sdk
