#pragma once
// The system's WebBrowser control shows pages in its oldest document mode
// unless the program opts into a current one, and the platform's login page
// needs a current one. The opt-in is a per-user entry named after this
// program's file name, read when the browser engine first loads.

#include <string>

namespace vyrn {

// The key under HKEY_CURRENT_USER that holds the per-program entries.
inline constexpr wchar_t kBrowserEmulationKey[] =
    L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";
// Edge mode of the newest engine, whatever a page declares.
inline constexpr unsigned long kCurrentBrowserMode = 11001;

// Sets this program's entry to the current mode unless it holds it already.
// Call before the first browser control is created. False, with a debug
// line, when the entry cannot be written (the page then shows in old mode).
bool useCurrentBrowserMode();

// This program's file name, the name of its entry.
std::wstring browserEmulationEntryName();

}  // namespace vyrn
