#include "app/game_process.h"

#include <tlhelp32.h>

#include <algorithm>

#include "app/game_tree_rule.h"
#include "app/system_message_text.h"
#include "device/text_encoding.h"
#include "platform/files.h"

namespace vyrn {

namespace {

using platform::win32::UniqueFileHandle;
using platform::win32::UniqueHandle;

// The game's tree is looked at again this often while its processes run,
// so a child is seen before it hands over to a grandchild and ends.
constexpr DWORD kTreeRefreshMs = 1000;

uint64_t ticks(const FILETIME& time) { return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime; }

// Creation time of an open process; 0 when the system does not say.
uint64_t creationTime(HANDLE process) {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return ticks(created);
}

// The system clock in the units of process creation times.
uint64_t now() {
  FILETIME time{};
  ::GetSystemTimeAsFileTime(&time);
  return ticks(time);
}

bool processEnded(HANDLE process) { return ::WaitForSingleObject(process, 0) != WAIT_TIMEOUT; }

struct SnapshotEntry {
  DWORD id;
  DWORD parentId;
};

struct Snapshot {
  uint64_t taken = 0;  // noted just before the system took it
  std::vector<SnapshotEntry> entries;
};

Snapshot processSnapshot() {
  Snapshot result;
  result.taken = now();
  const UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return result;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry))
    result.entries.push_back({entry.th32ProcessID, entry.th32ParentProcessID});
  return result;
}

}  // namespace

GameProcess::GameProcess() : stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

bool GameProcess::start(const std::wstring& exePath, wchar_t* commandLine, std::string& failure) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(exePath.c_str(), commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
    // Taken first: the calls that word it may set the thread's error again.
    const int error = platform::lastErrorCode();
    // Some reasons name the file as an insert, which is left unfilled when
    // the text is fetched: the program's path goes in its place.
    const std::string path = wideToAnsi(exePath);
    failure = fillMessageInserts(platform::errorText(error), {path});
    return false;
  }
  const UniqueHandle thread(process.hThread);
  Member game;
  game.id = process.dwProcessId;
  game.process.reset(process.hProcess);
  game.created = creationTime(game.process.get());
  const std::lock_guard<std::mutex> hold(lock_);
  members_.clear();
  members_.push_back(std::move(game));
  return true;
}

void GameProcess::addDescendants() {
  if (members_.empty()) return;
  const Snapshot snapshot = processSnapshot();
  // A child may come before its parent in the snapshot: go round until a
  // pass finds nobody new.
  for (bool added = true; added;) {
    added = false;
    for (const SnapshotEntry& entry : snapshot.entries) {
      const auto known = [&](const Member& m) { return m.id == entry.id; };
      if (std::any_of(members_.begin(), members_.end(), known)) continue;
      const auto parent = std::find_if(members_.begin(), members_.end(),
                                       [&](const Member& m) { return m.id == entry.parentId; });
      if (parent == members_.end()) continue;
      UniqueHandle process(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.id));
      if (!process) continue;
      const uint64_t created = creationTime(process.get());
      if (!mayJoinGameTree(parent->created, created, snapshot.taken)) continue;
      Member child;
      child.id = entry.id;
      child.created = created;
      child.process = std::move(process);
      members_.push_back(std::move(child));
      added = true;
    }
  }
}

bool GameProcess::isLivingMember(DWORD processId) const {
  return std::any_of(members_.begin(), members_.end(),
                     [&](const Member& m) { return m.id == processId && !processEnded(m.process.get()); });
}

HWND GameProcess::findWindow(const wchar_t* title) {
  std::vector<HWND> candidates;
  for (HWND window = ::FindWindowExW(nullptr, nullptr, nullptr, title); window;
       window = ::FindWindowExW(nullptr, window, nullptr, title))
    candidates.push_back(window);
  if (candidates.empty()) return nullptr;

  const std::lock_guard<std::mutex> hold(lock_);
  // Descendants are looked for only when a window with the title is there.
  for (bool refreshed = false;; refreshed = true) {
    for (HWND window : candidates) {
      DWORD owner = 0;
      if (::GetWindowThreadProcessId(window, &owner) && isLivingMember(owner)) return window;
    }
    if (refreshed) return nullptr;
    addDescendants();
  }
}

bool GameProcess::hasEnded() {
  const std::lock_guard<std::mutex> hold(lock_);
  if (members_.empty()) return false;
  const auto allEnded = [this] {
    return std::all_of(members_.begin(), members_.end(), [](const Member& m) { return processEnded(m.process.get()); });
  };
  // A child that took over may not be known yet: looked for only then.
  if (!allEnded()) return false;
  addDescendants();
  return allEnded();
}

bool GameProcess::waitUntilGone() {
  for (;;) {
    std::vector<HANDLE> waits{stop_.get()};
    {
      const std::lock_guard<std::mutex> hold(lock_);
      addDescendants();
      for (const Member& member : members_)
        if (waits.size() < MAXIMUM_WAIT_OBJECTS && !processEnded(member.process.get()))
          waits.push_back(member.process.get());
    }
    if (::WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0) return false;
    if (waits.size() == 1) return true;
    // Woken by the stop, by the end of one of them or to look for new children.
    ::WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE, kTreeRefreshMs);
  }
}

bool GameProcess::pauseUnlessStopped(DWORD ms) { return ::WaitForSingleObject(stop_.get(), ms) == WAIT_TIMEOUT; }

void GameProcess::stopWatching() { ::SetEvent(stop_.get()); }

}  // namespace vyrn
