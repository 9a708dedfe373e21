// window_owner TITLE [SECONDS]
//
// Finds a window as the player sees it, by its title: waits up to SECONDS
// (default 30) for a visible top-level window titled TITLE, then prints the
// handle of its owner window in decimal (0: it has none). Exit code 0 when
// it found one, 1 when no such window showed.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fwprintf(stderr, L"usage: window_owner TITLE [SECONDS]\n");
    return 64;
  }
  const DWORD timeoutMs = (argc > 2 ? std::wcstoul(argv[2], nullptr, 10) : 30) * 1000;
  const DWORD start = ::GetTickCount();
  HWND window = nullptr;
  while (!(window = ::FindWindowW(nullptr, argv[1])) || !::IsWindowVisible(window)) {
    if (::GetTickCount() - start > timeoutMs) return 1;
    ::Sleep(100);
  }
  std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(::GetWindow(window, GW_OWNER))));
  return 0;
}
