// window_click CLASS X Y [SECONDS]
//
// The player's left click at a point of a window's client area: waits up to
// SECONDS (default 30) for a visible top-level window of class CLASS, then
// clicks at (X, Y) until the window has gone. Exit code 0 when it went, 1
// when no such window showed, 2 when it stayed.

#include <windows.h>

#include <cstdlib>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) {
    std::fwprintf(stderr, L"usage: window_click CLASS X Y [SECONDS]\n");
    return 64;
  }
  const int x = std::wcstol(argv[2], nullptr, 10);
  const int y = std::wcstol(argv[3], nullptr, 10);
  const DWORD timeoutMs = (argc > 4 ? std::wcstoul(argv[4], nullptr, 10) : 30) * 1000;

  const DWORD start = ::GetTickCount();
  HWND window = nullptr;
  while (!(window = ::FindWindowW(argv[1], nullptr)) || !::IsWindowVisible(window)) {
    if (::GetTickCount() - start > timeoutMs) return 1;
    ::Sleep(100);
  }
  // A click before the window has laid itself out finds no button: repeat.
  for (int attempt = 0; attempt < 40 && ::IsWindow(window); ++attempt) {
    ::Sleep(250);
    ::PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    ::PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  return ::IsWindow(window) ? 2 : 0;
}
