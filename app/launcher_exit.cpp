#include "app/launcher_exit.h"

#include <string>

#include "platform/debug_output.h"
#include "platform/log_file.h"

namespace vyrn {

void LauncherExit::setCode(int exitCode) {
  if (exitCode == 0) return;
  int none = 0;
  code_.compare_exchange_strong(none, exitCode);
}

void LauncherExit::request(int exitCode, const char* why) {
  setCode(exitCode);
  platform::debugOutput(std::string("the launcher ends: ") + why);
  if (const HWND window = window_.load()) ::SendMessageW(window, WM_CLOSE, 0, 0);
}

void endProcess(int exitCode) {
  // The last lines (why the launcher ends) are the ones support reads first;
  // a disk that does not answer keeps the player waiting no longer than this.
  platform::flushLogFile(500);
  ::ExitProcess(static_cast<UINT>(exitCode));
}

}  // namespace vyrn
