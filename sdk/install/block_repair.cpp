/*
 * Repairs damaged installed files by fetching only the needed parts of the package through ranged
 * requests. The 7-Zip library reads the archive's header and extracts the selected items. readList
 * records the package's file list. run later checks that the server's package still matches that
 * list, then extracts just the named damaged files into the game folder. Both report outcome,
 * error text, bytes fetched, request count and package size.
 */
#include "sdk/install/block_repair.h"

#include <cwctype>
#include <map>
#include <optional>

#include "archive/library.h"
#include "platform/code_page.h"
#include "platform/debug_output.h"
#include "sdk/install/ranged_source.h"
#include "sdk/net/proxy_resolver.h"
#include "sdk/net/tls_verification.h"

namespace vyrn::sdk {
namespace {

using platform::debugOutput;

std::string narrow(const std::wstring& text) { return platform::fromWide(platform::CodePage::Ansi, text); }

// Windows' names ignore letter case.
std::wstring folded(std::wstring name) {
  for (auto& ch : name) ch = static_cast<wchar_t>(std::towlower(ch));
  return name;
}

// Keeps only file items, with their path, size and CRC, in archive order.
std::vector<archive::FileItem> filesOf(const archive::Extractor::Contents& contents) {
  std::vector<archive::FileItem> files;
  for (const auto& item : contents.items)
    if (!item.isFolder) files.push_back({item.relative, item.size, item.crc});
  return files;
}

// What makes the package on the server differ from the kept list, or "".
std::string listDifference(const std::vector<archive::FileItem>& kept,
                           const std::vector<archive::FileItem>& remote) {
  // For example, 120 files on the server against 118 kept gives a count message.
  if (kept.size() != remote.size())
    return "文件数" + std::to_string(remote.size()) + "，已安装" + std::to_string(kept.size());
  std::map<std::wstring, const archive::FileItem*> byName;
  // A later remote name that folds to the same key replaces the earlier one.
  for (const auto& file : remote) byName[folded(file.relative)] = &file;
  for (const auto& file : kept) {
    const auto found = byName.find(folded(file.relative));
    if (found == byName.end()) return "缺少" + narrow(file.relative);
    // Same name but another size or CRC means another version of that file.
    if (found->second->size != file.size || found->second->crc != file.crc) return "不同的" + narrow(file.relative);
  }
  return {};
}

// The open package on the server, its list read from the header.
struct RemotePackage {
  BlockRepair::Outcome outcome = BlockRepair::Outcome::Failed;
  std::string error;
  archive::Extractor::Contents contents;
};

// Every request as the download's: TLS verified, the proxy its address takes.
RangedSource::Settings sourceSettings(const BlockRepair::Settings& settings) {
  RangedSource::Settings source;
  source.url = settings.url;
  // The lambda holds copies of the URL and CA path, so it stays valid after settings go away.
  source.prepare = [url = settings.url, ca = settings.caBundlePath](CURL* easy) {
    applyTlsVerification(easy, ca);
    applyProxy(easy, url);
  };
  source.timeoutSeconds = settings.timeoutSeconds;
  return source;
}

// Opens the source and lists the archive; only a Done outcome leaves contents filled, and NoRanges
// and OtherVersion carry no error text.
RemotePackage openPackage(const BlockRepair::Settings& settings, RangedSource& source,
                          const archive::Extractor& extractor) {
  RemotePackage opened;
  switch (source.open()) {
    case RangedSource::Opened::Ready:
      break;
    case RangedSource::Opened::NoRanges:
      opened.outcome = BlockRepair::Outcome::NoRanges;
      return opened;
    case RangedSource::Opened::Failed:
      opened.error = source.error();
      return opened;
  }
  // A negative packageSize skips this check; 1200 bytes on the server against 1000 installed gives
  // OtherVersion before any header is read.
  if (settings.packageSize >= 0 && source.size() != static_cast<std::uint64_t>(settings.packageSize)) {
    debugOutput("服务器上的安装包大小为" + std::to_string(source.size()) + "，已安装的为" +
                std::to_string(settings.packageSize));
    opened.outcome = BlockRepair::Outcome::OtherVersion;
    return opened;
  }
  const archive::Status status = extractor.list(source, opened.contents);
  if (!status.ok()) {
    // Joins error and reason with a full-width colon when a reason exists.
    opened.error = status.reason.empty() ? status.error : status.error + "：" + status.reason;
    return opened;
  }
  opened.outcome = BlockRepair::Outcome::Done;
  return opened;
}

}  // namespace

BlockRepair::BlockRepair(Settings settings) : settings_(std::move(settings)) {}

// Cleared first, so the list stays empty unless the outcome is Done.
BlockRepair::Result BlockRepair::readList(std::vector<archive::FileItem>& fileList) {
  fileList.clear();
  Result result;
  archive::SevenZipLibrary library;
  if (const archive::Status loaded = library.load(settings_.libraryPath); !loaded.ok()) {
    result.error = loaded.error;
    return result;
  }
  RangedSource source(sourceSettings(settings_));
  archive::Extractor extractor(library);
  RemotePackage opened = openPackage(settings_, source, extractor);
  result.outcome = opened.outcome;
  result.error = opened.error;
  result.bytesFetched = source.receivedBytes();
  result.requests = source.requests();
  result.packageSize = static_cast<std::int64_t>(source.size());
  if (opened.outcome == Outcome::Done) fileList = filesOf(opened.contents);
  return result;
}

BlockRepair::Result BlockRepair::run(const std::vector<archive::FileItem>& fileList,
                                     const std::vector<std::wstring>& damaged, const std::wstring& gameFolder) {
  Result result;
  archive::SevenZipLibrary library;
  if (const archive::Status loaded = library.load(settings_.libraryPath); !loaded.ok()) {
    result.error = loaded.error;
    debugOutput("按需修复失败：" + result.error);
    return result;
  }
  RangedSource source(sourceSettings(settings_));
  archive::Extractor extractor(library);
  std::uint64_t total = 0;
  // total is captured by reference; progress stays silent until a nonzero total has arrived, which
  // avoids a division by zero.
  extractor.setTotalCallback([&total](std::uint64_t value) { total = value; });
  if (settings_.progress) {
    extractor.setProgressCallback([&total, this](std::uint64_t done) {
      if (total > 0) settings_.progress(static_cast<double>(done) / static_cast<double>(total));
    });
  }
  // Every exit after loading goes through finish, which fills the statistics from the source, logs
  // by outcome and returns a copy of result.
  const auto finish = [&](Outcome outcome, std::string error = {}) {
    result.outcome = outcome;
    result.error = std::move(error);
    result.bytesFetched = source.receivedBytes();
    result.requests = source.requests();
    result.packageSize = static_cast<std::int64_t>(source.size());
    switch (outcome) {
      case Outcome::Done: {
        std::string names;
        for (const auto& name : result.files) names += (names.empty() ? "" : "、") + narrow(name);
        debugOutput("按需修复了" + std::to_string(result.files.size()) + "个文件（" + names + "），下载了" +
                    std::to_string(result.bytesFetched) + "字节，安装包共" + std::to_string(result.packageSize) +
                    "字节");
        break;
      }
      case Outcome::NoRanges:
        debugOutput("服务器不支持分段下载，修复改为下载整个安装包");
        break;
      case Outcome::OtherVersion:
        debugOutput("服务器上的安装包不是已安装的版本，修复改为下载整个安装包");
        break;
      case Outcome::Failed:
        debugOutput("按需修复失败：" + result.error + "（下载了" + std::to_string(result.bytesFetched) + "字节）");
        break;
    }
    return result;
  };

  RemotePackage opened = openPackage(settings_, source, extractor);
  if (opened.outcome != Outcome::Done) return finish(opened.outcome, opened.error);
  // The server's package must match the kept list exactly, names compared without letter case;
  // otherwise the outcome is OtherVersion with no error text.
  if (const std::string difference = listDifference(fileList, filesOf(opened.contents)); !difference.empty()) {
    debugOutput("安装包与已安装的文件列表不符：" + difference);
    return finish(Outcome::OtherVersion);
  }

  // Maps each folded file name to its index in the full item list, with folders counted in the
  // numbering.
  std::map<std::wstring, std::uint32_t> indexOf;
  for (std::uint32_t i = 0; i < opened.contents.items.size(); ++i)
    if (!opened.contents.items[i].isFolder) indexOf[folded(opened.contents.items[i].relative)] = i;
  std::vector<std::uint32_t> indices;
  for (const auto& name : damaged) {
    const auto found = indexOf.find(folded(name));
    // A damaged name absent from the package fails the whole repair before any item is extracted.
    if (found == indexOf.end()) return finish(Outcome::Failed, "安装包中没有" + narrow(name));
    indices.push_back(found->second);
    result.files.push_back(name);
  }
  const archive::Status status = extractor.extractItems(source, gameFolder, indices);
  if (!status.ok()) {
    // On failure no file is reported as repaired.
    result.files.clear();
    return finish(Outcome::Failed, status.reason.empty() ? status.error : status.error + "：" + status.reason);
  }
  return finish(Outcome::Done);
}

}  // namespace vyrn::sdk
