// The login step of the launcher with its real windows under Wine: the main
// window opens the login window on a worker thread as the install flow does;
// the login ends through the test build's seam (Wine's browser completes no
// page), the game stand-in starts and reports its exit.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "browser/launcher_harness.h"
#include "device/text_encoding.h"
#include "platform/debug_output.h"
#include "support/file_util.h"
#include "support/temp_folder.h"
#include "ui/login_seam.h"
#include "ui/platform_pages.h"

namespace {

namespace fs = std::filesystem;

HWND visibleLoginWindow() {
  const HWND window = ::FindWindowW(L"LoginWindow", nullptr);
  return window && ::IsWindowVisible(window) ? window : nullptr;
}

// The platform ends a login at this address: the login window's browser completes it.
bool completeLogin(HWND login, const std::string& address) {
  const std::wstring wide = vyrn::ansiToWide(address);
  COPYDATASTRUCT data{vyrn::kLoginSeamTag, static_cast<DWORD>(wide.size() * sizeof(wchar_t)),
                      const_cast<wchar_t*>(wide.data())};
  DWORD_PTR answer = FALSE;
  return ::SendMessageTimeoutW(login, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 20000,
                               &answer) &&
         answer == TRUE;
}

TEST(LoginStep, TheLoginWindowIsGoneBeforeTheGameStartsAndASecondResultStartsNoSecondGame) {
  vyrn::test::TempFolder temp;
  const fs::path gameDir = temp.path() / "vyrn";
  fs::create_directories(gameDir);
  fs::copy_file(VYRN_FAKE_GAME, gameDir / "Game.exe");
  vyrn::test::writeBytes(gameDir / "cue.txt", "sleep 500\nsend {\"cmd\":\"game_exit\"}\nsleep 300\nexit\n");

  // At the game's start (StartGame's first line, on the login thread): is the login window still on the screen?
  std::mutex mutex;
  std::vector<std::string> lines;
  std::atomic<HWND> login{nullptr};
  int loginShownAtGameStart = -1;
  vyrn::platform::setDebugObserver([&](const vyrn::platform::DebugLine& line) {
    if (line.wide) return;
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(line.narrow);
    if (line.narrow == "开启游戏~！") loginShownAtGameStart = ::IsWindowVisible(login.load()) ? 1 : 0;
  });

  auto* server = new ObrelSdk::WebSocketServer;  // never freed, like the launcher's own
  auto* window = new vyrn::test::LoginStepWindow(*server, VYRN_LOGIN_FLOW_TEST_PORT);
  ASSERT_TRUE(window->Create());
  window->mExePath = vyrn::wideToAnsi((gameDir / "Game.exe").wstring());
  window->mModuleDir = vyrn::wideToAnsi(temp.path().wstring());
  window->mDeviceId = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

  const std::string first = std::string(vyrn::kLoginRedirectAddress) + "/?code=first&hnTag=7&state=s";
  const std::string again = std::string(vyrn::kLoginRedirectAddress) + "/?code=again&hnTag=7&state=s";
  std::thread loginThread([&] { window->ShowLoginWindow(); });
  std::atomic<bool> delivered{false};
  std::thread platform([&] {
    HWND shown = nullptr;
    for (int wait = 0; wait < 300 && !(shown = visibleLoginWindow()); ++wait) ::Sleep(50);
    login = shown;
    // The redirect page completes twice in a row (a reload), the second
    // before the login window has handled its close.
    delivered = shown && completeLogin(shown, first) && completeLogin(shown, again);
  });

  const int code = vyrn::test::runMainLoop(60000);
  platform.join();
  loginThread.join();  // its loop ends with the login window
  vyrn::platform::setDebugObserver(nullptr);

  EXPECT_TRUE(delivered);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(loginShownAtGameStart, 0) << "the login window was still on the screen when the game started";
  EXPECT_FALSE(::IsWindow(login.load()));
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "开启游戏~！"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "onLoginSucc: the game is already started"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "LoginWindow, AppClose"), 0);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "VyrnGameLauncherHarrowen onLoginWindowClose"), 0);
  // One game, started with the first result's code.
  const std::string log = vyrn::test::readBytes(gameDir / "game_log.txt");
  size_t connections = 0;
  for (size_t at = log.find("connected\n"); at != std::string::npos; at = log.find("connected\n", at + 1))
    connections += at == 0 || log[at - 1] == '\n';
  EXPECT_EQ(connections, 1u) << log;
  EXPECT_NE(vyrn::test::readBytes(gameDir / "command_line.txt").find(",code!=!first,"), std::string::npos);

  vyrn::test::endGame(gameDir);
}

}  // namespace
