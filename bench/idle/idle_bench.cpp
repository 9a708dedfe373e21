// The launcher's life beside a running game, seen from the game's side.
//   Game.exe web_socket!=!ws://...,...   (started by the launcher) the game: its window titled "Vyrn" and
//                                        the game link; idles until pay.go appears next to it, then times
//                                        pay windows against the bare program's windows, alternately
//   idle_bench bare PNG                  the reference: an idle Win32 program that, on a posted message,
//                                        shows one layered window painted from PNG through WIC
// The game writes next to itself: bench_log.txt (its steps) and pay_latency.txt ("launcher MS" and
// "bare MS" per round). pay.go holds the number of rounds and pay.txt the "pay" message to send;
// exit.go lets the game report its exit.

#include <windows.h>
#include <mmsystem.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_clock.h"
#include "game_link/game_command_line.h"
#include "support/ws_test_client.h"
#include "toolkit/disk_file.h"
#include "toolkit/gdi_objects.h"
#include "toolkit/image_loader.h"

namespace {

using namespace vyrn::toolkit;
using vyrn::bench::nowMs;
using vyrn::test::webSocketAddress;

constexpr wchar_t kBareControlClass[] = L"VyrnIdleBareControl";
constexpr wchar_t kBareShownClass[] = L"VyrnIdleBareShown";
constexpr UINT kBareShow = WM_APP + 1;
constexpr int kTimeLimitMs = 30000;

std::wstring gFolder;

std::filesystem::path besideSelf(const wchar_t* name) { return std::filesystem::path(gFolder + name); }

void logStep(const std::string& line) {
  std::ofstream(besideSelf(L"bench_log.txt"), std::ios::binary | std::ios::app) << line << "\n";
}

std::string readText(const wchar_t* name) {
  std::ifstream in(besideSelf(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The screen as it is now, to tell when a window's pixels have reached it.
class ScreenSnapshot {
 public:
  ScreenSnapshot() : screen_(::GetDC(nullptr)) {
    copy_.resize(::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN));
  }
  ~ScreenSnapshot() { ::ReleaseDC(nullptr, screen_); }
  ScreenSnapshot(const ScreenSnapshot&) = delete;
  ScreenSnapshot& operator=(const ScreenSnapshot&) = delete;

  void take() { ::BitBlt(copy_.dc(), 0, 0, copy_.width(), copy_.height(), screen_, 0, 0, SRCCOPY); }

  // True when one of a 5 x 5 grid of points inside the rectangle shows on the
  // screen another colour than when taken.
  bool changedWithin(const RECT& rect) const {
    for (int i = 1; i <= 5; ++i) {
      for (int j = 1; j <= 5; ++j) {
        const int x = rect.left + (rect.right - rect.left) * i / 6;
        const int y = rect.top + (rect.bottom - rect.top) * j / 6;
        if (x < 0 || y < 0 || x >= copy_.width() || y >= copy_.height()) continue;
        const COLORREF now = ::GetPixel(screen_, x, y);
        const std::uint32_t then = copy_.pixels()[y * copy_.width() + x];  // 0x00RRGGBB
        if (now != CLR_INVALID && now != RGB((then >> 16) & 0xFF, (then >> 8) & 0xFF, then & 0xFF)) return true;
      }
    }
    return false;
  }

 private:
  HDC screen_;  // the screen's common DC, released, not deleted
  DibSurface copy_;
};

HWND visibleWindow(const wchar_t* className) {
  const HWND window = ::FindWindowW(className, nullptr);
  return window && ::IsWindowVisible(window) ? window : nullptr;
}

// Milliseconds from `trigger` until a window of the class shows its pixels; -1 after the time limit.
template <typename Trigger>
double timeToShown(ScreenSnapshot& snapshot, const wchar_t* className, Trigger trigger) {
  snapshot.take();
  const double start = nowMs();
  trigger();
  while (nowMs() - start < kTimeLimitMs) {
    RECT rect{};
    const HWND window = visibleWindow(className);
    if (window && ::GetWindowRect(window, &rect) && snapshot.changedWithin(rect)) return nowMs() - start;
    ::Sleep(1);
  }
  return -1;
}

bool waitUntil(const std::function<bool()>& done) {
  for (int waited = 0; waited < kTimeLimitMs; waited += 10) {
    if (done()) return true;
    ::Sleep(10);
  }
  return false;
}

void playGame(const std::string& address, HWND gameWindow) {
  vyrn::test::WsTestClient client;
  const bool connected = client.connectPatiently(address);
  logStep(connected ? "connected" : "not connected");
  if (!connected) return;

  // The game plays; the launcher has nothing to do until pay.go appears.
  while (!std::filesystem::exists(besideSelf(L"pay.go"))) ::Sleep(200);
  const int rounds = std::max(1, std::atoi(readText(L"pay.go").c_str()));
  const std::string pay = readText(L"pay.txt");

  ::timeBeginPeriod(1);
  ScreenSnapshot snapshot;
  std::ofstream latency(besideSelf(L"pay_latency.txt"), std::ios::binary | std::ios::trunc);
  for (int round = 0; round < rounds; ++round) {
    const double ours = timeToShown(snapshot, L"PayWindow", [&] { client.sendText(pay); });
    const HWND payWindow = visibleWindow(L"PayWindow");
    // The close button, pressed where the layout has it.
    const LPARAM closeButton = MAKELPARAM(866, 30);
    ::PostMessageW(payWindow, WM_LBUTTONDOWN, MK_LBUTTON, closeButton);
    ::PostMessageW(payWindow, WM_LBUTTONUP, 0, closeButton);
    const bool closed = waitUntil([&] { return !visibleWindow(L"PayWindow") && ::IsWindowEnabled(gameWindow); });
    ::Sleep(300);

    const HWND bareControl = ::FindWindowW(kBareControlClass, nullptr);
    const double bare = timeToShown(snapshot, kBareShownClass, [&] { ::PostMessageW(bareControl, kBareShow, 0, 0); });
    ::PostMessageW(visibleWindow(kBareShownClass), WM_CLOSE, 0, 0);
    waitUntil([] { return !visibleWindow(kBareShownClass); });
    ::Sleep(300);

    latency << "launcher " << ours << "\nbare " << bare << "\n" << std::flush;
    if (ours < 0 || !closed) {
      logStep(ours < 0 ? "no pay window" : "the pay window did not close");
      break;
    }
  }
  ::timeEndPeriod(1);
  latency.close();
  logStep("pay rounds done");
  // The launcher's memory after the pay windows is read before it ends.
  while (!std::filesystem::exists(besideSelf(L"exit.go"))) ::Sleep(200);
  client.sendText(R"({"cmd":"game_exit"})");
  ::Sleep(500);
}

LRESULT CALLBACK gameWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

int runMessageLoop() {
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 0;
}

int game(const std::wstring& commandLine) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = gameWindowProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"VyrnIdleGame";
  ::RegisterClassW(&windowClass);
  const HWND window = ::CreateWindowExW(0, L"VyrnIdleGame", L"Vyrn", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 200,
                                        nullptr, nullptr, windowClass.hInstance, nullptr);
  std::thread player([&] {
    playGame(webSocketAddress(commandLine), window);
    ::PostMessageW(window, WM_CLOSE, 0, 0);
  });
  runMessageLoop();
  player.join();
  return 0;
}

// The reference: what any program pays to put a layered window of the pay
// window's size on the screen from a PNG, once asked by a posted message.
std::unique_ptr<DibSurface> gBareImage;

LRESULT CALLBACK bareShownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    ::DestroyWindow(hwnd);
    return 0;
  }
  return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

LRESULT CALLBACK bareControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kBareShow) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  const int width = gBareImage->width(), height = gBareImage->height();
  const int x = (::GetSystemMetrics(SM_CXSCREEN) - width) / 2, y = (::GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  const HWND shown = ::CreateWindowExW(WS_EX_LAYERED, kBareShownClass, L"bare", WS_POPUP, x, y, width, height, nullptr,
                                       nullptr, ::GetModuleHandleW(nullptr), nullptr);
  ::ShowWindow(shown, SW_SHOW);
  updateLayeredWindow(shown, *gBareImage, RECT{0, 0, width, height}, 255);
  return 0;
}

int bare(const wchar_t* png) {
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  auto bytes = readDiskFile(png);
  auto image = bytes ? decodeImage(bytes->data(), bytes->size()) : std::nullopt;
  if (!image) return 1;
  gBareImage = std::make_unique<DibSurface>();
  gBareImage->resize(image->width, image->height);
  std::copy(image->pixels.begin(), image->pixels.end(), gBareImage->pixels());

  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSW shownClass{};
  shownClass.lpfnWndProc = bareShownProc;
  shownClass.hInstance = instance;
  shownClass.lpszClassName = kBareShownClass;
  ::RegisterClassW(&shownClass);
  WNDCLASSW controlClass{};
  controlClass.lpfnWndProc = bareControlProc;
  controlClass.hInstance = instance;
  controlClass.lpszClassName = kBareControlClass;
  ::RegisterClassW(&controlClass);
  if (!::CreateWindowExW(0, kBareControlClass, L"bare", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr))
    return 1;
  return runMessageLoop();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  gFolder = path;
  gFolder.resize(gFolder.rfind(L'\\') + 1);

  const std::wstring commandLine = ::GetCommandLineW();
  if (commandLine.find(L"web_socket!=!") != std::wstring::npos) return game(commandLine);
  int argc = 0;
  std::unique_ptr<wchar_t*, decltype(&::LocalFree)> argv(::CommandLineToArgvW(commandLine.c_str(), &argc),
                                                         reinterpret_cast<decltype(&::LocalFree)>(&::LocalFree));
  if (argv && argc == 3 && std::wstring(argv.get()[1]) == L"bare") return bare(argv.get()[2]);
  return 2;
}
