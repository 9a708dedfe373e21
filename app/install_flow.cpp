// The main window's install flow: the answer of the package query decides
// between the login and a download; the download hands over to the
// extraction, which ends in the login or, after a failure, in a new query.
// Handlers run on the worker that reports; progress reaches the window's
// controls through a message to the window's own thread.

#include <windows.h>

#include <chrono>
#include <cwctype>
#include <set>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "app/main_window.h"
#include "device/device_identity.h"
#include "device/make_dirs.h"
#include "device/resource_export.h"
#include "device/text_encoding.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "sdk/install/bit7z_tool.h"
#include "sdk/install/file_list.h"
#include "sdk/install/game_check.h"
#include "sdk/install/http_downloader.h"
#include "sdk/install/install_journal.h"
#include "sdk/install/partial_download.h"
#include "sdk/install/remote_file.h"

namespace {

using vyrn::platform::debugOutput;

constexpr char kGameShortName[] = "vyrn";
constexpr char kGameExeName[] = "Game.exe";
constexpr wchar_t kGameExeItem[] = L"Game.exe";
constexpr wchar_t kExtractionLibraryType[] = L"Dll7zxa";
constexpr char kExtractionLibraryFile[] = "\\ob7zxa.dll";
// Room the module wants on the data folder's volume (it is about 200 KB),
// the margin the room wait keeps besides.
constexpr std::int64_t kExtractionLibraryBytes = 1024 * 1024;

// The 7-Zip module's file in the launcher's data folder.
std::wstring extractionLibraryIn(const std::string& dataFolder) {
  return vyrn::ansiToWide(dataFolder + kExtractionLibraryFile);
}

void deleteArchive(const std::wstring& archivePath) {
  if (vyrn::sdk::removeDownload(archivePath))
    debugOutput("删除压缩文件成功！");
  else
    debugOutput(vyrn::platform::lastErrorText());
}

// Windows compares file names without regard to case.
std::wstring lowerCase(std::wstring name) {
  for (auto& ch : name) ch = static_cast<wchar_t>(std::towlower(ch));
  return name;
}

// Up to a few names of files, for a debug line.
std::string namesText(const std::vector<std::wstring>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size() && i < 20; ++i) text += (i ? ", " : "") + vyrn::wideToAnsi(names[i]);
  if (names.size() > 20) text += ", ...";
  return text;
}

}  // namespace

std::string VyrnGameLauncherHarrowen::GetFileVersion(std::string path) {
  wchar_t widePath[MAX_PATH] = {};
  const std::wstring wide = vyrn::ansiToWide(path);
  if (wide.size() < MAX_PATH) wide.copy(widePath, wide.size());
  if (path.empty() || !vyrn::platform::pathExists(wide)) return {};

  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(widePath, &ignored);
  if (size == 0) return {};
  const auto block = std::make_unique<unsigned char[]>(size);
  VS_FIXEDFILEINFO* info = nullptr;
  UINT infoSize = 0;
  if (!::GetFileVersionInfoW(widePath, 0, size, block.get()) ||
      !::VerQueryValueW(block.get(), L"\\", reinterpret_cast<void**>(&info), &infoSize) || infoSize < sizeof *info) {
    return {};  // a block without readable fixed information counts as no version
  }
  char text[64] = {};
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
  return text;
}

void VyrnGameLauncherHarrowen::StartPackageQuery() {
  mApi.m_GetPackSuccCallBack = [this](std::string versionName, bool isAllowUpdate, std::string packageLink,
                                      std::string updatePackageLink) {
    OnGetGameSuccCallback(versionName, isAllowUpdate, packageLink, updatePackageLink);
  };
  mApi.m_GetPackFailCallBack = [this](std::string message) { OnGetGameFailCallback(message); };
  mApi.getHarrowenGamePackage();
}

void VyrnGameLauncherHarrowen::OnGetGameFailCallback(std::string message) {
  debugOutput(message);
  // The player would otherwise wait on an empty window for good: a failed
  // query is asked again like a reply that names no package.
  StartNextRound(vyrn::sdk::RetryCause::of(vyrn::sdk::RetryCause::Kind::PackageQuery));
}

void VyrnGameLauncherHarrowen::OnGetGameSuccCallback(std::string versionName, bool isAllowUpdate,
                                                     std::string packageLink, std::string updatePackageLink) {
  debugOutput("OnGetGameSuccCallback~~~");
  const std::string archivePath = mModuleDir + "\\" + kGameShortName + ".cache";
  mExePath = mModuleDir + "\\" + kGameShortName + "\\" + kGameExeName;
  debugOutput("gameFolder: " + mModuleDir);
  debugOutput("zipFileName: " + archivePath);
  debugOutput("exePath: " + mExePath);

  const std::string local = GetFileVersion(mExePath);
  debugOutput("local file_version: " + local + ", file version: " + versionName);

  // What an interrupted install or a damaged file left is mended before the
  // version decision, which would otherwise trust Game.exe's version alone.
  if (FinishUnfinishedInstall(isAllowUpdate, packageLink, updatePackageLink, archivePath) ||
      RepairDamagedGame(local, versionName, packageLink, archivePath)) {
    // An extraction or a download has taken the start over.
  } else if (local.empty()) {
    debugOutput("exe version info is empty. start download game");
    vyrn::makeDirs(mModuleDir + "\\");
    StartDownload(packageLink, archivePath);
  } else {
    debugOutput("exe version info is NOT empty.");
    if (local == versionName) {
      // A whole install whose archive's deletion was cut short.
      if (vyrn::platform::pathExists(vyrn::ansiToWide(archivePath))) deleteArchive(vyrn::ansiToWide(archivePath));
      ShowLoginWindow();
    } else if (isAllowUpdate) {
      debugOutput("is_allow_update: true");
      StartDownload(updatePackageLink, archivePath);
    } else {
      debugOutput("is_allow_update: false");
      StartDownload(packageLink, archivePath);
    }
  }
  debugOutput(packageLink);
  debugOutput(updatePackageLink);
}

void VyrnGameLauncherHarrowen::StartDownload(const std::string& link, const std::string& archivePath) {
  if (link.empty()) {
    // A reply without a package: nothing to fetch, so the query is repeated.
    debugOutput("下载地址为空，重新查询资源包");
    StartNextRound(vyrn::sdk::RetryCause::of(vyrn::sdk::RetryCause::Kind::PackageQuery));
    return;
  }
  ObrelSdk::DownloadOptions options;
  options.pace = mPace;
  options.unusable = [this](const vyrn::sdk::RemoteFile& remote) { return IsUnusable(remote); };
  options.diskSpace = DiskSpace();
  ObrelSdk::HttpDownloader downloader(options);
  downloader.m_DownloadStartCallBack = [this](std::int64_t local, std::int64_t total) { OnDownloadStart(local, total); };
  downloader.m_DownloadProgressCallBack = [this](double percent, double total, double done, double speed) {
    OnDownloadProgress(percent, total, done, speed);
  };
  downloader.m_DownloadSuccCallBack = [this](std::string path) { OnDownloadSucc(path); };
  downloader.m_DownloadRefusedCallBack = [this] {
    StartNextRound(vyrn::sdk::RetryCause::of(vyrn::sdk::RetryCause::Kind::PackageUnusable));
  };
  // A dead link: the API signs a fresh one, and the stored bytes resume on it.
  downloader.m_DownloadLinkRefusedCallBack = [this](const vyrn::sdk::RetryCause& cause) { StartNextRound(cause); };
  downloader.m_DiskSpaceShortCallBack = [this](std::int64_t needed, std::int64_t free) {
    OnDiskSpaceShort(needed, free);
  };
  downloader.start(link, archivePath);
}

void VyrnGameLauncherHarrowen::StartNextRound(const vyrn::sdk::RetryCause& cause) {
  // A package that never extracts, or an API that is down, would otherwise be
  // asked again many times a second, by every affected player.
  for (;;) {
    if (!mPace->afterFailure(cause)) return;
    // This runs inside the query's reply handling, which hands an exception
    // to the failure handler: a query that cannot start is a failed round
    // here, not a second round started from there.
    try {
      mApi.getHarrowenGamePackage();
      return;
    } catch (const std::system_error& error) {
      debugOutput(std::string("package query cannot start: ") + error.what());
    }
  }
}

void VyrnGameLauncherHarrowen::OnDownloadStart(std::int64_t localLength, std::int64_t totalLength) {
  debugOutput("OnDownloadStart, localFileLength = " + std::to_string(localLength) +
              ", fileTotalLength = " + std::to_string(totalLength));
}

void VyrnGameLauncherHarrowen::OnDownloadProgress(double percent, double total, double done, double speed) {
  const std::string rate = ObrelSdk::downloadRateText(speed, total - done);
  bool changed = false;
  {
    // The figures change with every notice: read at most once a second, the
    // way they change at all, and at once when they come or go.
    std::lock_guard<std::mutex> lock(mWaitMutex);
    const auto now = std::chrono::steady_clock::now();
    if (rate != mRateText && (rate.empty() || mRateText.empty() || now - mRateShown >= std::chrono::seconds(1))) {
      mRateText = rate;
      mRateShown = now;
      changed = true;
    }
  }
  if (changed) mShownProgress = -1;
  ShowProgress(ProgressPhase::Download, static_cast<int>(percent));
}

void VyrnGameLauncherHarrowen::OnExtractProgress(double share) {
  ShowProgress(ProgressPhase::Extraction, static_cast<int>(share * 100));
}

std::string VyrnGameLauncherHarrowen::GameFolder() const { return mModuleDir + "\\" + kGameShortName; }

std::wstring VyrnGameLauncherHarrowen::LauncherFolder() const { return vyrn::ansiToWide(mModuleDir); }

bool VyrnGameLauncherHarrowen::FinishUnfinishedInstall(bool isAllowUpdate, const std::string& packageLink,
                                                       const std::string& updatePackageLink,
                                                       const std::string& archivePath) {
  const vyrn::sdk::InstallJournal journal(LauncherFolder());
  if (!journal.exists()) return false;
  debugOutput("上次安装未完成，先完成安装");
  ShowNote("上次安装未完成，正在继续安装");
  const auto package = journal.package();
  const std::wstring archive = vyrn::ansiToWide(archivePath);
  const auto kept = vyrn::sdk::SourceRecord::read(vyrn::sdk::SourceRecord::pathFor(archive));
  if (package && kept && kept->differenceFrom(*package) == nullptr &&
      vyrn::platform::fileLength(archive) == kept->size) {
    debugOutput("使用保留的安装包继续安装");
    StartExtraction(archivePath);
    return true;
  }

  // The link that serves the journal's package, if the answer still names it
  // (links are signed anew, so by the file's name). The full package first:
  // when both carry one name, it is the one that makes any folder whole.
  std::string link;
  if (package && !packageLink.empty() && vyrn::sdk::fileName(packageLink) == vyrn::sdk::fileName(package->url))
    link = packageLink;
  else if (package && isAllowUpdate && !updatePackageLink.empty() &&
           vyrn::sdk::fileName(updatePackageLink) == vyrn::sdk::fileName(package->url))
    link = updatePackageLink;

  // The list names the journal's package: the files it finished are kept,
  // and only what is not whole needs its bytes.
  const auto list = vyrn::sdk::FileList::read(vyrn::sdk::FileList::pathIn(LauncherFolder()));
  if (package && !link.empty() && list && list->package.differenceFrom(*package) == nullptr) {
    const std::vector<std::wstring> damaged = FullCheck(*list);
    if (damaged.empty() || RepairByRange(link, *list, damaged)) {
      if (journal.clear()) {
        debugOutput("游戏文件完整，安装已完成");
        return false;
      }
    }
  }
  // Another package, or no way to know which: the full package, whole.
  debugOutput("重新下载安装包以完成安装");
  vyrn::makeDirs(mModuleDir + "\\");
  StartDownload(link.empty() ? packageLink : link, archivePath);
  return true;
}

bool VyrnGameLauncherHarrowen::RepairDamagedGame(const std::string& local, const std::string& versionName,
                                                 const std::string& packageLink, const std::string& archivePath) {
  const bool full = mRepairRequested.exchange(false);
  auto list = vyrn::sdk::FileList::read(vyrn::sdk::FileList::pathIn(LauncherFolder()));
  if (!list) list = ListFromPackage(local, versionName, packageLink);
  if (!list) {
    // A game an earlier launcher installed has no list until its next
    // package; asked to repair, it gets the whole package, and the list.
    if (!full) return false;
    debugOutput("没有游戏文件清单，下载整个安装包修复");
    ShowNote("正在修复游戏文件");
    mRepairingWhole = true;
    vyrn::makeDirs(mModuleDir + "\\");
    StartDownload(packageLink, archivePath);
    return true;
  }
  if (full) debugOutput("校验全部游戏文件");
  const vyrn::sdk::GameCheck check(*list, vyrn::ansiToWide(GameFolder()));
  const std::vector<std::wstring> damaged = full ? FullCheck(*list) : check.quick();
  if (damaged.empty()) return false;

  debugOutput("游戏文件缺失或损坏（" + std::to_string(damaged.size()) + " 个）：" + namesText(damaged));
  ShowNote("游戏文件损坏，正在修复（" + std::to_string(damaged.size()) + " 个文件）");
  // Only the installed version's package holds the listed files.
  if (!local.empty() && local == versionName && !packageLink.empty() && RepairByRange(packageLink, *list, damaged))
    return false;
  debugOutput("修复：下载整个安装包");
  mRepairingWhole = true;
  vyrn::makeDirs(mModuleDir + "\\");
  StartDownload(packageLink, archivePath);
  return true;
}

std::optional<vyrn::sdk::FileList> VyrnGameLauncherHarrowen::ListFromPackage(const std::string& local,
                                                                            const std::string& versionName,
                                                                            const std::string& packageLink) {
  // Only the installed version's package lists the installed files; a
  // failure is not tried again before the next start.
  if (local.empty() || local != versionName || packageLink.empty() || !mRangeListRead || mListFromPackageTried)
    return std::nullopt;
  mListFromPackageTried = true;
  // Written once, with no wait for room or retry: the login goes on without a list.
  const std::wstring libraryPath = extractionLibraryIn(vyrn::getAppDataFolder(mHwnd));
  if (!vyrn::writeResourceToFile(kExtractionLibraryType, libraryPath)) {
    debugOutput("无法写入解压组件，不读取文件清单：" + vyrn::wideToAnsi(libraryPath));
    return std::nullopt;
  }
  auto list = mRangeListRead(packageLink, libraryPath);
  if (!list) return std::nullopt;
  if (!list->write(vyrn::sdk::FileList::pathIn(LauncherFolder()))) {
    debugOutput("无法写入文件清单 vyrn.files");
    return std::nullopt;
  }
  debugOutput("已从安装包读取文件清单（" + std::to_string(list->files.size()) + " 个文件）");
  return list;
}

std::vector<std::wstring> VyrnGameLauncherHarrowen::FullCheck(const vyrn::sdk::FileList& list) {
  const vyrn::sdk::GameCheck check(list, vyrn::ansiToWide(GameFolder()));
  const auto started = std::chrono::steady_clock::now();
  auto damaged = check.full([this](double share) { ShowProgress(ProgressPhase::Check, static_cast<int>(share * 100)); },
                            &mExtraction->cancelFlag());
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  debugOutput("校验游戏文件：" + std::to_string(list.files.size()) + " 个文件，" + std::to_string(damaged.size()) +
              " 个损坏，用时 " + std::to_string(took.count()) + " 毫秒");
  return damaged;
}

bool VyrnGameLauncherHarrowen::RepairByRange(const std::string& link, const vyrn::sdk::FileList& list,
                                             const std::vector<std::wstring>& damaged) {
  const vyrn::sdk::InstallJournal journal(LauncherFolder());
  const std::wstring gameFolder = vyrn::ansiToWide(GameFolder());
  // The repair writes into the game folder: under the journal like any install.
  if (!journal.exists() && !journal.begin(list.package)) return false;
  if (!mRangeRepair) return false;
  const std::wstring libraryPath = WriteExtractionLibrary();
  if (libraryPath.empty()) return false;
  const auto fetched = mRangeRepair(link, list, damaged, gameFolder, libraryPath);
  if (!fetched || !vyrn::sdk::GameCheck(list, gameFolder).quick().empty()) return false;
  if (!journal.clear()) return false;
  debugOutput("修复完成：" + std::to_string(damaged.size()) + " 个文件（" + namesText(damaged) + "），按范围下载 " +
              std::to_string(*fetched) + " 字节");
  return true;
}

vyrn::sdk::DiskSpaceSettings VyrnGameLauncherHarrowen::DiskSpace() const {
  vyrn::sdk::DiskSpaceSettings settings = mDiskSpace;
  if (!settings.pause) settings.pause = mRetryPause;
  return settings;
}

void VyrnGameLauncherHarrowen::OnDownloadSucc(std::string archivePath) {
  debugOutput("OnDownloadSucc, " + archivePath);
  StartExtraction(archivePath);
}

std::wstring VyrnGameLauncherHarrowen::WriteExtractionLibrary() {
  const std::string dataFolder = vyrn::getAppDataFolder(mHwnd);
  const std::wstring libraryPath = extractionLibraryIn(dataFolder);
  const auto roomShort = [this](std::int64_t needed, std::int64_t free) { OnDiskSpaceShort(needed, free); };
  // The module goes to the data folder, often on another volume than the
  // game: that one needs room too, and a module that cannot be written is
  // told and tried again, not taken for a bad archive.
  for (;;) {
    vyrn::sdk::DiskSpaceWait room(DiskSpace(), roomShort);
    if (!room.waitForRoom(vyrn::ansiToWide(dataFolder + "\\"), kExtractionLibraryBytes)) return {};
    if (vyrn::writeResourceToFile(kExtractionLibraryType, libraryPath)) return libraryPath;
    const std::string reason = "无法写入解压组件 " + vyrn::wideToAnsi(libraryPath);
    if (!mPace->afterFailure(vyrn::sdk::RetryCause::of(vyrn::sdk::RetryCause::Kind::ExtractionStorage, 0, reason)))
      return {};
  }
}

void VyrnGameLauncherHarrowen::StartExtraction(const std::string& archivePath) {
  const std::string gameFolder = GameFolder();
  const std::wstring libraryPath = WriteExtractionLibrary();
  if (libraryPath.empty()) return;

  ObrelSdk::Bit7zTool tool;
  tool.mProgressCallback = [this](double share) { OnExtractProgress(share); };
  tool.mFinishCallback = [this](std::wstring path) { OnExtractSucc(path); };
  tool.mErrorCallback = [this](std::wstring path, std::string error) { OnExtractFail(path, error); };
  tool.mStorageErrorCallback = [this](std::wstring path, std::string error) { OnExtractStorageFail(path, error); };
  // Nothing is unpacked onto a volume that cannot take it all.
  tool.mRoomCallback = [this, gameFolder](std::uint64_t bytes) {
    vyrn::sdk::DiskSpaceWait room(DiskSpace(), [this](std::int64_t needed, std::int64_t free) {
      OnDiskSpaceShort(needed, free);
    });
    return room.waitForRoom(vyrn::ansiToWide(gameFolder), static_cast<std::int64_t>(bytes));
  };
  tool.mLibraryPath = libraryPath;
  // Game.exe's version says "installed" to an earlier launcher: it goes in last.
  tool.mLastItem = kGameExeItem;
  // Before the first byte of the game folder changes: the journal naming the
  // package, then the package's file list. A failure writes nothing.
  const std::wstring launcherFolder = LauncherFolder();
  const auto record = vyrn::sdk::SourceRecord::read(vyrn::sdk::SourceRecord::pathFor(vyrn::ansiToWide(archivePath)));
  tool.mListCallback = [launcherFolder, record](const std::vector<vyrn::archive::FileItem>& files) {
    if (!vyrn::sdk::InstallJournal(launcherFolder).begin(record)) {
      debugOutput("无法写入安装记录 vyrn.install");
      return false;
    }
    vyrn::sdk::FileList list;
    if (record) list.package = *record;
    list.files = files;
    // An update package brings only what changed: the files listed before
    // that it does not bring are still the game's.
    if (const auto before = vyrn::sdk::FileList::read(vyrn::sdk::FileList::pathIn(launcherFolder))) {
      std::set<std::wstring> brought;
      for (const auto& file : files) brought.insert(lowerCase(file.relative));
      for (const auto& file : before->files)
        if (brought.count(lowerCase(file.relative)) == 0) list.files.push_back(file);
    }
    if (!list.write(vyrn::sdk::FileList::pathIn(launcherFolder))) {
      debugOutput("无法写入文件清单 vyrn.files");
      return false;
    }
    return true;
  };
  tool.mControl = mExtraction;
  if (!mExtraction->begin()) {
    debugOutput("启动器正在关闭，不再解压");
    return;
  }
  tool.extract(vyrn::ansiToWide(archivePath), vyrn::ansiToWide(gameFolder));
}


void VyrnGameLauncherHarrowen::OnExtractSucc(std::wstring archivePath) {
  debugOutput("解压缩成功！");
  debugOutput(vyrn::wideToAnsi(archivePath));
  // Every file is whole and flushed (each before its rename): only now does
  // the install count, and only then may the archive go.
  const std::int64_t archiveBytes = vyrn::platform::fileLength(archivePath);
  if (vyrn::sdk::InstallJournal(LauncherFolder()).clear()) {
    deleteArchive(archivePath);
  } else {
    // The next start extracts the kept archive again.
    debugOutput("无法删除安装记录，保留压缩文件：" + vyrn::platform::lastErrorText());
  }
  if (mRepairingWhole.exchange(false))
    debugOutput("修复完成：下载整个安装包 " + std::to_string(archiveBytes) + " 字节");
  mExtraction->end();
  ShowLoginWindow();
}

void VyrnGameLauncherHarrowen::OnExtractStorageFail(std::wstring archivePath, std::string error) {
  mExtraction->end();
  const std::string path = vyrn::wideToAnsi(archivePath);
  debugOutput("解压缩失败！" + path);
  debugOutput(path);
  // The archive is sound: fetching it again could not help, room can. The
  // next extraction measures what is still missing and waits for room; a
  // failure that room does not explain is tried again ever more slowly.
  debugOutput("磁盘或读写错误，保留压缩文件，稍后重新解压");
  if (!mPace->afterFailure(vyrn::sdk::RetryCause::of(vyrn::sdk::RetryCause::Kind::ExtractionStorage, 0, error))) return;
  StartExtraction(path);
}

void VyrnGameLauncherHarrowen::OnExtractFail(std::wstring archivePath, std::string error) {
  // The journal stays: the game folder is unfinished until a good package is whole.
  mExtraction->end();
  const std::string path = vyrn::wideToAnsi(archivePath);
  debugOutput("解压缩失败！" + path);
  debugOutput(path);
  using Kind = vyrn::sdk::RetryCause::Kind;
  // A method the module lacks fails the same bytes every time: they stay
  // unfetched, and only a new package query may bring another package.
  const bool unsupported = error == "Unsupported Method";
  if (NoteBadPackage(archivePath, error, unsupported)) {
    debugOutput("安装包无法解压，不再重新下载同一文件");
    if (!unsupported) deleteArchive(archivePath);
    StartNextRound(vyrn::sdk::RetryCause::of(Kind::PackageUnusable));
    return;
  }
  // Damaged bytes: only a new copy helps.
  deleteArchive(archivePath);
  StartNextRound(vyrn::sdk::RetryCause::of(Kind::BadPackage));
}

bool VyrnGameLauncherHarrowen::NoteBadPackage(const std::wstring& archivePath, const std::string& reason,
                                              bool unusableAtOnce) {
  const auto recorded = vyrn::sdk::SourceRecord::read(vyrn::sdk::SourceRecord::pathFor(archivePath));
  // Without a record (an earlier launcher's archive) the file cannot be named again.
  if (!recorded) return false;
  std::lock_guard<std::mutex> lock(mWaitMutex);
  const bool again = mFailedReason == reason && recorded->differenceFrom(mFailedPackage) == nullptr;
  mFailedPackage = *recorded;
  mFailedReason = reason;
  if (!again && !unusableAtOnce) return false;
  mUnusablePackages.push_back(*recorded);
  return true;
}

bool VyrnGameLauncherHarrowen::IsUnusable(const vyrn::sdk::RemoteFile& remote) {
  std::lock_guard<std::mutex> lock(mWaitMutex);
  for (const auto& known : mUnusablePackages)
    if (remote.differenceFrom(known) == nullptr) return true;
  return false;
}

