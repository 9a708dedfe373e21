// decoy_window TITLE [SECONDS]
//
// Another program's window that bears a given title (say the game's "Vyrn"):
// a visible top-level window of class "VyrnDecoyWindow" that stays until it
// is closed or SECONDS (default 120) have passed.

#include <windows.h>

#include <cwchar>

namespace {

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY || (message == WM_TIMER && wParam == 1)) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fwprintf(stderr, L"usage: decoy_window TITLE [SECONDS]\n");
    return 64;
  }
  const UINT lifetimeMs = (argc > 2 ? std::wcstoul(argv[2], nullptr, 10) : 120) * 1000;
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"VyrnDecoyWindow";
  ::RegisterClassW(&windowClass);
  const HWND window = ::CreateWindowExW(0, L"VyrnDecoyWindow", argv[1], WS_OVERLAPPEDWINDOW | WS_VISIBLE, 400, 300, 320,
                                        200, nullptr, nullptr, windowClass.hInstance, nullptr);
  if (!window) return 1;
  ::SetTimer(window, 1, lifetimeMs, nullptr);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 0;
}
