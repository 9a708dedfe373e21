// The game phase of the launcher against the game stand-in (fake_game.exe as
// Game.exe): pay messages whose images are crafted to hurt the decoder. Each
// opens a pay window that renders (its QR label shows the image, or a text
// saying it cannot be shown),
// over the game's window, which takes input again afterwards; the launcher's
// memory shows no spike; "game_exit" still ends it with exit code 0.

#include <gtest/gtest.h>

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/main_window.h"
#include "browser/launcher_harness.h"
#include "browser/png_writer.h"
#include "browser/screen_capture.h"
#include "device/text_encoding.h"
#include "support/file_util.h"
#include "support/temp_folder.h"
#include "toolkit/image_loader.h"

namespace {

namespace fs = std::filesystem;
using vyrn::test::kQrSide;

constexpr uint16_t kPort = VYRN_PAY_IMAGE_TEST_PORT;
// The label "qrcode" of pay.xml and the pay window's close button.
constexpr int kLabelLeft = 561;
constexpr int kLabelTop = 236;
constexpr LPARAM kCloseButton = MAKELPARAM(866, 30);
// Far below a frame of the sizes the crafted images declare (gigabytes),
// well above what a pay window costs (its skin and surface: a few MiB).
constexpr double kSpikeLimitMib = 48;

fs::path testProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(path).parent_path();
}

double mib(SIZE_T bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// The launcher's (this process's) working set while it runs, sampled every
// 2 ms so a short-lived frame shows even once it is freed. (Under Wine it is
// the Linux process's resident set; the peak that Windows keeps is the
// program's whole life's, reported at the end.)
class MemorySampler {
 public:
  MemorySampler()
      : baseline_(workingSet()), thread_([this] {
          while (!stop_) {
            peak_ = std::max<SIZE_T>(peak_, workingSet());
            ::Sleep(2);
          }
        }) {}
  ~MemorySampler() { stop(); }
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  double riseMib() const { return mib(peak_ - std::min<SIZE_T>(peak_, baseline_)); }
  std::string report() const {
    PROCESS_MEMORY_COUNTERS figures{};
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &figures, sizeof figures);
    char text[200];
    std::snprintf(text, sizeof text,
                  "working set %.1f MiB before, sampled peak %.1f MiB (rise %.1f MiB); program's peak %.1f MiB",
                  mib(baseline_), mib(peak_), riseMib(), mib(figures.PeakWorkingSetSize));
    return text;
  }

 private:
  static SIZE_T workingSet() {
    PROCESS_MEMORY_COUNTERS figures{};
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &figures, sizeof figures);
    return figures.WorkingSetSize;
  }

  const SIZE_T baseline_;
  std::atomic<SIZE_T> peak_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// What the player saw of one pay window.
struct PaySeen {
  HWND owner = nullptr;
  bool gameDisabled = false;
  bool gameEnabledAfter = false;
  double workingSetAfterMib = 0;  // once it has gone
  DWORD gdiObjectsAfter = 0;       // GDI and USER objects of the launcher, once it has gone
  DWORD userObjectsAfter = 0;
  vyrn::test::ScreenShot shot;  // the whole window, kept for the first and the last only
  std::vector<std::uint32_t> label;  // the QR label's pixels, row by row
};

// One payload the game sends, and whether its QR shows.
struct Payload {
  const char* name;
  std::string image;
  bool shows;
};

class PayImages : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The pay window's background where the QR label lies, for labels that stay empty.
    const std::string bytes = vyrn::test::readBytes(VYRN_TEST_PAY_BACKGROUND);
    background_ = vyrn::toolkit::decodeImage(bytes.data(), bytes.size());
  }

  void SetUp() override {
    ASSERT_TRUE(background_) << "the skin's pay_bg.png cannot be read";
    launcherDir_ = temp_.path() / "launcher dir";
    gameDir_ = launcherDir_ / "vyrn";
    fs::create_directories(gameDir_);
    fs::copy_file(VYRN_FAKE_GAME, gameDir_ / "Game.exe");
    server_ = new ObrelSdk::WebSocketServer;  // never freed: detached threads use them to the end
    window_ = new vyrn::test::LoginStepWindow(*server_, kPort);
    ASSERT_TRUE(window_->Create());
    ::ShowWindow(window_->mHwnd, SW_HIDE);
    window_->mExePath = vyrn::wideToAnsi((gameDir_ / "Game.exe").wstring());
    window_->mModuleDir = vyrn::wideToAnsi(launcherDir_.wstring());
    window_->mDeviceId = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";
    window_->mCode = "abc";
  }

  void TearDown() override { vyrn::test::endGame(gameDir_); }

  // The game asks for each payment in turn, then reports its exit.
  void cuePayments(const std::vector<Payload>& payloads) {
    std::string cue = "sleep 1500\n";  // the launcher finds the game's window first
    for (const Payload& payload : payloads)
      cue += R"(send {"cmd":"pay","param":{"qrcode":")" + vyrn::test::encodeBase64(payload.image) + "\"}}\n";
    // It plays on after its exit message, which waits behind the payments;
    // the test ends it once the launcher has gone.
    cue += "send {\"cmd\":\"game_exit\"}\nsleep 120000\nexit\n";
    vyrn::test::writeBytes(gameDir_ / "cue.txt", cue);
  }

  // Runs the launcher's game phase while the player looks at `count` pay
  // windows and closes each one. The main loop's exit code, -1 on time-out.
  int runLauncher(int count) {
    std::atomic<bool> playerDone{false};
    std::thread player([&] {
      for (int i = 0; i < count; ++i) {
        std::optional<PaySeen> seen = lookAndClose(i == 0 || i + 1 == count);
        if (!seen) break;
        seen_.push_back(std::move(*seen));
      }
      playerDone = true;
    });
    std::thread login([&] { window_->StartGame(); });
    const int code = vyrn::test::runMainLoop(90000);
    login.join();
    player.join();
    return code;
  }

  // The player at one pay window (found by its title): looks once it has
  // painted, then clicks its close button until it has gone.
  std::optional<PaySeen> lookAndClose(bool keepShot) {
    HWND pay = nullptr;
    for (int wait = 0; wait < 400; ++wait) {
      pay = ::FindWindowW(nullptr, L"支付窗口");
      if (pay && ::IsWindowVisible(pay)) break;
      pay = nullptr;
      ::Sleep(50);
    }
    if (!pay) return std::nullopt;
    ::Sleep(700);  // laid out and painted
    PaySeen seen;
    seen.owner = ::GetWindow(pay, GW_OWNER);
    seen.gameDisabled = seen.owner && !::IsWindowEnabled(seen.owner);
    RECT rect{};
    ::GetWindowRect(pay, &rect);
    vyrn::test::ScreenShot shot = vyrn::test::captureScreen(rect);
    if (shot.width >= kLabelLeft + kQrSide && shot.height >= kLabelTop + kQrSide)
      for (int y = kLabelTop; y < kLabelTop + kQrSide; ++y)
        for (int x = kLabelLeft; x < kLabelLeft + kQrSide; ++x) seen.label.push_back(shot.at(x, y));
    if (keepShot) seen.shot = std::move(shot);
    for (int attempt = 0; attempt < 40 && ::IsWindow(pay); ++attempt) {
      ::PostMessageW(pay, WM_LBUTTONDOWN, MK_LBUTTON, kCloseButton);
      ::PostMessageW(pay, WM_LBUTTONUP, 0, kCloseButton);
      for (int wait = 0; wait < 250 && ::IsWindow(pay); ++wait) ::Sleep(1);
    }
    // Enabled again the moment its pay window goes, before the next one can come.
    for (int wait = 0; wait < 1000 && seen.owner && !seen.gameEnabledAfter; ++wait) {
      seen.gameEnabledAfter = ::IsWindowEnabled(seen.owner) != FALSE;
      if (!seen.gameEnabledAfter) ::Sleep(1);
    }
    PROCESS_MEMORY_COUNTERS figures{};
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &figures, sizeof figures);
    seen.workingSetAfterMib = mib(figures.WorkingSetSize);
    seen.gdiObjectsAfter = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
    seen.userObjectsAfter = ::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS);
    return seen;
  }

  // The QR label shows the QR's colours; or, for an image that cannot be
  // shown, the card's background with two lines of text in its middle.
  void expectLabel(const PaySeen& seen, bool qrShows, const std::string& what) const {
    ASSERT_EQ(seen.label.size(), static_cast<size_t>(kQrSide * kQrSide)) << what << ": no screenshot of the pay window";
    const auto at = [&](int x, int y) { return seen.label[static_cast<size_t>(y) * kQrSide + x]; };
    if (qrShows) {
      int wrong = 0;
      for (int row = 0; row < kQrSide / 10; ++row)
        for (int column = 0; column < kQrSide / 10; ++column)
          wrong += !vyrn::test::closeColour(at(column * 10 + 5, row * 10 + 5), vyrn::test::qrModuleColour(column, row));
      EXPECT_EQ(wrong, 0) << what << ": the QR code is not what shows";
      return;
    }
    int strokes = 0, stray = 0;
    for (int y = 0; y < kQrSide; ++y)
      for (int x = 0; x < kQrSide; ++x) {
        const std::uint32_t card =
            background_->pixels[static_cast<size_t>(kLabelTop + y) * background_->width + kLabelLeft + x] & 0xFFFFFFu;
        const bool differs = !vyrn::test::closeColour(at(x, y), card, 60);
        (std::abs(y - kQrSide / 2) < 30 ? strokes : stray) += differs;
      }
    EXPECT_GT(strokes, 300) << what << ": the card does not tell that the image cannot be shown";
    EXPECT_EQ(stray, 0) << what << ": the card shows more than the text";
  }

  HWND gameWindow() const {
    return reinterpret_cast<HWND>(std::stoull(vyrn::test::readBytes(gameDir_ / "window.txt")));
  }

  // Every pay window rendered as expected over the disabled game, which takes
  // input again at the end, and the launcher's memory stayed flat.
  void checkRun(const std::vector<Payload>& payloads, int exitCode, const MemorySampler& memory) {
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(seen_.size(), payloads.size());
    const HWND game = gameWindow();
    for (size_t i = 0; i < payloads.size(); ++i) {
      const std::string what = std::string(payloads[i].name) + " #" + std::to_string(i + 1);
      EXPECT_EQ(seen_[i].owner, game) << what;
      EXPECT_TRUE(seen_[i].gameDisabled) << what;
      EXPECT_TRUE(seen_[i].gameEnabledAfter) << what;
      expectLabel(seen_[i], payloads[i].shows, what);
    }
    std::printf("[ memory   ] %s\n", memory.report().c_str());
    EXPECT_LT(memory.riseMib(), kSpikeLimitMib) << memory.report();
  }

  void saveShots(const std::string& name) const {
    const fs::path folder = testProgramFolder() / "pay_image_shots";
    for (size_t i = 0; i < seen_.size(); ++i)
      if (seen_[i].shot.width > 0)
        vyrn::test::savePng(seen_[i].shot, folder / (name + "_" + std::to_string(i + 1) + ".png"));
  }

  static std::string qrImage() { return vyrn::test::pngOfPixels(kQrSide, kQrSide, vyrn::test::qrLikePattern()); }

  static inline std::optional<vyrn::toolkit::Bitmap> background_;
  vyrn::test::TempFolder temp_;
  fs::path launcherDir_;
  fs::path gameDir_;
  ObrelSdk::WebSocketServer* server_ = nullptr;
  VyrnGameLauncherHarrowen* window_ = nullptr;
  std::vector<PaySeen> seen_;
};

std::vector<Payload> craftedPayloads() {
  const std::string whole = vyrn::test::pngOfPixels(kQrSide, kQrSide, vyrn::test::qrLikePattern());
  return {
      {"60000x60000 PNG", vyrn::test::pngDeclaring(60000, 60000), false},
      {"truncated PNG", whole.substr(0, whole.size() / 2), false},
      {"GIF", vyrn::test::tinyGif(), false},
  };
}

class CraftedPayImage : public PayImages, public testing::WithParamInterface<int> {};

TEST_P(CraftedPayImage, OpensAWindowThatSaysSoOverTheGameAndGameExitStillEndsTheLauncher) {
  const Payload payload = craftedPayloads()[GetParam()];
  const std::vector<Payload> payloads{payload};
  cuePayments(payloads);
  MemorySampler memory;
  const int code = runLauncher(1);
  memory.stop();
  std::printf("[ case     ] %s\n", payload.name);
  checkRun(payloads, code, memory);
  std::string name = payload.name;
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  saveShots(name);
}

INSTANTIATE_TEST_SUITE_P(HugeTruncatedGif, CraftedPayImage, testing::Range(0, 3));

TEST_F(PayImages, TwentyPaymentsInARowEachRenderAndLeaveTheGameUsable) {
  std::vector<Payload> payloads;
  const std::vector<Payload> crafted = craftedPayloads();
  for (int i = 0; i < 20; ++i)
    payloads.push_back(i % 4 == 0 ? Payload{"QR code", qrImage(), true} : crafted[i % 4 - 1]);
  cuePayments(payloads);
  MemorySampler memory;
  const int code = runLauncher(static_cast<int>(payloads.size()));
  memory.stop();
  checkRun(payloads, code, memory);
  saveShots("twenty");
  std::printf("[ memory   ] working set after each pay window (MiB):");
  for (const PaySeen& seen : seen_) std::printf(" %.1f", seen.workingSetAfterMib);
  std::printf("\n[ objects  ] GDI / USER objects after each pay window:");
  for (const PaySeen& seen : seen_) std::printf(" %lu/%lu", seen.gdiObjectsAfter, seen.userObjectsAfter);
  std::printf("\n");
  // No growth from window to window once the first has come and gone.
  EXPECT_LT(seen_.back().workingSetAfterMib - seen_[1].workingSetAfterMib, 8.0);
  EXPECT_LE(seen_.back().gdiObjectsAfter, seen_[1].gdiObjectsAfter + 2);
  EXPECT_LE(seen_.back().userObjectsAfter, seen_[1].userObjectsAfter + 2);
}

// The game minimised and restored under its pay window: the window hides and
// shows again with the QR code the game sent, even when the file it was to
// be written to still holds an earlier payment's.
TEST_F(PayImages, APayWindowHiddenWithItsGameShowsTheSameQrCodeWhenItComesBack) {
  const std::string earlier =
      vyrn::test::pngOfPixels(kQrSide, kQrSide, std::vector<std::uint32_t>(kQrSide * kQrSide, 0xFF000000u));
  vyrn::test::writeBytes(launcherDir_ / "qrcode.png", earlier);
  fs::create_directory(launcherDir_ / "qrcode.png.part");  // this payment's file cannot be written
  cuePayments({{"QR code", qrImage(), true}});
  bool hidden = false, shownAgain = false;
  std::atomic<bool> playerDone{false};
  std::thread player([&] {
    HWND pay = nullptr;
    for (int wait = 0; wait < 400 && !(pay = ::FindWindowW(nullptr, L"支付窗口") , pay && ::IsWindowVisible(pay)); ++wait)
      ::Sleep(50);
    if (pay && ::IsWindowVisible(pay)) {
      ::Sleep(700);
      const HWND game = gameWindow();
      ::ShowWindow(game, SW_MINIMIZE);
      for (int wait = 0; wait < 50 && !hidden; ++wait, ::Sleep(20)) hidden = !::IsWindowVisible(pay);
      // Wine leaves the owned windows of another process up as their owner
      // minimises; Windows hides them: done here as it does.
      const bool hiddenBySystem = hidden;
      if (!hiddenBySystem) ::ShowWindow(pay, SW_HIDE);
      hidden = !::IsWindowVisible(pay);
      ::ShowWindow(game, SW_RESTORE);
      if (!hiddenBySystem) ::ShowWindow(pay, SW_SHOWNA);
      for (int wait = 0; wait < 100 && !shownAgain; ++wait, ::Sleep(20)) shownAgain = ::IsWindowVisible(pay) != FALSE;
      ::Sleep(700);
      PaySeen seen;
      RECT rect{};
      ::GetWindowRect(pay, &rect);
      seen.shot = vyrn::test::captureScreen(rect);
      if (seen.shot.width >= kLabelLeft + kQrSide && seen.shot.height >= kLabelTop + kQrSide)
        for (int y = kLabelTop; y < kLabelTop + kQrSide; ++y)
          for (int x = kLabelLeft; x < kLabelLeft + kQrSide; ++x) seen.label.push_back(seen.shot.at(x, y));
      seen_.push_back(std::move(seen));
      for (int attempt = 0; attempt < 40 && ::IsWindow(pay); ++attempt) {
        ::PostMessageW(pay, WM_LBUTTONDOWN, MK_LBUTTON, kCloseButton);
        ::PostMessageW(pay, WM_LBUTTONUP, 0, kCloseButton);
        ::Sleep(250);
      }
    }
    playerDone = true;
  });
  std::thread login([&] { window_->StartGame(); });
  const int code = vyrn::test::runMainLoop(90000);
  login.join();
  player.join();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(vyrn::test::readBytes(launcherDir_ / "qrcode.png"), earlier);
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(shownAgain);
  ASSERT_EQ(seen_.size(), 1u);
  expectLabel(seen_[0], true, "restored");
  saveShots("restored");
}

}  // namespace
