// The main window's side of the game link: it starts the WebSocket server
// and the game (game_process.h), finds the game's window (the owner of pay
// windows), reacts to the game's messages on the server thread, and ends the
// launcher when the game cannot start or has gone without a word.

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <thread>

#include "app/main_window.h"
#include "device/text_encoding.h"
#include "platform/debug_output.h"
#include "sdk/link/game_message.h"
#include "ui/pay_window.h"

namespace {

using vyrn::platform::debugOutput;

constexpr char kGameLinkPath[] = "/vyrn/harrowen";
constexpr wchar_t kGameWindowTitle[] = L"Vyrn";
constexpr size_t kCommandLineUnits = 2048;  // terminator included
constexpr DWORD kSearchPauseMs = 100;  // while the game's window is not there yet
constexpr DWORD kLateConnectionGraceMs = 5000;  // after the game's processes have gone
constexpr char kGameNotStartedText[] = "游戏无法启动，请确认游戏文件完整且未被安全软件拦截。\n\n原因：";
constexpr char kPortTakenText[] = "游戏无法启动：游戏通讯端口已被其他程序占用，请关闭该程序后重试。\n\n端口：";

std::wstring widen(const std::string& text) { return vyrn::oemToWideBuffer(text).get(); }

}  // namespace

void VyrnGameLauncherHarrowen::StartGame() {
  debugOutput("开启游戏~！");
  mServer.mOpenCallback = [this] { OnWebSocketOpenCallback(); };
  mServer.mMessageCallback = [this](std::string message) { OnWebSocketMessageCallback(std::move(message)); };
  mServer.mCloseCallback = [this] { OnWebSocketCloseCallback(); };

  // Listening before the game starts: its first connect cannot come too early.
  // A game started without its link could never reach the launcher: no pay
  // window, and nothing that ends the launcher with it.
  if (!mServer.listen(mGameLinkPort, kGameLinkPath)) {
    debugOutput("StartGame: the game link cannot listen, the game is not started");
    OnGameNotStarted(kPortTakenText + std::to_string(mGameLinkPort));
    return;
  }
  ObrelSdk::WebSocketServer& server = mServer;
  std::thread([&server] { server.runEventLoop(); }).detach();
  debugOutput("startWebSocketServer~！");

  const std::string address = "ws://127.0.0.1:" + std::to_string(mGameLinkPort) + kGameLinkPath;
  std::wstring text = widen(mExePath) + L" web_socket!=!" + widen(address) + L",code!=!" + widen(mCode) + L",device!=!" +
                      widen(mDeviceId) + L",hn_tag!=!" + widen(mHnTag);
  text.resize(std::min(text.size(), kCommandLineUnits - 1));
  auto commandLine = std::make_unique<wchar_t[]>(kCommandLineUnits);  // zeroed
  text.copy(commandLine.get(), text.size());
  vyrn::platform::debugOutputWide(commandLine.get());

  // The executable is named on its own as well, so an unquoted path with
  // blanks cannot start a different program; the game sees the same line.
  // As a path it is widened through the ANSI code page, like every file path.
  std::string failure;
  if (!mGame.start(vyrn::ansiToWide(mExePath), commandLine.get(), failure)) {
    debugOutput("StartGame: CreateProcessW failed: " + failure);
    OnGameNotStarted(kGameNotStartedText + failure);
    return;
  }

  std::thread([this] { SearchGameWindow(); }).detach();
  std::thread([this] { WatchGame(); }).detach();
  ::ShowWindow(mHwnd, SW_HIDE);
}

// The game's window is looked for until found; it is kept from then on, so
// the search ends there instead of waking the process for the rest of the game.
// Only the started game's processes count: a folder or another program's
// window titled "Vyrn" would otherwise own the pay window, and be disabled
// by it, while the game stayed usable behind it.
void VyrnGameLauncherHarrowen::SearchGameWindow() {
  while (mRunning && mGameHwnd == nullptr) {
    debugOutput("NULL == mGameHwnd， FindWindowEx");
    const HWND found = mGame.findWindow(kGameWindowTitle);
    if (found == nullptr) {
      ::Sleep(kSearchPauseMs);
    } else if (mRunning) {
      mGameHwnd = found;
    }
  }
}

// Without the game nothing would ever end the launcher: it would stay hidden,
// holding the game link's port and the single-instance name, and every later
// start would be refused. The box has a thread of its own: the login thread
// is inside the browser's event here, and the login window it is closing
// must not go while that event is still running.
void VyrnGameLauncherHarrowen::OnGameNotStarted(const std::string& message) {
  mExit.setCode(kExitCodeGameNotStarted);  // whatever closes the launcher from now on
  // The system's reason comes in the ANSI code page, like the text around it.
  const std::wstring text = vyrn::ansiToWide(message);
  std::thread([this, text] {
    ::MessageBoxW(nullptr, text.c_str(), kLauncherTitle, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    mExit.request(kExitCodeGameNotStarted, "the game did not start");
  }).detach();
}

// A game that has connected ends the launcher itself, with "game_exit" or
// its connection's close. One that ended without connecting (it crashed at
// start, say) would leave the launcher behind, hidden for good.
void VyrnGameLauncherHarrowen::WatchGame() {
  if (!mGame.waitUntilGone()) return;
  debugOutput("WatchGame: the game's processes have ended");
  if (mGameConnected) return;
  // A connection may still be on its way.
  if (!mGame.pauseUnlessStopped(kLateConnectionGraceMs) || mGameConnected || !mRunning) return;
  debugOutput("WatchGame: the game never connected, the launcher closes");
  mExit.request(0, "the game never connected");
}

void VyrnGameLauncherHarrowen::OnWebSocketOpenCallback() {
  debugOutput("OnWebSocketOpenCallback");
  mGameConnected = true;
  // The watch must not wake the process for the rest of the game.
  mGame.stopWatching();
  // The game is there: its first payment finds its window made.
  ::PostMessageW(mHwnd, kPreparePayWindowMessage, 0, 0);
}

void VyrnGameLauncherHarrowen::OnWebSocketCloseCallback() {
  debugOutput("OnWebSocketCloseCallback");
  mExit.request(0, "the game's connection closed");
}

void VyrnGameLauncherHarrowen::OnWebSocketMessageCallback(std::string message) {
  debugOutput("OnWebSocketMessageCallback: " + message);
  const ObrelSdk::GameRequest request = ObrelSdk::readGameMessage(message);
  try {
    if (request.kind == ObrelSdk::GameRequest::Kind::Pay) {
      OnPay(request.qrText);
    } else if (request.kind == ObrelSdk::GameRequest::Kind::GameExit) {
      mExit.request(0, "game_exit");
    }
  } catch (const std::exception& error) {
    debugOutput(std::string("OnWebSocketMessageCallback: ignored: ") + error.what());
  }
}

// The pay window is the window thread's, which takes messages the whole
// game; this (the game link's) thread waits until it has closed, and so
// handles no further message of the game meanwhile.
void VyrnGameLauncherHarrowen::OnPay(const std::string& qrText) {
  ::SendMessageW(mHwnd, kShowPayWindowMessage, 0, reinterpret_cast<LPARAM>(&qrText));
}

void VyrnGameLauncherHarrowen::OnShowPayWindowMessage(const std::string& qrText) {
  const HWND owner = CurrentGameWindow();
  // Closed by itself once the game's processes have gone: the game's end
  // then ends the launcher, which waits behind this window. A game that
  // replaces its window keeps it, owned by the new one.
  vyrn::PayWindow::GameWatch watch;
  watch.ended = [this] { return mGame.hasEnded(); };
  watch.window = [this] { return CurrentGameWindow(); };
  mPayWindows.show(owner, qrText, mModuleDir + "\\qrcode.png", std::move(watch));
  // The next one once the game's side has its answer.
  ::PostMessageW(mHwnd, kPreparePayWindowMessage, 0, 0);
}

void VyrnGameLauncherHarrowen::OnPreparePayWindowMessage() {
  // Not for a launcher that is ending.
  if (mRunning) mPayWindows.prepare(mGameHwnd.load());
}

// The window found may have gone since (a splash before the game's real
// window), or none may be known (a payment while the game had no window):
// the game's processes are searched again at every payment, or the pay
// window would open unowned, not modal, and behind a fullscreen game, for
// the rest of the game.
HWND VyrnGameLauncherHarrowen::CurrentGameWindow() {
  HWND window = mGameHwnd.load();
  if (window != nullptr && ::IsWindow(window)) return window;
  debugOutput(window ? "the game's window has gone, FindWindowEx again" : "the game's window is not known, FindWindowEx");
  window = mGame.findWindow(kGameWindowTitle);
  // The launcher may be ending meanwhile; its end clears the handle for good.
  if (mRunning) mGameHwnd = window;
  return window;
}
