/*
 * Samples the current process's memory, handle and thread counts in one call. Each figure is read
 * on its own, so a source that fails to open or parse leaves only its field at zero. On Windows
 * the memory is the working-set size, the handles are the process handle count, and the threads
 * are counted from a system-wide toolhelp snapshot. Elsewhere all three come from files under
 * /proc/self. describe() turns a sample into one line for a failure message.
 */
#pragma once
// This process's resident memory, open handles (file descriptors) and
// threads, for the tests that check nothing grows under load.

#include <cstddef>
#include <cstdint>
#include <string>

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#else
#include <dirent.h>
#include <unistd.h>

#include <fstream>
#endif

namespace vyrn::test {

struct ProcessFigures {
  std::uint64_t residentBytes = 0;
  std::size_t handles = 0;
  std::size_t threads = 0;
};

inline ProcessFigures processFigures() {
  ProcessFigures figures;
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS memory{};
  if (::GetProcessMemoryInfo(::GetCurrentProcess(), &memory, sizeof memory)) figures.residentBytes = memory.WorkingSetSize;
  DWORD handles = 0;
  if (::GetProcessHandleCount(::GetCurrentProcess(), &handles)) figures.handles = handles;
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot != INVALID_HANDLE_VALUE) {
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    // The snapshot lists every thread on the system, so each entry adds one only when its owner is
    // this process; the bool converts to 0 or 1.
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
      figures.threads += entry.th32OwnerProcessID == ::GetCurrentProcessId();
    ::CloseHandle(snapshot);
  }
#else
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0, resident = 0;
  // The second field of statm is the resident size in pages, so 300 pages of 4096 bytes give
  // 1228800 bytes.
  if (statm >> size >> resident) figures.residentBytes = resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  // Skipping names that begin with a dot drops the "." and ".." entries; descriptor names are
  // digits, so none of them is skipped.
  if (DIR* fds = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(fds)) figures.handles += entry->d_name[0] != '.';
    ::closedir(fds);
    figures.handles -= 1;  // the listing's own descriptor
  }
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) figures.threads = std::stoul(line.substr(8));
#endif
  return figures;
}

inline std::string describe(const ProcessFigures& figures) {
  // The division truncates, so 1535 bytes shows as 1 KiB.
  return "resident " + std::to_string(figures.residentBytes / 1024) + " KiB, handles " +
         std::to_string(figures.handles) + ", threads " + std::to_string(figures.threads);
}

}  // namespace vyrn::test
