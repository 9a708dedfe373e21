#include "sdk/install/range_repair.h"

#include "platform/debug_output.h"

namespace vyrn::sdk {

std::optional<std::int64_t> tryRangeRepair(const std::string&, const FileList&, const std::vector<std::wstring>&,
                                           const std::wstring&) {
  platform::debugOutput("按范围修复不可用，下载整个安装包");
  return std::nullopt;
}

}  // namespace vyrn::sdk
