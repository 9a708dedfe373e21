// The main window's game start against a fake game (fake_game.exe, copied as
// Game.exe into a launcher folder with blanks): its command line, the search
// for its window, and what its messages and connection closes do.

#include "app/main_window.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "device/text_encoding.h"
#include "support/ws_test_client.h"
#include "platform/code_page.h"
#include "platform/win32/unique_handle.h"
#include "support/debug_capture.h"
#include "support/file_util.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr uint16_t kPort = VYRN_GAME_LINK_TEST_PORT;
const std::string kAddress = "ws://127.0.0.1:" + std::to_string(kPort) + "/vyrn/harrowen";
const std::string kDeviceId = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

fs::path testProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(path).parent_path();
}

// True when `expected` occurs in `lines` in this order, other lines between.
bool inOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
  auto next = lines.begin();
  for (const auto& line : expected) {
    next = std::find(next, lines.end(), line);
    if (next == lines.end()) return false;
    ++next;
  }
  return true;
}

std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines,
                                           const std::vector<std::string>& prefixes) {
  std::vector<std::string> result;
  for (const auto& line : lines)
    for (const auto& prefix : prefixes)
      if (line.rfind(prefix, 0) == 0) {
        result.push_back(line);
        break;
      }
  return result;
}

// The main window as the login step leaves it: the install flow is over, so
// its first layout starts no package query. Left running, that query would
// reach whichever API server the test run has up and, on its answer, write
// the game's path while the game start reads it and download into the
// test's folder.
class GameStartWindow : public VyrnGameLauncherHarrowen {
 public:
  using VyrnGameLauncherHarrowen::VyrnGameLauncherHarrowen;
  void Notify(vyrn::toolkit::TNotifyUI& msg) override {
    if (msg.sType == L"windowinit") return;
    VyrnGameLauncherHarrowen::Notify(msg);
  }
};

class GameLink : public testing::Test {
 protected:
  static constexpr UINT kLoopDeadline = WM_APP + 0x100;  // a thread message

  void SetUp() override {
    launcherDir_ = temp_.path() / "launcher dir";
    gameDir_ = launcherDir_ / "vyrn";
    fs::create_directories(gameDir_);
    fs::copy_file(testProgramFolder() / "fake_game.exe", gameDir_ / "Game.exe");
    // Never freed, like the launcher's own: detached threads use them to the end.
    server_ = new ObrelSdk::WebSocketServer;
    window_ = new GameStartWindow(*server_, kPort);
    ASSERT_TRUE(window_->Create());
    // Created visible, as the launcher's is; hidden here as the login step
    // leaves it.
    ::ShowWindow(window_->mHwnd, SW_HIDE);
    window_->mExePath = vyrn::wideToAnsi((gameDir_ / "Game.exe").wstring());
    window_->mModuleDir = vyrn::wideToAnsi(launcherDir_.wstring());
    window_->mDeviceId = kDeviceId;
    window_->mCode = "abc";
    window_->mHnTag = "";
  }

  void TearDown() override {
    // The game outlives the launcher; wait for it before the folder goes.
    for (int waited = 0; waited < 10000 && fs::exists(gameDir_ / "Game.exe"); waited += 100) {
      std::error_code ignored;
      fs::remove(gameDir_ / "Game.exe", ignored);
      if (fs::exists(gameDir_ / "Game.exe")) ::Sleep(100);
    }
  }

  void cue(const std::vector<std::string>& steps) {
    std::string text;
    for (const auto& step : steps) text += step + "\n";
    vyrn::test::writeBytes(gameDir_ / "cue.txt", text);
  }

  // Starts the game from a "login" thread as the launcher does and runs the
  // main window's message loop. The exit code of the loop, -1 on time-out.
  int runLauncher(std::function<void()> alongside = nullptr) {
    std::atomic<bool> ended{false};
    std::thread observer([&] {
      while (!ended) {
        if (HWND found = window_->mGameHwnd.load()) foundGameWindow_ = found;
        ::Sleep(10);
      }
    });
    std::atomic<bool> loginDone{false};
    std::atomic<bool> extraDone{false};
    std::thread login([&] {
      window_->StartGame();
      loginDone = true;
    });
    std::thread extra([&, alongside = std::move(alongside)] {
      if (alongside) alongside();
      extraDone = true;
    });
    // A launcher that never ends fails the test at a deadline. Nothing
    // else of the test's wakes the loop: a run that would wait for a message
    // to notice its end must show here as one that takes too long.
    const DWORD loopThread = ::GetCurrentThreadId();
    const vyrn::platform::win32::UniqueHandle deadlineStop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::thread deadline([&] {
      // Again each second: a modal run may take one for itself.
      for (DWORD wait = 60000; ::WaitForSingleObject(deadlineStop.get(), wait) == WAIT_TIMEOUT; wait = 1000)
        ::PostThreadMessageW(loopThread, kLoopDeadline, 0, 0);
    });
    int code = -1;
    MSG message;
    for (;;) {
      const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
      if (got == 0) {
        code = static_cast<int>(message.wParam);
        break;
      }
      if (got < 0) break;
      if (message.message == kLoopDeadline && message.hwnd == nullptr) {
        ADD_FAILURE() << "the launcher was still running after 60 s";
        break;
      }
      ::DispatchMessageW(&message);
    }
    ::SetEvent(deadlineStop.get());
    deadline.join();
    // The launcher's main thread never waits for these threads; here it
    // does, and goes on taking messages meanwhile, so a hide or close they
    // send to the window cannot hold both sides. A thread that never ends
    // fails the program rather than hang it.
    const bool finished = pumpUntil([&] { return loginDone && extraDone; }, 120000);
    if (!finished) {
      ADD_FAILURE() << "the game start or the test's own client never ended";
      std::fflush(stdout);
      ::ExitProcess(1);
    }
    login.join();
    extra.join();
    ended = true;
    observer.join();
    return code;
  }

  // Takes this thread's messages until done() holds; false after timeoutMs.
  static bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    while (!done()) {
      if (::GetTickCount64() >= deadline) return false;
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      MSG message;
      while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        if (message.message != WM_QUIT) ::DispatchMessageW(&message);
    }
    return true;
  }

  std::wstring expectedCommandLine(const std::string& hnTag) const {
    return (gameDir_ / "Game.exe").wstring() + L" web_socket!=!" + vyrn::ansiToWide(kAddress) + L",code!=!abc" +
           L",device!=!" + vyrn::ansiToWide(kDeviceId) + L",hn_tag!=!" + vyrn::ansiToWide(hnTag);
  }
  std::string gameCommandLine() const { return vyrn::test::readBytes(gameDir_ / "command_line.txt"); }
  std::string gameLog() const { return vyrn::test::readBytes(gameDir_ / "game_log.txt"); }
  void* gameWindow() const {
    return reinterpret_cast<void*>(std::stoull(vyrn::test::readBytes(gameDir_ / "window.txt")));
  }

  vyrn::test::TempFolder temp_;
  fs::path launcherDir_;
  fs::path gameDir_;
  ObrelSdk::WebSocketServer* server_ = nullptr;
  VyrnGameLauncherHarrowen* window_ = nullptr;
  HWND foundGameWindow_ = nullptr;
  vyrn::test::DebugCapture capture_;
};

std::string utf8(const std::wstring& text) { return vyrn::platform::fromWide(vyrn::platform::CodePage::Utf8, text); }

TEST_F(GameLink, GameExitEndsTheLauncherOfAGameStartedWithTheAgreedCommandLine) {
  // What the unquoted command line alone would start: "...\launcher" + ".exe".
  fs::copy_file(testProgramFolder() / "fake_game.exe", temp_.path() / "launcher.exe");
  cue({"sleep 1500", R"(send {"cmd":"game_exit"})", "sleep 300", "exit"});
  ASSERT_EQ(runLauncher(), 0);
  EXPECT_FALSE(fs::exists(temp_.path() / "command_line.txt"));

  // Unquoted path with blanks first, the empty platform tag last.
  EXPECT_EQ(gameCommandLine(), utf8(expectedCommandLine("")));
  const auto wide = capture_.wideLines();
  EXPECT_NE(std::find(wide.begin(), wide.end(), expectedCommandLine("")), wide.end());
  EXPECT_NE(gameLog().find("connected\n"), std::string::npos);
  EXPECT_EQ(foundGameWindow_, gameWindow());
  EXPECT_EQ(window_->mGameHwnd.load(), nullptr);
  EXPECT_FALSE(window_->mRunning);
  const auto lines = capture_.narrowLines();
  EXPECT_TRUE(inOrder(lines, {"开启游戏~！", "startWebSocketServer~！", "NULL == mGameHwnd， FindWindowEx",
                              "OnWebSocketOpenCallback", R"(OnWebSocketMessageCallback: {"cmd":"game_exit"})",
                              "VyrnGameLauncherHarrowen OnClose!!!"}));
}

TEST_F(GameLink, CommandLineCarriesTheValuesAsTheyStand) {
  window_->mCode = "c=1&x";
  window_->mHnTag = "7";
  cue({"close", "exit"});
  ASSERT_EQ(runLauncher(), 0);
  const std::wstring expected = (gameDir_ / "Game.exe").wstring() + L" web_socket!=!" + vyrn::ansiToWide(kAddress) +
                                L",code!=!c=1&x,device!=!" + vyrn::ansiToWide(kDeviceId) + L",hn_tag!=!7";
  EXPECT_EQ(gameCommandLine(), utf8(expected));
}

TEST_F(GameLink, TheGameClosingItsConnectionEndsTheLauncher) {
  cue({"sleep 200", "close", "sleep 300", "exit"});
  ASSERT_EQ(runLauncher(), 0);
  EXPECT_TRUE(inOrder(capture_.narrowLines(),
                      {"OnWebSocketOpenCallback", "OnWebSocketCloseCallback", "VyrnGameLauncherHarrowen OnClose!!!"}));
}

// The pay windows there are (class "PayWindow"), shown or not.
std::vector<HWND> payWindows() {
  std::vector<HWND> found;
  for (HWND window = nullptr; (window = ::FindWindowExW(nullptr, window, L"PayWindow", nullptr));)
    found.push_back(window);
  return found;
}

// The pay window on the screen; null while none shows (the next one waits
// hidden, made ahead).
HWND shownPayWindow() {
  for (HWND window : payWindows())
    if (::IsWindowVisible(window)) return window;
  return nullptr;
}

// The player at the pay windows: clicks each one's close button until it
// goes. seen() runs as each one shows; the owners come back.
std::vector<HWND> closePayWindows(int count, const std::function<void()>& seen) {
  std::vector<HWND> owners;
  for (int i = 0; i < count; ++i) {
    HWND pay = nullptr;
    for (int wait = 0; wait < 400 && !(pay = shownPayWindow()); ++wait) ::Sleep(50);
    if (!pay) break;
    seen();
    owners.push_back(::GetWindow(pay, GW_OWNER));
    const LPARAM closeButton = MAKELPARAM(866, 30);
    for (int attempt = 0; attempt < 40 && ::IsWindow(pay); ++attempt) {
      ::Sleep(250);  // a click before the window has laid itself out finds no button
      ::PostMessageW(pay, WM_LBUTTONDOWN, MK_LBUTTON, closeButton);
      ::PostMessageW(pay, WM_LBUTTONUP, 0, closeButton);
    }
    for (int wait = 0; wait < 100 && ::IsWindow(pay); ++wait) ::Sleep(50);
  }
  return owners;
}

TEST_F(GameLink, PayMessagesOpenOnePayWindowAfterTheOther) {
  const std::string pay1 = R"({"cmd":"pay","param":{"qrcode":"QQ=="}})";
  const std::string pay2 = R"(/* comments are fine */ {"cmd":"pay","param":{"qrcode":"QkJCQg=="}})";
  const std::string pay3 = R"({"cmd":"pay"})";
  // The game plays on while its requests wait their turn, so each pay window has it as owner.
  cue({"sleep 1500", "send " + pay1, "send " + pay2, "send " + pay3, R"(send {"cmd":"game_exit"})", "sleep 8000",
       "exit"});
  // How many messages the launcher had taken when each pay window showed.
  std::vector<size_t> takenWhenShown;
  std::vector<HWND> owners;
  ASSERT_EQ(runLauncher([&] {
              owners = closePayWindows(3, [&] {
                takenWhenShown.push_back(linesStartingWith(capture_.narrowLines(), {"OnWebSocketMessageCallback"}).size());
              });
            }),
            0);

  EXPECT_EQ(takenWhenShown, (std::vector<size_t>{1, 2, 3}));
  EXPECT_EQ(owners, std::vector<HWND>(3, static_cast<HWND>(gameWindow())));
  const std::vector<std::string> expected{
      "OnWebSocketMessageCallback: " + pay1, "OnWebSocketMessageCallback: " + pay2,
      "OnWebSocketMessageCallback: " + pay3, R"(OnWebSocketMessageCallback: {"cmd":"game_exit"})",
      "VyrnGameLauncherHarrowen OnClose!!!",
  };
  EXPECT_EQ(linesStartingWith(capture_.narrowLines(), {"OnWebSocketMessageCallback", "VyrnGameLauncherHarrowen OnClose"}),
            expected);
}

TEST_F(GameLink, MessagesThatAreNoCommandsAreIgnored) {
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');
  cue({"send not json", "send [1,2]", R"(send {"cmd":5})", R"(send {"cmd":"pay","param":"x"})",
       R"(send {"cmd":"pay","param":{"qrcode":7}})", R"(send {"cmd":"other"})", "send " + deep,
       R"(send /* the last one counts */ {"cmd":"game_exit"})", "sleep 300", "exit"});
  ASSERT_EQ(runLauncher(), 0);
  const auto lines = capture_.narrowLines();
  EXPECT_TRUE(linesStartingWith(lines, {"PayWindow"}).empty());
  const auto ignored = linesStartingWith(lines, {"OnWebSocketMessageCallback: not an object",
                                                 "OnWebSocketMessageCallback: \"param\"",
                                                 "OnWebSocketMessageCallback: ignored"});
  EXPECT_EQ(ignored.size(), 5u);
  EXPECT_TRUE(capture_.hasLine("VyrnGameLauncherHarrowen OnClose!!!"));
}

// The pay window on the screen; null when none shows within 20 s.
HWND waitForPayWindow() {
  HWND pay = nullptr;
  for (int wait = 0; wait < 400 && !(pay = shownPayWindow()); ++wait) ::Sleep(50);
  if (pay) ::Sleep(500);  // laid out, centred and shown
  return pay;
}

// The player's click on its close button, repeated until it has gone.
void clickCloseButton(HWND pay) {
  const LPARAM closeButton = MAKELPARAM(866, 30);
  for (int attempt = 0; attempt < 40 && ::IsWindow(pay); ++attempt) {
    ::PostMessageW(pay, WM_LBUTTONDOWN, MK_LBUTTON, closeButton);
    ::PostMessageW(pay, WM_LBUTTONUP, 0, closeButton);
    ::Sleep(250);
  }
}

constexpr char kPay[] = R"({"cmd":"pay","param":{"qrcode":"QQ=="}})";
constexpr char kGameExit[] = R"({"cmd":"game_exit"})";

// The next pay window waits made ahead, hidden, on a thread that takes its
// messages (a window that never answers would hang every program that sends
// to all windows); one at a time, and none after the launcher.
TEST_F(GameLink, TheNextPayWindowWaitsHiddenOnAThreadThatAnswers) {
  cue({"sleep 1500", std::string("send ") + kPay, "shown PayWindow", "gone PayWindow", "sleep 1000",
       std::string("send ") + kGameExit, "sleep 300", "exit"});
  struct Waiting {
    size_t count = 0;
    HWND window = nullptr;
    bool visible = true;
    bool answers = false;
  };
  const auto look = [] {
    Waiting seen;
    const std::vector<HWND> windows = payWindows();
    seen.count = windows.size();
    if (windows.empty()) return seen;
    seen.window = windows.front();
    seen.visible = ::IsWindowVisible(seen.window) != FALSE;
    DWORD_PTR ignored = 0;
    seen.answers = ::SendMessageTimeoutW(seen.window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored) != 0;
    return seen;
  };
  Waiting before, after;
  ASSERT_EQ(runLauncher([&] {
              capture_.waitForLine("OnWebSocketOpenCallback", 20s);
              ::Sleep(700);  // made by then
              before = look();
              const HWND pay = waitForPayWindow();
              if (pay) clickCloseButton(pay);
              ::Sleep(700);
              after = look();
            }),
            0);
  EXPECT_EQ(before.count, 1u);
  EXPECT_FALSE(before.visible);
  EXPECT_TRUE(before.answers);
  EXPECT_EQ(after.count, 1u) << "the next one, made once the first had gone";
  EXPECT_FALSE(after.visible);
  EXPECT_TRUE(after.answers);
  EXPECT_NE(after.window, before.window);
  EXPECT_TRUE(payWindows().empty());
}

// The launcher's message box: its text, once it has shown, dismissed with
// OK as the player would. Empty when no box came within 10 s.
std::wstring readAndDismissMessageBox() {
  HWND box = nullptr;
  for (int wait = 0; wait < 200 && !(box = ::FindWindowW(L"#32770", VyrnGameLauncherHarrowen::kLauncherTitle)); ++wait)
    ::Sleep(50);
  if (!box) return {};
  wchar_t shown[1024] = {};
  ::GetDlgItemTextW(box, 0xFFFF, shown, 1024);  // the message box's text
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  return shown;
}

// Another local program on the game link's port, on a path of its own: it
// is refused at the handshake. Returns once the launcher has refused it.
void connectOnAnotherPath(const vyrn::test::DebugCapture& capture) {
  const std::string elsewhere = "ws://127.0.0.1:" + std::to_string(kPort) + "/";
  for (int attempt = 0; attempt < 200 && !capture.hasLine("WebSocketServer refused a handshake for resource: /");
       ++attempt) {
    vyrn::test::WsTestClient client;
    if (client.connect(elsewhere, 2s)) {
      ADD_FAILURE() << "a connection on another path opened";
      client.close();
      return;
    }
    ::Sleep(50);
  }
}

TEST_F(GameLink, AClientOnAnotherPathDoesNotStopTheWatchOverAGameThatNeverConnects) {
  cue({"quit"});
  ASSERT_EQ(runLauncher([&] { connectOnAnotherPath(capture_); }), 0);
  const auto lines = capture_.narrowLines();
  EXPECT_TRUE(inOrder(lines, {"WebSocketServer refused a handshake for resource: /",
                              "WatchGame: the game never connected, the launcher closes",
                              "VyrnGameLauncherHarrowen OnClose!!!"}));
  EXPECT_FALSE(capture_.hasLine("OnWebSocketOpenCallback"));
}

TEST_F(GameLink, AClientOnAnotherPathThatComesAndGoesLeavesTheGamesLinkAlone) {
  cue({"sleep 2000", std::string("send ") + kPay, "shown PayWindow", "gone PayWindow",
       std::string("send ") + kGameExit, "sleep 300", "exit"});
  bool paid = false;
  ASSERT_EQ(runLauncher([&] {
              capture_.waitForLine("OnWebSocketOpenCallback", 20s);  // while the game runs
              connectOnAnotherPath(capture_);
              const HWND pay = waitForPayWindow();
              paid = pay != nullptr;
              if (pay) clickCloseButton(pay);
            }),
            0);
  EXPECT_TRUE(paid);
  const auto lines = capture_.narrowLines();
  EXPECT_TRUE(inOrder(lines, {"OnWebSocketOpenCallback", "WebSocketServer refused a handshake for resource: /",
                              "OnWebSocketMessageCallback: " + std::string(kPay),
                              "OnWebSocketMessageCallback: " + std::string(kGameExit),
                              "VyrnGameLauncherHarrowen OnClose!!!"}));
  EXPECT_EQ(linesStartingWith(lines, {"OnWebSocketOpenCallback"}).size(), 1u);
  EXPECT_FALSE(capture_.hasLine("OnWebSocketCloseCallback"));  // the launcher ended on game_exit
}

// Another program holds the port: a game started now could never reach the
// launcher, so it is not started, and the player is told why.
TEST_F(GameLink, APortHeldByAnotherProgramIsAFailedStart) {
  ObrelSdk::WebSocketServer holder;
  ASSERT_TRUE(holder.listen(kPort, "/vyrn/harrowen"));
  cue({"exit"});
  std::wstring text;
  EXPECT_EQ(runLauncher([&] { text = readAndDismissMessageBox(); }), VyrnGameLauncherHarrowen::kExitCodeGameNotStarted);
  EXPECT_EQ(text, L"游戏无法启动：游戏通讯端口已被其他程序占用，请关闭该程序后重试。\n\n端口：" + std::to_wstring(kPort));
  EXPECT_TRUE(inOrder(capture_.narrowLines(), {"开启游戏~！", "StartGame: the game link cannot listen, the game is not started",
                                               "VyrnGameLauncherHarrowen OnClose!!!"}));
  EXPECT_FALSE(capture_.hasLine("startWebSocketServer~！"));
  EXPECT_FALSE(fs::exists(gameDir_ / "command_line.txt"));
}

// Another program with a window titled "Vyrn", open before the game starts.
class DecoyWindow {
 public:
  DecoyWindow() {
    std::wstring commandLine = L"decoy_window.exe Vyrn 60";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Found from this test's own folder: a path compiled in would differ in
    // every clone and miss the compiler cache.
    const std::wstring program = (testProgramFolder().parent_path() / L"tools" / L"decoy_window.exe").wstring();
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process_))
      return;
    for (int wait = 0; wait < 200 && !(window_ = ::FindWindowW(L"VyrnDecoyWindow", L"Vyrn")); ++wait) ::Sleep(50);
  }
  ~DecoyWindow() {
    if (!process_.hProcess) return;
    if (window_) ::PostMessageW(window_, WM_CLOSE, 0, 0);
    if (::WaitForSingleObject(process_.hProcess, 5000) != WAIT_OBJECT_0) ::TerminateProcess(process_.hProcess, 1);
    ::CloseHandle(process_.hThread);
    ::CloseHandle(process_.hProcess);
  }
  HWND window() const { return window_; }

 private:
  PROCESS_INFORMATION process_{};
  HWND window_ = nullptr;
};

TEST_F(GameLink, ThePayWindowIsOwnedByTheGamesWindowNotByAnotherProgramsWindowOfTheSameTitle) {
  DecoyWindow decoy;
  ASSERT_NE(decoy.window(), nullptr);
  cue({"sleep 1500", std::string("send ") + kPay, "shown PayWindow", "gone PayWindow", std::string("send ") + kGameExit,
       "sleep 300", "exit"});
  HWND owner = nullptr;
  bool decoyEnabled = false, gameEnabled = true, gameEnabledAfter = false;
  ASSERT_EQ(runLauncher([&] {
              const HWND pay = waitForPayWindow();
              if (!pay) return;
              owner = ::GetWindow(pay, GW_OWNER);
              decoyEnabled = ::IsWindowEnabled(decoy.window());
              gameEnabled = ::IsWindowEnabled(static_cast<HWND>(gameWindow()));
              clickCloseButton(pay);
              const HWND game = static_cast<HWND>(gameWindow());
              for (int wait = 0; wait < 40 && !::IsWindowEnabled(game); ++wait) ::Sleep(50);
              gameEnabledAfter = ::IsWindowEnabled(game);
            }),
            0);
  EXPECT_EQ(foundGameWindow_, gameWindow());
  EXPECT_EQ(owner, gameWindow());
  EXPECT_TRUE(decoyEnabled);
  EXPECT_FALSE(gameEnabled);
  EXPECT_TRUE(gameEnabledAfter);
  EXPECT_TRUE(::IsWindowEnabled(decoy.window()));
}

TEST_F(GameLink, APayBeforeTheGamesWindowIsFoundHasNoOwnerAndIsCentredOnTheWorkArea) {
  // The game's window does not bear the game's title (yet): it is never found.
  cue({"title Vyrn loading", "sleep 500", std::string("send ") + kPay, "shown PayWindow", "gone PayWindow",
       std::string("send ") + kGameExit, "sleep 300", "exit"});
  HWND owner = reinterpret_cast<HWND>(1);
  RECT pay{}, work{};
  bool gameEnabled = false;
  ASSERT_EQ(runLauncher([&] {
              const HWND window = waitForPayWindow();
              if (!window) return;
              owner = ::GetWindow(window, GW_OWNER);
              ::GetWindowRect(window, &pay);
              MONITORINFO monitor{};
              monitor.cbSize = sizeof monitor;
              ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
              work = monitor.rcWork;
              gameEnabled = ::IsWindowEnabled(static_cast<HWND>(gameWindow()));
              clickCloseButton(window);
            }),
            0);
  EXPECT_EQ(foundGameWindow_, nullptr);
  EXPECT_EQ(owner, nullptr);
  ASSERT_GT(pay.right - pay.left, 0);
  EXPECT_NEAR(pay.left - work.left, work.right - pay.right, 1);
  EXPECT_NEAR(pay.top - work.top, work.bottom - pay.bottom, 1);
  EXPECT_TRUE(gameEnabled);
}

TEST_F(GameLink, AGameThatEndsWithoutConnectingEndsTheLauncherAfterAGrace) {
  cue({"quit"});
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(runLauncher(), 0);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 5s);  // the grace for a late connection
  EXPECT_LT(took, 15s);
  const auto lines = capture_.narrowLines();
  EXPECT_TRUE(inOrder(lines, {"开启游戏~！", "WatchGame: the game's processes have ended",
                              "WatchGame: the game never connected, the launcher closes",
                              "VyrnGameLauncherHarrowen OnClose!!!"}));
  EXPECT_FALSE(capture_.hasLine("OnWebSocketOpenCallback"));
  EXPECT_EQ(gameLog(), "quit\n");
}

// A game that hands over to its real client in a child and ends: the
// child's window is the game's, and the launcher waits for the child, which
// connects only after the grace would have run out.
TEST_F(GameLink, AGameThatHandsOverToAChildIsWatchedThroughTheChild) {
  cue({"handover child_cue.txt"});
  vyrn::test::writeBytes(gameDir_ / "child_cue.txt",
                         "wait 7000\nsleep 500\nsend " + std::string(kGameExit) + "\nsleep 300\nexit\n");
  ASSERT_EQ(runLauncher(), 0);
  EXPECT_EQ(gameLog().rfind("handed over\nconnected\nsent " + std::string(kGameExit) + "\n", 0), 0u) << gameLog();
  EXPECT_EQ(foundGameWindow_, gameWindow());  // the child's
  const auto lines = capture_.narrowLines();
  EXPECT_TRUE(inOrder(lines, {"OnWebSocketOpenCallback", "OnWebSocketMessageCallback: " + std::string(kGameExit),
                              "VyrnGameLauncherHarrowen OnClose!!!"}));
  EXPECT_FALSE(capture_.hasLine("WatchGame: the game never connected, the launcher closes"));
}

// The system's reason for each, as the system words it, with the game's
// path where the reason names the file: no insert reaches the player.
TEST_F(GameLink, AGameThatCannotStartIsReportedToThePlayerAndEndsTheLauncherWithAnError) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& game)> prepare;
    DWORD error;
  };
  const Case cases[] = {
      {"Game.exe missing", [](const fs::path& game) { fs::remove(game); }, ERROR_FILE_NOT_FOUND},
      {"Game.exe not a program", [](const fs::path& game) {
         fs::remove(game);
         vyrn::test::writeBytes(game, "this is no program\r\n");
       }, ERROR_BAD_EXE_FORMAT},
  };
  const std::wstring lead = L"游戏无法启动，请确认游戏文件完整且未被安全软件拦截。\n\n原因：";
  const std::wstring gamePath = (gameDir_ / "Game.exe").wstring();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare(gameDir_ / "Game.exe");
    capture_.clear();
    server_ = new ObrelSdk::WebSocketServer;  // one per start, as one per launcher
    window_ = new GameStartWindow(*server_, kPort);
    ASSERT_TRUE(window_->Create());
    ::ShowWindow(window_->mHwnd, SW_HIDE);
    window_->mExePath = vyrn::wideToAnsi(gamePath);
    window_->mModuleDir = vyrn::wideToAnsi(launcherDir_.wstring());
    std::wstring text;
    EXPECT_EQ(runLauncher([&] { text = readAndDismissMessageBox(); }), VyrnGameLauncherHarrowen::kExitCodeGameNotStarted);
    ASSERT_EQ(text.substr(0, lead.size()), lead);
    wchar_t reason[512] = {};
    ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, c.error, 0, reason, 512,
                     nullptr);
    std::wstring expected = reason;
    const size_t insert = expected.find(L"%1");
    if (insert != std::wstring::npos) expected.replace(insert, 2, gamePath);
    while (!expected.empty() && (expected.back() == L'\n' || expected.back() == L'\r' || expected.back() == L' '))
      expected.pop_back();
    EXPECT_EQ(text.substr(lead.size()), expected);
    EXPECT_EQ(text.find(L'%'), std::wstring::npos);
    EXPECT_TRUE(inOrder(capture_.narrowLines(), {"开启游戏~！", "startWebSocketServer~！"}));
    EXPECT_TRUE(capture_.hasLine("VyrnGameLauncherHarrowen OnClose!!!"));
    EXPECT_FALSE(capture_.hasLine("NULL == mGameHwnd， FindWindowEx"));
  }
}

}  // namespace

namespace {

// The game's process, from its window.
DWORD processOf(HWND window) {
  DWORD id = 0;
  ::GetWindowThreadProcessId(window, &id);
  return id;
}

// Sends the keys as the player types them: each down in order, then each up.
void pressKeys(std::initializer_list<WORD> keys) {
  std::vector<INPUT> inputs;
  for (WORD key : keys) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    inputs.push_back(input);
  }
  for (auto key = std::rbegin(keys); key != std::rend(keys); ++key) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = *key;
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(input);
  }
  ::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

bool waitFor(const std::function<bool()>& done, int ms) {
  for (int waited = 0; waited < ms; waited += 20) {
    if (done()) return true;
    ::Sleep(20);
  }
  return done();
}

}  // namespace

// Killed (a crash, the task manager) while its pay window is up: the window
// goes with it, and the close of its connection, waiting behind the window,
// ends the launcher.
TEST_F(GameLink, AGameKilledUnderItsPayWindowTakesThePayWindowAndTheLauncherWithIt) {
  cue({"sleep 1500", std::string("send ") + kPay, "sleep 60000", "exit"});
  bool killed = false;
  std::chrono::steady_clock::time_point killedAt;
  double payGoneAfter = -1;
  const int code = runLauncher([&] {
    const HWND pay = waitForPayWindow();
    if (!pay) return;
    const vyrn::platform::win32::UniqueHandle game(
        ::OpenProcess(PROCESS_TERMINATE, FALSE, processOf(static_cast<HWND>(gameWindow()))));
    killed = game && ::TerminateProcess(game.get(), 9);
    killedAt = std::chrono::steady_clock::now();
    if (waitFor([&] { return !::IsWindow(pay); }, 10000))
      payGoneAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - killedAt).count();
    else
      clickCloseButton(pay);  // the test fails, but ends
  });
  const double launcherEndedAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - killedAt).count();
  ASSERT_TRUE(killed);
  EXPECT_EQ(code, 0);
  EXPECT_GE(payGoneAfter, 0) << "the pay window stays over nothing";
  EXPECT_LT(payGoneAfter, 2.5);
  EXPECT_LT(launcherEndedAfter, 5.0);
  EXPECT_TRUE(inOrder(capture_.narrowLines(), {"PayWindow: the game has gone, the window closes",
                                               "OnWebSocketCloseCallback", "VyrnGameLauncherHarrowen OnClose!!!"}));
  EXPECT_TRUE(payWindows().empty());
}

// However the player (or another program) closes the pay window, the game's
// window takes input again and is the active window, as under a dialog.
TEST_F(GameLink, EveryWayOfClosingThePayWindowGivesTheGameBack) {
  struct Closer {
    const char* name;
    std::function<void(HWND pay)> close;
  };
  const std::vector<Closer> closers{
      {"close button", [](HWND pay) { clickCloseButton(pay); }},
      {"Escape", [](HWND) { pressKeys({VK_ESCAPE}); }},
      {"Alt+F4", [](HWND) { pressKeys({VK_MENU, VK_F4}); }},
      {"WM_CLOSE sent from outside", [](HWND pay) { ::SendMessageW(pay, WM_CLOSE, 0, 0); }},
  };
  std::vector<std::string> steps{"sleep 1500"};
  for (size_t i = 0; i < closers.size(); ++i)
    for (const char* step : {"send ", "shown PayWindow", "gone PayWindow", "sleep 500"})
      steps.push_back(step == std::string("send ") ? step + std::string(kPay) : step);
  steps.insert(steps.end(), {std::string("send ") + kGameExit, "sleep 300", "exit"});
  cue(steps);
  struct Seen {
    bool payWasActive = false;
    bool gone = false;
    HWND foreground = nullptr;
    bool gameEnabled = false;
  };
  std::vector<Seen> seen;
  ASSERT_EQ(runLauncher([&] {
              for (const Closer& closer : closers) {
                const HWND pay = waitForPayWindow();
                if (!pay) return;
                const HWND game = static_cast<HWND>(gameWindow());
                Seen one;
                one.payWasActive = waitFor([&] { return ::GetForegroundWindow() == pay; }, 2000);
                closer.close(pay);
                one.gone = waitFor([&] { return !::IsWindow(pay); }, 5000);
                waitFor([&] { return ::GetForegroundWindow() == game; }, 1000);
                one.foreground = ::GetForegroundWindow();
                one.gameEnabled = ::IsWindowEnabled(game) != FALSE;
                seen.push_back(one);
              }
            }),
            0);
  ASSERT_EQ(seen.size(), closers.size());
  for (size_t i = 0; i < closers.size(); ++i) {
    SCOPED_TRACE(closers[i].name);
    EXPECT_TRUE(seen[i].payWasActive);
    EXPECT_TRUE(seen[i].gone);
    EXPECT_EQ(seen[i].foreground, static_cast<HWND>(gameWindow()));
    EXPECT_TRUE(seen[i].gameEnabled);
  }
}

// A topmost game keeps the pay window, made ahead before the payment, above it.
TEST_F(GameLink, APayWindowStaysAboveATopmostGame) {
  cue({"topmost", "sleep 1500", std::string("send ") + kPay, "shown PayWindow", "gone PayWindow",
       std::string("send ") + kGameExit, "sleep 300", "exit"});
  bool topmost = false, above = false;
  HWND owner = nullptr;
  ASSERT_EQ(runLauncher([&] {
              const HWND pay = waitForPayWindow();
              if (!pay) return;
              const HWND game = static_cast<HWND>(gameWindow());
              owner = ::GetWindow(pay, GW_OWNER);
              topmost = (::GetWindowLongPtrW(pay, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
              // From the top of the z-order down: the pay window comes first.
              for (HWND walk = ::GetTopWindow(nullptr); walk && walk != game; walk = ::GetWindow(walk, GW_HWNDNEXT))
                if (walk == pay) above = true;
              clickCloseButton(pay);
            }),
            0);
  EXPECT_EQ(owner, static_cast<HWND>(gameWindow()));
  EXPECT_TRUE(topmost);
  EXPECT_TRUE(above) << "the topmost game covers its pay window";
}

// The window found first (a splash) makes way for the game's own: a payment
// after that is owned by the game's new window, modal over it.
TEST_F(GameLink, APayAfterTheGamesWindowWasReplacedIsOwnedByTheNewWindow) {
  cue({"sleep 1500", "respawn", "sleep 300", std::string("send ") + kPay, "shown PayWindow", "gone PayWindow",
       std::string("send ") + kGameExit, "sleep 300", "exit"});
  HWND owner = nullptr;
  bool gameDisabled = false;
  ASSERT_EQ(runLauncher([&] {
              const HWND pay = waitForPayWindow();
              if (!pay) return;
              owner = ::GetWindow(pay, GW_OWNER);
              gameDisabled = !::IsWindowEnabled(static_cast<HWND>(gameWindow()));
              clickCloseButton(pay);
            }),
            0);
  EXPECT_EQ(owner, static_cast<HWND>(gameWindow()));
  EXPECT_TRUE(gameDisabled);
  EXPECT_TRUE(capture_.hasLine("the game's window has gone, FindWindowEx again"));
}

// The game's window as window.txt names it now; null while it is being
// written.
HWND gameWindowNow(const fs::path& gameDir) {
  const std::string text = vyrn::test::readBytes(gameDir / "window.txt");
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return nullptr;
  return reinterpret_cast<HWND>(std::stoull(text));
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Another program (an overlay, an accessibility tool, here the game) closes
// the pay window with a sent WM_CLOSE, which the run's wait for a message
// handles without returning: the run ends all the same, at once, and the
// game's next message ends the launcher.
TEST_F(GameLink, APayWindowClosedByAnotherProgramEndsItsRunAtOnce) {
  cue({"sleep 1500", std::string("send ") + kPay, "shown PayWindow", "sleep 500", "closewindow PayWindow",
       std::string("send ") + kGameExit, "sleep 300", "exit"});
  double nextMessageAfter = -1;
  ASSERT_EQ(runLauncher([&] {
              const HWND pay = waitForPayWindow();
              if (!pay || !waitFor([&] { return !::IsWindow(pay); }, 20000)) return;
              const auto gone = std::chrono::steady_clock::now();
              if (capture_.waitForLine("OnWebSocketMessageCallback: " + std::string(kGameExit), 90s))
                nextMessageAfter = secondsSince(gone);
            }),
            0);
  EXPECT_NE(gameLog().find("sent WM_CLOSE to PayWindow\n"), std::string::npos) << gameLog();
  EXPECT_GE(nextMessageAfter, 0) << "game_exit was never taken";
  EXPECT_LT(nextMessageAfter, 1.0) << "the modal run waited for a message after its window had gone";
  EXPECT_TRUE(capture_.hasLine("VyrnGameLauncherHarrowen OnClose!!!"));
}

// The game replaces its window under a pay window (a mode switch, a
// fullscreen toggle): the payment goes on over the new window, modal.
// Without a game window coming back, the pay window goes after a grace.
class GameWindowReplaced : public GameLink {
 protected:
  // A pay window up, then the game's `respawn` step; the player closes it
  // unless it goes by itself.
  void replaceUnderPayWindow(const std::string& respawn, bool playerCloses) {
    cue({"sleep 1500", std::string("send ") + kPay, "shown PayWindow", "sleep 500", respawn, "gone PayWindow",
         "enabled", std::string("send ") + kGameExit, "sleep 300", "exit"});
    ASSERT_EQ(runLauncher([&] {
                const HWND pay = waitForPayWindow();
                if (!pay) return;
                const HWND first = gameWindowNow(gameDir_);
                if (!waitFor([&] { return (second_ = gameWindowNow(gameDir_)) && second_ != first; }, 10000)) return;
                const auto replaced = std::chrono::steady_clock::now();
                ::Sleep(2000);  // past the pay window's look at its owner, within its grace
                shownAfterReplacement_ = ::IsWindow(pay) && ::IsWindowVisible(pay);
                owner_ = ::GetWindow(pay, GW_OWNER);
                secondDisabled_ = !::IsWindowEnabled(second_);
                if (playerCloses) clickCloseButton(pay);
                if (waitFor([&] { return !::IsWindow(pay); }, 20000)) goneAfter_ = secondsSince(replaced);
              }),
              0);
    ASSERT_NE(second_, nullptr);
    EXPECT_TRUE(shownAfterReplacement_);
    if (!shownAfterReplacement_)
      for (const auto& line : capture_.narrowLines()) std::printf("debug: %s\n", line.c_str());
    // Seen by the game as the pay window has gone.
    EXPECT_NE(gameLog().find("gone PayWindow\nwindow enabled: yes\n"), std::string::npos) << gameLog();
    EXPECT_TRUE(capture_.hasLine("VyrnGameLauncherHarrowen OnClose!!!"));
  }

  HWND second_ = nullptr, owner_ = nullptr;
  bool shownAfterReplacement_ = false, secondDisabled_ = false;
  double goneAfter_ = -1;
};

TEST_F(GameWindowReplaced, ThePayWindowStaysOwnedByTheGamesNewWindow) {
  replaceUnderPayWindow("respawn", true);
  EXPECT_EQ(owner_, second_);
  EXPECT_TRUE(secondDisabled_);
}

TEST_F(GameWindowReplaced, WithoutAGameWindowComingBackThePayWindowGoesAfterAGrace) {
  replaceUnderPayWindow("respawn Vyrn loading", false);
  EXPECT_EQ(owner_, nullptr);
  EXPECT_FALSE(secondDisabled_);
  EXPECT_GT(goneAfter_, 4.0);
  EXPECT_LT(goneAfter_, 15.0);
  EXPECT_TRUE(capture_.hasLine("PayWindow: no game window came back, the window closes"));
}

// A payment while the game has no window titled "Vyrn" (its window went and
// the next bears another title) opens unowned; once the window is back, the
// next payment is owned by it and modal over it.
TEST_F(GameLink, APayAfterTheGamesWindowCameBackIsOwnedByIt) {
  cue({"sleep 1500", "respawn Vyrn loading", "sleep 300", std::string("send ") + kPay, "shown PayWindow",
       "gone PayWindow", "retitle Vyrn", "sleep 300", std::string("send ") + kPay, "shown PayWindow", "gone PayWindow",
       std::string("send ") + kGameExit, "sleep 300", "exit"});
  std::vector<bool> gameEnabled;
  std::vector<HWND> owners;
  ASSERT_EQ(runLauncher([&] {
              owners = closePayWindows(2, [&] {
                ::Sleep(300);  // owned and modal by then
                gameEnabled.push_back(::IsWindowEnabled(gameWindowNow(gameDir_)) != FALSE);
              });
            }),
            0);
  EXPECT_EQ(owners, (std::vector<HWND>{nullptr, gameWindowNow(gameDir_)}));
  EXPECT_EQ(gameEnabled, (std::vector<bool>{true, false}));
}

// A game that stops taking messages while its pay window is up: the
// player's close still closes the pay window, and the game's next message
// is taken, long before the game answers again.
TEST_F(GameLink, AHungGameHoldsNeitherThePayWindowNorTheLink) {
  cue({"sleep 1500", std::string("send ") + kPay, "shown PayWindow", "sleep 500", "hang 8000", "gone PayWindow",
       std::string("send ") + kGameExit, "sleep 300", "exit"});
  double closedAfter = -1, linkAfter = -1;
  bool launcherAnswered = false;
  ASSERT_EQ(runLauncher([&] {
              const HWND pay = waitForPayWindow();
              if (!pay || !waitFor([&] { return gameLog().find("hanging\n") != std::string::npos; }, 10000)) return;
              ::Sleep(200);
              const auto clicked = std::chrono::steady_clock::now();
              clickCloseButton(pay);
              if (!::IsWindow(pay)) closedAfter = secondsSince(clicked);
              DWORD_PTR ignored = 0;
              launcherAnswered = ::SendMessageTimeoutW(window_->mHwnd, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &ignored) != 0;
              if (capture_.waitForLine("OnWebSocketMessageCallback: " + std::string(kGameExit), 20s))
                linkAfter = secondsSince(clicked);
            }),
            0);
  EXPECT_GE(closedAfter, 0);
  EXPECT_LT(closedAfter, 2.0) << "the close waited for the hung game";
  EXPECT_TRUE(launcherAnswered);
  EXPECT_GE(linkAfter, 0);
  EXPECT_LT(linkAfter, 5.0) << "the link waited for the hung game";
}

// With two monitors side by side (two_monitor_test.sh runs these in such a
// session; with one they are skipped), a game on the second: the pay window,
// made ahead on the first, is placed by the game's monitor. When
// VYRN_TEST_SHOT_DIR is set, the pay window waits (file "shown" there) until
// the screen has been taken (file "taken").
class GameOnSecondMonitor : public GameLink {
 protected:
  void SetUp() override {
    if (::GetSystemMetrics(SM_CMONITORS) < 2) GTEST_SKIP() << "needs two monitors (two_monitor_test.sh)";
    GameLink::SetUp();
  }

  // The game's window moved to "LEFT TOP WIDTH HEIGHT", then a payment.
  void payOver(const std::string& place, bool screenshot) {
    cue({"move " + place, "sleep 1500", std::string("send ") + kPay, "shown PayWindow", "gone PayWindow",
         std::string("send ") + kGameExit, "sleep 300", "exit"});
    ASSERT_EQ(runLauncher([&] {
                const HWND window = waitForPayWindow();
                if (!window) return;
                const HWND game = static_cast<HWND>(gameWindow());
                owner_ = ::GetWindow(window, GW_OWNER);
                ::GetWindowRect(window, &pay_);
                ::GetWindowRect(game, &game_);
                MONITORINFO monitor{};
                monitor.cbSize = sizeof monitor;
                ::GetMonitorInfoW(::MonitorFromWindow(game, MONITOR_DEFAULTTONEAREST), &monitor);
                work_ = monitor.rcWork;
                wchar_t shots[MAX_PATH] = {};
                if (screenshot && ::GetEnvironmentVariableW(L"VYRN_TEST_SHOT_DIR", shots, MAX_PATH) > 0) {
                  vyrn::test::writeBytes(fs::path(shots) / "shown", "");
                  for (int wait = 0; wait < 300 && !fs::exists(fs::path(shots) / "taken"); ++wait) ::Sleep(50);
                }
                clickCloseButton(window);
              }),
              0);
    ASSERT_EQ(owner_, static_cast<HWND>(gameWindow()));
    EXPECT_GE(work_.left, 1280) << "the game is not on the second monitor";
    EXPECT_GE(pay_.left, work_.left);
    EXPECT_GE(pay_.top, work_.top);
    EXPECT_LE(pay_.right, work_.right);
    EXPECT_LE(pay_.bottom, work_.bottom);
  }

  HWND owner_ = nullptr;
  RECT pay_{}, game_{}, work_{};
};

TEST_F(GameOnSecondMonitor, ThePayWindowIsCentredOverTheGame) {
  payOver("1400 40 1040 720", true);
  EXPECT_NEAR(pay_.left - game_.left, game_.right - pay_.right, 1);
  EXPECT_NEAR(pay_.top - game_.top, game_.bottom - pay_.bottom, 1);
}

// Mostly on the second monitor, partly on the first: centred, the pay window
// would cross onto the first; it is pushed into the game's monitor instead.
TEST_F(GameOnSecondMonitor, AGameStraddlingBothMonitorsKeepsThePayWindowInsideItsOwn) {
  payOver("1100 200 700 500", false);
  EXPECT_EQ(pay_.left, work_.left);
}
