/*
 * Measures free room on a path's volume, through the settings' function or the platform's, and
 * waits in paced looks until it covers the bytes plus the margin, telling short looks to the
 * callback. lacksRoom makes one look without waiting; the text helpers build the label shown while
 * room is short.
 */
#include "sdk/install/disk_space_wait.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/debug_output.h"
#include "platform/disk_space.h"

namespace vyrn::sdk {

DiskSpaceWait::DiskSpaceWait(DiskSpaceSettings settings, ShortCallback onShort)
    : settings_(std::move(settings)), onShort_(std::move(onShort)) {}

std::int64_t DiskSpaceWait::freeBytes(const std::wstring& path) const {
  return settings_.freeSpace ? settings_.freeSpace(path) : platform::freeDiskBytes(path);
}

std::int64_t DiskSpaceWait::neededFor(std::int64_t bytes) const {
  // Negative byte counts count as zero, so the need is never below the margin.
  return (bytes > 0 ? bytes : 0) + settings_.marginBytes;
}

bool DiskSpaceWait::pause() const {
  // A false from the pause function ends waitForRoom with false.
  return settings_.pause ? settings_.pause(settings_.recheck) : ObrelSdk::sleepPause(settings_.recheck);
}

bool DiskSpaceWait::waitForRoom(const std::wstring& path, std::int64_t bytes) {
  const std::int64_t needed = neededFor(bytes);
  bool wasShort = false;
  std::int64_t logged = 0;
  for (;;) {
    const std::int64_t free = freeBytes(path);
    // A volume that cannot be measured is not held back: the writes will tell.
    if (free < 0 || free >= needed) {
      if (wasShort) platform::debugOutput("磁盘空间已足够，继续：可用" + std::to_string(free) + "字节");
      return true;
    }
    // One line per change, not one per look.
    if (!wasShort || free != logged) {
      platform::debugOutput("磁盘空间不足：需要" + std::to_string(needed) + "字节，可用" + std::to_string(free) +
                            "字节");
      logged = free;
    }
    wasShort = true;
    // Called on every short look, even when free is unchanged and nothing is logged.
    if (onShort_) onShort_(needed, free);
    if (!pause()) return false;
  }
}

bool DiskSpaceWait::lacksRoom(const std::wstring& path, std::int64_t bytes) const {
  const std::int64_t free = freeBytes(path);
  // An unknown size (-1) answers false, as waitForRoom lets work go on then.
  return free >= 0 && free < neededFor(bytes);
}

std::string diskSizeText(std::int64_t bytes) {
  static const char* const kUnits[] = {"KB", "MB", "GB"};
  double value = static_cast<double>(bytes > 0 ? bytes : 0) / 1024.0;
  std::size_t unit = 0;
  // Like Explorer, the next unit from 1000 on: "1 GB" rather than "1000 MB".
  while (unit + 1 < std::size(kUnits) && std::round(value * 10) / 10 >= 1000.0) {
    value /= 1024.0;
    ++unit;
  }
  char text[32] = {};
  // Example: 1288490189 bytes is 1258291.2 KB, then 1228.8 MB, then 1.2 GB; tenths 12 is not
  // whole, so "1.2 GB".
  const double tenths = std::round(value * 10);
  if (std::fmod(tenths, 10.0) == 0.0)
    std::snprintf(text, sizeof text, "%.0f %s", tenths / 10, kUnits[unit]);
  else
    std::snprintf(text, sizeof text, "%.1f %s", tenths / 10, kUnits[unit]);
  return text;
}

std::string diskSpaceShortText(std::int64_t needed, std::int64_t free) {
  return "磁盘空间不足：还需 " + diskSizeText(needed) + "，可用 " + diskSizeText(free);
}

}  // namespace vyrn::sdk
