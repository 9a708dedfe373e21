/*
 * Returns the local application-data folder, from a test override when one is set, otherwise from
 * the system.
 */
#include "platform/known_folders.h"

#include <mutex>

namespace vyrn::platform {
namespace {

std::mutex gOverrideMutex;
std::wstring gOverride;

}  // namespace

void setLocalAppDataFolderForTests(std::wstring folder) {
  std::lock_guard<std::mutex> lock(gOverrideMutex);
  gOverride = std::move(folder);
}

std::wstring systemLocalAppDataFolder(WindowHandle owner);

std::wstring localAppDataFolder(WindowHandle owner) {
  {
    std::lock_guard<std::mutex> lock(gOverrideMutex);
    // The lock covers only the override's read; the system is asked outside it.
    if (!gOverride.empty()) return gOverride;
  }
  return systemLocalAppDataFolder(owner);
}

}  // namespace vyrn::platform
