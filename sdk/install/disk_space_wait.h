#pragma once
// Holds a worker back while the volume it writes to lacks room for what it
// is about to write, looking again every few seconds. A full disk then costs
// no requests and no work that is bound to fail, the player is told how much
// room is wanted, and the work goes on by itself once there is room.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "sdk/install/retry_pace.h"

namespace vyrn::sdk {

// Bytes free on the volume of a path, -1 when unknown (platform::freeDiskBytes).
using FreeSpaceFunction = std::function<std::int64_t(const std::wstring& path)>;

struct DiskSpaceSettings {
  // Kept free beyond the bytes to write: the file system's own records and
  // the slack of its last clusters.
  std::int64_t marginBytes = 16 * 1024 * 1024;
  std::chrono::milliseconds recheck{3000};
  FreeSpaceFunction freeSpace;           // empty: the system's
  ObrelSdk::PauseFunction pause;         // empty: sleeps
};

class DiskSpaceWait {
 public:
  // The volume lacks room: needed bytes (margin included) against free ones.
  using ShortCallback = std::function<void(std::int64_t needed, std::int64_t free)>;

  DiskSpaceWait(DiskSpaceSettings settings, ShortCallback onShort);

  // Returns true once the volume of path has room for bytes more: at once
  // when it has. Meanwhile every look that finds too little is told to
  // onShort. False when the pause function ends the wait.
  bool waitForRoom(const std::wstring& path, std::int64_t bytes);

  // Whether the volume of path is known to lack room for bytes more: after a
  // write that failed, this tells a full disk (wait for room) from a failure
  // that room does not explain (told with the system's reason and paced).
  bool lacksRoom(const std::wstring& path, std::int64_t bytes) const;

 private:
  std::int64_t neededFor(std::int64_t bytes) const;  // the margin included
  std::int64_t freeBytes(const std::wstring& path) const;
  bool pause() const;

  DiskSpaceSettings settings_;
  ShortCallback onShort_;
};

// A size as Explorer shows it to a Chinese player: KB, MB or GB (of 1024)
// with one decimal, ".0" left out ("1.2 GB", "300 MB").
std::string diskSizeText(std::int64_t bytes);

// The progress label's text while the disk lacks room (code page 936).
std::string diskSpaceShortText(std::int64_t needed, std::int64_t free);

}  // namespace vyrn::sdk
