/*
 * Finds this program's file name and makes sure the per-user emulation key holds, under that name,
 * the DWORD kCurrentBrowserMode; an entry that already holds it is only read, never rewritten.
 */
#include "ui/browser_emulation.h"

#include <windows.h>

#include "platform/debug_output.h"
#include "platform/win32/unique_handle.h"

namespace vyrn {

std::wstring browserEmulationEntryName() {
  std::wstring path(MAX_PATH, L'\0');
  // GetModuleFileNameW truncates when the buffer is too small and then returns the buffer's
  // length, so the buffer doubles until the result fits: a 300-character path gives 260 on the
  // first try, fits in 520 on the second, and is cut to 300.
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool useCurrentBrowserMode() {
  const std::wstring name = browserEmulationEntryName();
  HKEY opened = nullptr;
  if (name.empty() || ::RegCreateKeyExW(HKEY_CURRENT_USER, kBrowserEmulationKey, 0, nullptr, 0,
                                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &opened, nullptr) != ERROR_SUCCESS) {
    platform::debugOutput("FEATURE_BROWSER_EMULATION: key not opened");
    return false;
  }
  const platform::win32::UniqueRegistryKey key(opened);

  DWORD type = 0;
  DWORD mode = 0;
  DWORD size = sizeof mode;
  if (::RegQueryValueExW(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&mode), &size) ==
          ERROR_SUCCESS &&
      type == REG_DWORD && mode == kCurrentBrowserMode)
    return true;

  // A missing entry, one of another type, or one holding another mode is overwritten with the
  // current mode.
  mode = kCurrentBrowserMode;
  if (::RegSetValueExW(key.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mode), sizeof mode) !=
      ERROR_SUCCESS) {
    platform::debugOutput("FEATURE_BROWSER_EMULATION: entry not written");
    return false;
  }
  return true;
}

}  // namespace vyrn
