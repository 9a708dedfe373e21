#pragma once
// The launcher's end and its exit code, decided in one place. Every reason to
// end (the game's exit or connection close, a game that never connected, a
// failed start, the login window's close, an unreadable layout) asks here;
// the main window's close handler then ends the message loop with code().

#include <windows.h>

#include <atomic>

namespace vyrn {

class LauncherExit {
 public:
  // Close requests go to the main window from then on.
  void attach(HWND mainWindow) { window_ = mainWindow; }
  // Ends the launcher with exitCode, from any thread but the main window's:
  // sends the main window its close and waits until it has been handled.
  // An error code given earlier stays over a later 0 (a failed start stays
  // failed however the launcher closes then).
  void request(int exitCode, const char* why);
  // Notes the code without closing (the close follows from elsewhere).
  void setCode(int exitCode);
  int code() const { return code_; }

 private:
  std::atomic<HWND> window_{nullptr};
  std::atomic<int> code_{0};
};

// Ends the process now with exitCode: the launcher's last step, and the
// toolkit's when a layout cannot be read.
[[noreturn]] void endProcess(int exitCode);

}  // namespace vyrn
