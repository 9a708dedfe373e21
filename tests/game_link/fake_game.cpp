// A stand-in for Game.exe. Next to itself it writes:
//   command_line.txt  its whole command line (UTF-8)
//   window.txt        the handle of its main window, titled "Vyrn"
//   game_log.txt      what it did, one line per step, "finished" last
// and it follows cue.txt next to itself (or the cue file named by the
// environment variable VYRN_FAKE_GAME_CUE), one step per line. Steps before
// its window and its connection, only at the top of the cue:
//   quit                           end at once: no window, no connection
//   handover <cue file>            start a copy of itself with the same command
//                                  line following that cue, then end at once
//                                  (a game that runs its real client as a child)
//   title <text>                   its window's title instead of "Vyrn"
//   wait <ms>                      wait before the window and the connection
// then, once connected:
//   sleep <ms> | send <text> | close | exit
//   shown <class> | gone <class>   wait (up to 60 s) until a visible window
//                                  of that class is there / has gone
//   enabled                        log whether its own window takes input
//   respawn [title]                replace its window by a new one, titled
//                                  the same or as given (a splash that makes
//                                  way for the game's window, a mode switch);
//                                  window.txt names the new one
//   retitle <text>                 give its window another title
//   closewindow <class>            send WM_CLOSE (SendMessage, from this
//                                  program) to the visible window of that class
//   hang <ms>                      its window's thread stops taking messages
//                                  for that long (logs "hanging" as it starts)
//   topmost                        make its window topmost
//   move LEFT TOP WIDTH HEIGHT     move and size its window
// The WebSocket address comes from its command line, as the launcher gives it.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game_link/game_command_line.h"
#include "support/ws_test_client.h"

namespace {

using vyrn::test::utf8;
using vyrn::test::webSocketAddress;

std::wstring gFolder;
std::wstring gTitle = L"Vyrn";
std::atomic<HWND> gWindow{nullptr};  // the current one
constexpr UINT kRespawn = WM_APP + 1;  // lParam: the new title, or null
constexpr UINT kHang = WM_APP + 2;     // wParam: milliseconds

void writeFile(const wchar_t* name, const std::string& bytes) {
  std::ofstream out(std::filesystem::path(gFolder + name), std::ios::binary | std::ios::trunc);
  out << bytes;
}

void logStep(const std::string& line) {
  std::ofstream out(std::filesystem::path(gFolder + L"game_log.txt"), std::ios::binary | std::ios::app);
  out << line << "\n";
}

// A visible top-level window of the class (another may wait hidden), or null.
HWND visibleWindowOfClass(const std::string& windowClass) {
  const std::wstring name(windowClass.begin(), windowClass.end());
  for (HWND found = nullptr; (found = ::FindWindowExW(nullptr, found, name.c_str(), nullptr));)
    if (::IsWindowVisible(found)) return found;
  return nullptr;
}

// Waits until a visible top-level window of the class is there (or gone).
bool waitForWindow(const std::string& windowClass, bool present) {
  for (int waited = 0; waited < 60000; waited += 100) {
    if ((visibleWindowOfClass(windowClass) != nullptr) == present) return true;
    ::Sleep(100);
  }
  return false;
}

struct Step {
  std::string name;
  std::string argument;
};

std::vector<Step> readCue() {
  wchar_t named[MAX_PATH] = {};
  const bool other = ::GetEnvironmentVariableW(L"VYRN_FAKE_GAME_CUE", named, MAX_PATH) > 0;
  std::ifstream cue(std::filesystem::path(gFolder + (other ? named : L"cue.txt")), std::ios::binary);
  std::vector<Step> steps;
  std::string line;
  while (std::getline(cue, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t blank = line.find(' ');
    steps.push_back({line.substr(0, blank), blank == std::string::npos ? "" : line.substr(blank + 1)});
  }
  return steps;
}

// A copy of this program with the same command line, following another cue.
bool startChild(const std::string& cueFile) {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring cue(cueFile.begin(), cueFile.end());
  ::SetEnvironmentVariableW(L"VYRN_FAKE_GAME_CUE", cue.c_str());
  std::wstring commandLine = ::GetCommandLineW();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(path, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  std::ostringstream id;
  id << process.dwProcessId;
  writeFile(L"child.txt", id.str());
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return true;
}

HWND makeWindow() {
  HWND window = ::CreateWindowExW(0, L"VyrnFakeGame", gTitle.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 200,
                                  nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  std::ostringstream handle;
  handle << reinterpret_cast<uintptr_t>(window);
  writeFile(L"window.txt", handle.str());
  return window;
}

void followCue(const std::string& address, std::vector<Step> steps) {
  vyrn::test::WsTestClient client;
  const bool connected = client.connectPatiently(address);
  logStep(connected ? "connected" : "not connected");
  for (const Step& next : steps) {
    const std::string& step = next.name;
    const std::string& argument = next.argument;
    if (step == "sleep") {
      ::Sleep(static_cast<DWORD>(std::stoul(argument)));
    } else if (step == "send") {
      logStep(client.sendText(argument) ? "sent " + argument : "not sent " + argument);
    } else if (step == "close") {
      logStep(client.close() ? "closed" : "not closed");
    } else if (step == "shown" || step == "gone") {
      logStep(step + " " + argument + (waitForWindow(argument, step == "shown") ? "" : ": timed out"));
    } else if (step == "enabled") {
      logStep(std::string("window enabled: ") + (::IsWindowEnabled(gWindow) ? "yes" : "no"));
    } else if (step == "respawn") {
      const std::wstring title(argument.begin(), argument.end());
      ::SendMessageW(gWindow, kRespawn, 0, argument.empty() ? 0 : reinterpret_cast<LPARAM>(title.c_str()));
      logStep("respawned");
    } else if (step == "retitle") {
      const std::wstring title(argument.begin(), argument.end());
      ::SetWindowTextW(gWindow, title.c_str());
      logStep("retitled");
    } else if (step == "closewindow") {
      const HWND target = visibleWindowOfClass(argument);
      if (target) ::SendMessageW(target, WM_CLOSE, 0, 0);
      logStep(target ? "sent WM_CLOSE to " + argument : "no " + argument);
    } else if (step == "hang") {
      ::PostMessageW(gWindow, kHang, std::stoul(argument), 0);
    } else if (step == "topmost") {
      ::SetWindowPos(gWindow, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      logStep("topmost");
    } else if (step == "move") {  // move LEFT TOP WIDTH HEIGHT
      int left = 0, top = 0, width = 0, height = 0;
      std::sscanf(argument.c_str(), "%d %d %d %d", &left, &top, &width, &height);
      ::SetWindowPos(gWindow, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
      logStep("moved");
    } else if (step == "exit") {
      break;
    }
  }
  logStep("finished");
  ::PostMessageW(gWindow, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kHang) {
    logStep("hanging");
    ::Sleep(static_cast<DWORD>(wParam));
    logStep("answering again");
    return 0;
  }
  if (message == kRespawn) {
    if (lParam) gTitle = reinterpret_cast<const wchar_t*>(lParam);
    gWindow = makeWindow();
    ::DestroyWindow(hwnd);
    return 0;
  }
  if (message == WM_DESTROY) {
    if (hwnd == gWindow) ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  gFolder = path;
  gFolder.resize(gFolder.rfind(L'\\') + 1);

  const std::wstring commandLine = ::GetCommandLineW();
  writeFile(L"command_line.txt", utf8(commandLine));

  std::vector<Step> steps = readCue();
  size_t first = 0;
  for (; first < steps.size(); ++first) {
    const Step& step = steps[first];
    if (step.name == "quit") {
      logStep("quit");
      return 0;
    } else if (step.name == "handover") {
      logStep(startChild(step.argument) ? "handed over" : "no child");
      return 0;
    } else if (step.name == "title") {
      gTitle.assign(step.argument.begin(), step.argument.end());
    } else if (step.name == "wait") {
      ::Sleep(static_cast<DWORD>(std::stoul(step.argument)));
    } else {
      break;
    }
  }
  steps.erase(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(first));

  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = L"VyrnFakeGame";
  ::RegisterClassW(&windowClass);
  gWindow = makeWindow();

  std::thread game(followCue, webSocketAddress(commandLine), std::move(steps));
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  game.join();
  return 0;
}
