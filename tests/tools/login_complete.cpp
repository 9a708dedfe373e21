// login_complete ADDRESS [SECONDS]
//
// Ends the login in a test build of the launcher: waits up to SECONDS
// (default 30) for the visible login window, then hands it ADDRESS, the page
// at which the platform ends a login, to complete in its browser. Exit code
// 0 when the window took it, 1 when no login window showed, 2 when it
// refused (the shipped launcher has no such door).

#include <windows.h>

#include <cwchar>
#include <string>

#include "ui/login_seam.h"

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fwprintf(stderr, L"usage: login_complete ADDRESS [SECONDS]\n");
    return 64;
  }
  const std::wstring address = argv[1];
  const DWORD timeoutMs = (argc > 2 ? std::wcstoul(argv[2], nullptr, 10) : 30) * 1000;

  const DWORD start = ::GetTickCount();
  HWND window = nullptr;
  while (!(window = ::FindWindowW(L"LoginWindow", nullptr)) || !::IsWindowVisible(window)) {
    if (::GetTickCount() - start > timeoutMs) return 1;
    ::Sleep(100);
  }
  COPYDATASTRUCT data{vyrn::kLoginSeamTag, static_cast<DWORD>(address.size() * sizeof(wchar_t)),
                      const_cast<wchar_t*>(address.data())};
  DWORD_PTR answer = FALSE;
  if (!::SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 20000,
                             &answer))
    return 2;
  return answer == TRUE ? 0 : 2;
}
