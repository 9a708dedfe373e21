#pragma once
// The launcher's main window in a test program, from the login step on: no
// package query, the main thread's loop until the launcher ends, and the
// game stand-in ended and removed afterwards.

#include <windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "app/main_window.h"
#include "support/file_util.h"

namespace vyrn::test {

// The main window as the install flow leaves it: its first layout starts no
// package query, which would go to whatever API server the run has up.
class LoginStepWindow : public VyrnGameLauncherHarrowen {
 public:
  using VyrnGameLauncherHarrowen::VyrnGameLauncherHarrowen;
  void Notify(toolkit::TNotifyUI& msg) override {
    if (msg.sType == L"windowinit") return;
    VyrnGameLauncherHarrowen::Notify(msg);
  }
};

// The main thread's message loop until the launcher quits: its exit code, or
// -1 after timeoutMs.
inline int runMainLoop(UINT timeoutMs) {
  const UINT_PTR timer = ::SetTimer(nullptr, 0, timeoutMs, nullptr);
  int code = -1;
  MSG message;
  while (const BOOL got = ::GetMessageW(&message, nullptr, 0, 0)) {
    if (got < 0 || (message.message == WM_TIMER && message.hwnd == nullptr)) break;
    ::DispatchMessageW(&message);
  }
  if (message.message == WM_QUIT) code = static_cast<int>(message.wParam);
  ::KillTimer(nullptr, timer);
  return code;
}

// The game outlives the launcher: ends the stand-in (found by the window it
// wrote to window.txt) and removes it before its folder goes.
inline void endGame(const std::filesystem::path& gameDir) {
  DWORD process = 0;
  if (std::filesystem::exists(gameDir / "window.txt"))
    ::GetWindowThreadProcessId(reinterpret_cast<HWND>(std::stoull(readBytes(gameDir / "window.txt"))), &process);
  if (const HANDLE game = process ? ::OpenProcess(PROCESS_TERMINATE, FALSE, process) : nullptr) {
    ::TerminateProcess(game, 0);
    ::CloseHandle(game);
  }
  for (int waited = 0; waited < 10000 && std::filesystem::exists(gameDir / "Game.exe"); waited += 100) {
    std::error_code ignored;
    std::filesystem::remove(gameDir / "Game.exe", ignored);
    if (std::filesystem::exists(gameDir / "Game.exe")) ::Sleep(100);
  }
}

}  // namespace vyrn::test
