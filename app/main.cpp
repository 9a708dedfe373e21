// The launcher's entry point: one launcher per Windows log-on, COM on the
// main thread, then the main window, whose handlers drive the launch until
// its close handler ends the message loop.

#include <windows.h>
#include <objbase.h>

#include "app/launcher_exit.h"
#include "app/main_window.h"
#include "device/device_identity.h"
#include "platform/com_apartment.h"
#include "platform/debug_output.h"
#include "platform/log_file.h"
#include "platform/win32/unique_handle.h"
#include "toolkit/paint_manager.h"

namespace {

using vyrn::platform::ComApartment;

constexpr wchar_t kSingleInstanceName[] = L"VyrnHarrowenLanucher";

// Detached workers (download, extraction, login, game link) may still be
// logging through function-local statics: the process ends here, without
// running static destructors under them.
// The single-instance name goes with the process's handles.
[[noreturn]] void endLauncher(ComApartment& com, int exitCode) {
  com.release();
  vyrn::endProcess(exitCode);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // The error is the creation's own: nothing may run between the two calls.
  // The name stays held until the process ends.
  vyrn::platform::win32::UniqueHandle instanceMutex(::CreateMutexW(nullptr, FALSE, kSingleInstanceName));
  const DWORD createError = ::GetLastError();
  if (!instanceMutex || createError == ERROR_ALREADY_EXISTS) {
    vyrn::platform::debugOutput("微端正在运行");
    return 0;
  }
  // Only the first launcher writes the log, so two never share the file.
  vyrn::platform::startLogFile(vyrn::getLogFolder());
  vyrn::toolkit::CPaintManagerUI::SetInstance(instance);
  // An unreadable layout ends the launcher the launcher's own way.
  vyrn::toolkit::SetProgramEnd(&vyrn::endProcess);
  ComApartment com;
  if (!com.ok()) return 0;

  // Workers report to the window until the process ends: it is never freed.
  auto* window = new VyrnGameLauncherHarrowen();
  if (!window->Create()) endLauncher(com, 0);
  ::ShowWindow(window->GetHWND(), SW_SHOW);

  vyrn::toolkit::CPaintManagerUI::MessageLoop();
  endLauncher(com, window->ExitCode());
}
