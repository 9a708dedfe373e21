// The main window's install flow: which package the answer of the package
// query leads to, the progress view, and what follows an extraction, against
// the loopback API and the fault file server.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <map>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "device/text_encoding.h"
#include "sdk/install/download_peers.h"
#include "launch_flow/screenshot.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "sdk/install/file_list.h"
#include "sdk/install/remote_file.h"
#include "sdk/link/web_socket_server.h"
#include "support/api_server_control.h"
#include "support/debug_capture.h"
#include "support/file_util.h"
#include "support/pause_recorder.h"
#include "support/temp_folder.h"
#include "toolkit/image_loader.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using std::chrono::milliseconds;
using vyrn::test::FaultServer;

// A program with the version block 1.2.3.4 (a fake game) and one without.
const fs::path kVersionedProgram = VYRN_VERSIONED_PROGRAM;
const fs::path kUnversionedProgram = VYRN_UNVERSIONED_PROGRAM;

TEST(GetFileVersion, ReadsTheFixedFileVersion) {
  vyrn::test::TempFolder temp;
  EXPECT_EQ(VyrnGameLauncherHarrowen::GetFileVersion(vyrn::wideToAnsi(kVersionedProgram.wstring())), "1.2.3.4");
  EXPECT_EQ(VyrnGameLauncherHarrowen::GetFileVersion(vyrn::wideToAnsi(kUnversionedProgram.wstring())), "");
  EXPECT_EQ(VyrnGameLauncherHarrowen::GetFileVersion(temp.narrow() + "\\missing.exe"), "");
  EXPECT_EQ(VyrnGameLauncherHarrowen::GetFileVersion(""), "");
}

// A launcher folder and a data folder of the test's own, a main window on
// them whose retry pauses the test's clock takes, and fresh loopback servers.
class LaunchFlow : public ::testing::Test {
 protected:
  explicit LaunchFlow(size_t allowedPauses = 0) : clock_(allowedPauses) {}

  void SetUp() override {
    vyrn::platform::setLocalAppDataFolderForTests((temp_.path() / "appdata").wstring());
    FaultServer::reset();
    api_.reset();
    // Never freed, like the launcher's: workers report to it after the test.
    window_ = new VyrnGameLauncherHarrowen(*new ObrelSdk::WebSocketServer, VYRN_LAUNCH_FLOW_GAME_LINK_PORT);
    window_->mModuleDir = temp_.narrow();
    window_->mRetryPause = clock_.function();
    window_->mRetryJitter = ObrelSdk::noJitter;
  }
  void TearDown() override { vyrn::platform::setLocalAppDataFolderForTests({}); }

  void install(const fs::path& program) {
    fs::create_directories(temp_.path() / "vyrn");
    fs::copy_file(program, temp_.path() / "vyrn" / "Game.exe");
  }
  fs::path archive() const { return temp_.path() / "vyrn.cache"; }
  std::string archiveText() const { return temp_.narrow() + "\\vyrn.cache"; }
  static std::string reply(const std::string& versionName, const std::string& full, const std::string& update) {
    return R"({"code":0,"data":{"version_name":")" + versionName + R"(","is_allow_update":"1","package_link":")" +
           full + R"(","update_package_link":")" + update + R"("}})";
  }
  std::vector<std::string> requestedPaths() const {
    std::vector<std::string> paths;
    for (const auto& request : FaultServer::requests()) paths.push_back(request.path);
    return paths;
  }

  // The login window runs its message loop on the thread that reaches the
  // login step, as the query and extraction threads do in the launcher: run
  // the step on a thread of its own, wait for the window, then end its loop.
  // True when the login window appeared.
  bool runToTheLoginWindow(const std::function<void()>& step) {
    std::atomic<DWORD> threadId{0};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
      threadId = ::GetCurrentThreadId();
      step();
      returned = true;
    });
    const bool shown = capture_.waitForLine("LoginWindow Notify...", 30s);
    while (!returned && !::PostThreadMessageW(threadId, WM_QUIT, 0, 0)) std::this_thread::sleep_for(10ms);
    worker.join();
    return shown;
  }

  // Handles the thread's messages one at a time until done() holds, so a
  // text shown only for a moment is seen; false on time-out.
  static bool pumpUntil(const std::function<bool()>& done, milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      MSG message;
      if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        ::DispatchMessageW(&message);
      else
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
  }

  // The progress label's rectangle on the screen.
  RECT labelOnScreen() const {
    const vyrn::toolkit::UiRect& pos = window_->mProgressLabel->GetPos();
    POINT origin{0, 0};
    ::ClientToScreen(window_->mHwnd, &origin);
    return {origin.x + pos.left, origin.y + pos.top, origin.x + pos.right, origin.y + pos.bottom};
  }
  // How many pixels of rect differ between two screenshots (PNG files).
  static int pixelsThatDiffer(const fs::path& first, const fs::path& second, const RECT& rect) {
    const std::string a = vyrn::test::readBytes(first), b = vyrn::test::readBytes(second);
    const auto one = vyrn::toolkit::decodeImage(a.data(), a.size());
    const auto two = vyrn::toolkit::decodeImage(b.data(), b.size());
    if (!one || !two || one->width != two->width || rect.right > one->width || rect.bottom > one->height) return -1;
    int differ = 0;
    for (int y = std::max(0L, rect.top); y < rect.bottom; ++y)
      for (int x = std::max(0L, rect.left); x < rect.right; ++x) {
        const size_t at = static_cast<size_t>(y) * one->width + x;
        differ += (one->pixels[at] & 0xFFFFFFu) != (two->pixels[at] & 0xFFFFFFu);
      }
    return differ;
  }
  std::wstring label() { return window_->mProgressLabel->GetText(); }

  // Saves the screen as name.png and checks that the label's text is on it:
  // the label's place differs from the same window with the label emptied.
  // For a window this test created.
  void expectLabelOnScreen(const std::string& name) {
    pumpUntil([] { return false; }, 500ms);  // painted
    const fs::path screenshot = fs::path(VYRN_LAUNCH_FLOW_SCREENSHOTS) / (name + ".png");
    EXPECT_TRUE(vyrn::test::saveScreenshot(screenshot.wstring())) << screenshot;
    const fs::path emptied = fs::path(VYRN_LAUNCH_FLOW_SCREENSHOTS) / (name + "_without_text.png");
    const std::wstring shownText = label();
    // A countdown would write its text back: it stops for the comparison picture.
    ::KillTimer(window_->mHwnd, 0x5659);
    window_->mProgressLabel->SetText(L"");
    pumpUntil([] { return false; }, 500ms);
    EXPECT_TRUE(vyrn::test::saveScreenshot(emptied.wstring())) << emptied;
    window_->mProgressLabel->SetText(shownText);
    EXPECT_GT(pixelsThatDiffer(screenshot, emptied, labelOnScreen()), 100) << "no text shows in " << screenshot;
  }

  vyrn::test::TempFolder temp_;
  vyrn::test::DebugCapture capture_;
  vyrn::test::PauseRecorder clock_;
  vyrn::test::ApiServerControl api_;
  VyrnGameLauncherHarrowen* window_ = nullptr;
};

struct Decision {
  const char* name;
  const fs::path* installed;  // copied to vyrn\Game.exe, or none
  const char* versionName;
  bool isAllowUpdate;
  const char* expectedLine;
  const char* expectedPackage;  // "full" or "update"
};

class InstallDecision : public LaunchFlow, public testing::WithParamInterface<Decision> {};

// The chosen link is fetched (a pattern file, so its extraction fails and
// the test's clock ends the next round).
TEST_P(InstallDecision, FetchesThePackageTheAnswerCallsFor) {
  const Decision& decision = GetParam();
  if (decision.installed) install(*decision.installed);
  window_->OnGetGameSuccCallback(decision.versionName, decision.isAllowUpdate, FaultServer::fileUrl(1000, "full"),
                                 FaultServer::fileUrl(1000, "update"));
  EXPECT_EQ(window_->mExePath, temp_.narrow() + "\\vyrn\\Game.exe");
  EXPECT_TRUE(capture_.hasLine("zipFileName: " + archiveText()));
  EXPECT_TRUE(capture_.hasLine(decision.expectedLine)) << decision.name;
  EXPECT_TRUE(capture_.hasLine("local file_version: " +
                               std::string(decision.installed == &kVersionedProgram ? "1.2.3.4" : "") +
                               ", file version: " + decision.versionName));
  ASSERT_TRUE(clock_.waitFor(1));
  const std::string wanted = FaultServer::fileUrl(1000, decision.expectedPackage);
  const std::string wantedPath = wanted.substr(wanted.find("/file"));
  EXPECT_EQ(requestedPaths(), (std::vector<std::string>{wantedPath})) << "one request measured the file and brought it";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallDecision,
    testing::Values(
        Decision{"not installed", nullptr, "1.2.3.4", true, "exe version info is empty. start download game", "full"},
        Decision{"no version block", &kUnversionedProgram, "1.2.3.4", true,
                 "exe version info is empty. start download game", "full"},
        Decision{"other version, update allowed", &kVersionedProgram, "1.2.3.5", true, "is_allow_update: true",
                 "update"},
        Decision{"other version, update refused", &kVersionedProgram, "1.2.3.04", false, "is_allow_update: false",
                 "full"}),
    [](const testing::TestParamInfo<Decision>& info) {
      std::string name = info.param.name;
      for (auto& ch : name)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

TEST_F(LaunchFlow, SameVersionGoesToTheLoginWithoutADownload) {
  install(kVersionedProgram);
  EXPECT_TRUE(runToTheLoginWindow([&] {
    window_->OnGetGameSuccCallback("1.2.3.4", true, FaultServer::fileUrl(1000, "full"),
                                   FaultServer::fileUrl(1000, "update"));
  }));
  EXPECT_TRUE(capture_.hasLine("exe version info is NOT empty."));
  // Nothing is downloaded. A game installed without a file list (by an
  // earlier launcher) has the package's header asked for its list, once:
  // this link serves no 7z, so that read fails and the login still follows.
  const auto lines = capture_.narrowLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("无法按范围读取安装包的文件清单：", 0) == 0;
  }));
  EXPECT_LE(requestedPaths().size(), 2u) << "the header's read only";
  EXPECT_FALSE(fs::exists(archive()));
  for (const auto& line : capture_.narrowLines()) EXPECT_EQ(line.rfind("OnDownloadStart", 0), std::string::npos);
}

class Rounds : public LaunchFlow {
 protected:
  Rounds() : LaunchFlow(1) {}  // one round is let through, the next one ends
};

TEST_F(Rounds, ReplyWithoutDataIsQueriedAgainAfterAGrowingPause) {
  api_.queueReply(200, R"({"code":0})");
  api_.queueReply(200, R"({"code":0})");
  window_->StartPackageQuery();
  ASSERT_TRUE(clock_.waitFor(2));
  EXPECT_EQ(clock_.pauses(), (std::vector<milliseconds>{1s, 2s}));
  EXPECT_EQ(api_.last().count, 2);
  EXPECT_TRUE(capture_.hasLine("下载地址为空，重新查询资源包"));
  EXPECT_TRUE(requestedPaths().empty());
}

// A partial archive of an earlier run is resumed; the result does not
// extract, so it is deleted and, after the pause, the package is asked for
// again. That query is refused, which is asked again after a longer pause.
TEST_F(Rounds, BrokenPartialArchiveIsDeletedAndQueriedAgain) {
  vyrn::test::writeBytes(archive(), std::string(400, '\x5A'));
  api_.queueReply(200, reply("1.2.3.4", FaultServer::fileUrl(1000, "full"), FaultServer::fileUrl(1000, "update")));
  api_.queueReply(200, R"({"code":1,"msg":"stop"})");
  window_->StartPackageQuery();
  ASSERT_TRUE(capture_.waitForLine("stop", 30s));
  ASSERT_TRUE(clock_.waitFor(2));
  EXPECT_EQ(clock_.pauses(), (std::vector<milliseconds>{1s, 2s}));
  EXPECT_EQ(api_.last().count, 2);
  EXPECT_TRUE(capture_.hasLine("OnDownloadStart, localFileLength = 400, fileTotalLength = 1000"));
  EXPECT_TRUE(capture_.hasLine("解压缩失败！" + archiveText()));
  EXPECT_FALSE(fs::exists(archive()));
  const auto requests = FaultServer::requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].range, "bytes=400-");
}

TEST_F(Rounds, ServerErrorToTheFirstRequestIsRetriedAndTheDownloadGoesOn) {
  FaultServer::plan(R"([{"do": "status", "status": 500, "body": "<html>busy</html>"}])");
  window_->OnGetGameSuccCallback("1.2.3.4", true, FaultServer::fileUrl(1000, "full"), "");
  ASSERT_TRUE(capture_.waitForLine("OnDownloadSucc, " + archiveText(), 30s));
  EXPECT_EQ(clock_.pauses().front(), 1s);
  EXPECT_EQ(requestedPaths().size(), 2u) << "the failed request, then the one that measured the file and brought it";
  ASSERT_TRUE(clock_.waitFor(2));  // the pattern file does not extract; the next round ends
}

// Both ends of an extraction remove the archive; a failure asks again.
TEST_F(Rounds, ExtractionEndsRemoveTheArchive) {
  vyrn::test::writeBytes(archive(), "x");
  api_.queueReply(200, R"({"code":1,"msg":"stop"})");
  window_->mApi.m_GetPackFailCallBack = [](std::string) {};  // the refusal is logged when someone listens
  window_->OnExtractFail(archive().wstring(), "broken");
  EXPECT_FALSE(fs::exists(archive()));
  EXPECT_TRUE(capture_.hasLine("删除压缩文件成功！"));
  EXPECT_EQ(clock_.pauses(), (std::vector<milliseconds>{1s}));
  ASSERT_TRUE(capture_.waitForLine("stop"));

  capture_.clear();
  vyrn::test::writeBytes(archive(), "x");
  EXPECT_TRUE(runToTheLoginWindow([&] { window_->OnExtractSucc(archive().wstring()); }));
  EXPECT_FALSE(fs::exists(archive()));
  EXPECT_TRUE(capture_.hasLine("删除压缩文件成功！"));
}

// The label and the bar as the window's thread shows them.
class ProgressView : public LaunchFlow {
 protected:
  void SetUp() override {
    LaunchFlow::SetUp();
    // The window's first layout starts the package query: it is refused, and
    // the test's clock ends the retry, so no round of the flow writes to the
    // label while the cases run.
    api_.queueReply(200, R"({"code":1,"msg":"no package in this test"})");
    ASSERT_TRUE(window_->Create());
    pump();
    ASSERT_TRUE(clock_.waitFor(1));
    pump();
  }
  void pump() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
  }
  int bar() { return window_->mProgressBar->GetValue(); }
  static std::wstring shown(const std::string& narrow) { return vyrn::oemToWideBuffer(narrow).get(); }
};

TEST_F(ProgressView, WholePercentagesCutTowardZero) {
  constexpr double MiB = 1024.0 * 1024.0;
  struct Case {
    bool download;
    double value;  // percentage for the download, share for the extraction
    double speed;
    std::string text;
    int bar;
  };
  const Case cases[] = {
      {true, 99.99, 0, "正在下载 请耐心等待[99/100]", 99},
      {true, 100.0, 0, "正在下载 请耐心等待[100/100]", 100},
      {true, 0.0, 0, "正在下载 请耐心等待[0/100]", 0},
      // With a speed, it and the time left follow the percentage; none once complete.
      {true, 23.4, 2.1 * MiB, "正在下载 请耐心等待[23/100] 2.1 MB/s 剩余 4 分钟", 23},
      {true, 100.0, 2.1 * MiB, "正在下载 请耐心等待[100/100]", 100},
      {false, 0.505, 0, "正在解压资源[50/100]", 50},
      {false, 1.0, 0, "正在解压资源[100/100]", 100},
  };
  const double total = 2.1 * MiB * 300;
  for (const auto& c : cases) {
    if (c.download)
      window_->OnDownloadProgress(c.value, total, total * c.value / 100, c.speed);
    else
      window_->OnExtractProgress(c.value);
    pump();
    EXPECT_EQ(label(), shown(c.text)) << c.value;
    EXPECT_EQ(bar(), c.bar) << c.value;
  }
}

// The notes of an unfinished install and of the check, at their widest,
// are painted in the label (name.png beside the test, looked at by eye).
TEST_F(ProgressView, TheInstallsNotesShowInTheLabel) {
  for (const auto& [name, text] : {std::pair{"unfinished_install", "上次安装未完成，正在继续安装"},
                                   std::pair{"checking_files", "正在校验游戏文件[100/100]"}}) {
    ::KillTimer(window_->mHwnd, 0x5659);  // the refused query's countdown would write its text back
    window_->mProgressLabel->SetText(shown(text));
    expectLabelOnScreen(name);
  }
}

// A told wait names its cause, counts its seconds down and keeps the bar;
// the usual text comes back by itself when it is over, or with progress.
TEST_F(ProgressView, WaitsAreToldCountedDownAndGiveTheUsualTextBack) {
  using vyrn::sdk::RetryCause;
  EXPECT_EQ(label(), shown("获取资源包信息失败，1 秒后重试")) << "after the refused first query";
  window_->OnDownloadProgress(42.5, 1000, 425, 0);
  pump();
  window_->OnRetryWait(RetryCause::of(RetryCause::Kind::HttpStatus, 403), 1500ms);
  pump();
  EXPECT_EQ(label(), shown("下载失败（服务器返回 403），2 秒后重试"));
  EXPECT_EQ(bar(), 42);
  EXPECT_TRUE(pumpUntil([&] { return label() == shown("下载失败（服务器返回 403），1 秒后重试"); }, 3s));
  EXPECT_TRUE(pumpUntil([&] { return label() == shown("正在下载 请耐心等待[42/100]"); }, 3s));

  window_->OnRetryWait(RetryCause::of(RetryCause::Kind::ServerUnreachable), 8s);
  pump();
  EXPECT_EQ(label(), shown("无法连接下载服务器，8 秒后重试"));
  window_->OnDownloadProgress(42.6, 1000, 426, 0);
  pump();
  EXPECT_EQ(label(), shown("正在下载 请耐心等待[42/100]")) << "bytes came: the countdown is over";
  pumpUntil([] { return false; }, 600ms);
  EXPECT_EQ(label(), shown("正在下载 请耐心等待[42/100]"));

  vyrn::test::writeBytes(archive(), "x");
  window_->OnExtractFail(archive().wstring(), "broken");  // the clock ends the round
  pump();
  EXPECT_EQ(label(), shown("安装包校验失败，2 秒后重新获取"));
}

// A full disk is told with both sizes and keeps the bar; once there is room
// the usual text comes back, even at the percentage shown before.
TEST_F(ProgressView, AFullDiskIsToldWithBothSizesAndTheUsualTextComesBack) {
  window_->OnDownloadProgress(42.5, 1000, 425, 0);
  pump();
  window_->OnDiskSpaceShort(1288490189, 300 * 1024 * 1024);
  pump();
  EXPECT_EQ(label(), shown("磁盘空间不足：还需 1.2 GB，可用 300 MB"));
  EXPECT_EQ(bar(), 42);
  window_->OnDownloadProgress(42.9, 1000, 429, 0);
  pump();
  EXPECT_EQ(label(), shown("正在下载 请耐心等待[42/100]"));
}

// The API fails at first (an error page, then a refusal) and answers later:
// the player reads that the query is being retried, and after the growing
// pauses the game is downloaded and extracted and the login window opens.
class QueryFailure : public LaunchFlow {
 protected:
  void SetUp() override {
    LaunchFlow::SetUp();
    // The first pause holds until the test has looked at the window; all
    // are recorded, and a fifth ends the rounds.
    window_->mRetryPause = [gate = gate_](milliseconds pause) {
      std::unique_lock<std::mutex> lock(gate->mutex);
      gate->pauses.push_back(pause);
      gate->changed.notify_all();
      if (gate->pauses.size() == 1) gate->changed.wait_for(lock, 60s, [&] { return gate->released; });
      return gate->pauses.size() < 5;
    };
  }
  void TearDown() override {
    release();
    if (window_->mHwnd) ::DestroyWindow(window_->mHwnd);
    LaunchFlow::TearDown();
  }
  void release() {
    std::lock_guard<std::mutex> lock(gate_->mutex);
    gate_->released = true;
    gate_->changed.notify_all();
  }
  std::vector<milliseconds> pauses() {
    std::lock_guard<std::mutex> lock(gate_->mutex);
    return gate_->pauses;
  }
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<milliseconds> pauses;
    bool released = false;
  };
  std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

TEST_F(QueryFailure, IsRetriedWithATextUntilTheApiAnswersAndTheGameInstalls) {
  api_.queueReply(503, "<html><body>503 Service Unavailable</body></html>");
  api_.queueReply(200, R"({"code":500,"msg":"service busy"})");
  api_.queueReply(200, reply("1.2.3.4", vyrn::test::Nginx::http("/launch_flow/vyrn.7z"), ""));
  ASSERT_TRUE(window_->Create());  // its first layout sends the query
  window_->mModuleDir = temp_.narrow();  // read once a reply names a package

  const std::wstring retrying = vyrn::oemToWideBuffer("获取资源包信息失败，1 秒后重试").get();
  ASSERT_TRUE(pumpUntil([&] { return label() == retrying; }, 30s)) << "the player is told the query is retried";
  EXPECT_TRUE(capture_.hasLine("解析服务器返回结果错误。"));
  ASSERT_TRUE(pumpUntil([&] { return !pauses().empty(); }, 10s));
  EXPECT_EQ(pauses(), std::vector<milliseconds>{1s});
  expectLabelOnScreen("query_retry");
  release();

  ASSERT_TRUE(pumpUntil([&] { return capture_.hasLine("LoginWindow Notify..."); }, 90s)) << "the login window opens";
  EXPECT_TRUE(capture_.hasLine("service busy"));
  EXPECT_EQ(pauses(), (std::vector<milliseconds>{1s, 2s}));
  EXPECT_EQ(api_.last().count, 3);
  EXPECT_TRUE(capture_.hasLine("解压缩成功！"));
  EXPECT_EQ(VyrnGameLauncherHarrowen::GetFileVersion(temp_.narrow() + "\\vyrn\\Game.exe"), "1.2.3.4");
  EXPECT_FALSE(fs::exists(archive()));

  // The login window's loop runs on the extraction thread: end it there.
  const HWND login = window_->mLoginWindow ? window_->mLoginWindow->GetHWND() : nullptr;
  ASSERT_NE(login, nullptr);
  ::PostThreadMessageW(::GetWindowThreadProcessId(login, nullptr), WM_QUIT, 0, 0);
}

// The package link is refused (403, an expired signed link) for a minute,
// then serves the package. Every second refusal leads to a new package
// query, which hands out the same link again: the pace keeps growing. The pace's waits are taken 20 times faster than
// told, so the minute is 3 s here (VYRN_REFUSAL_SECONDS sets another, 60 for
// the real count): the requests and the waits keep the same shape.
class RefusedLink : public QueryFailure {
 protected:
  void SetUp() override {
    QueryFailure::SetUp();
    const char* seconds = std::getenv("VYRN_REFUSAL_SECONDS");
    refusalSeconds_ = seconds ? std::atof(seconds) : 3.0;
    const double scale = 60.0 / refusalSeconds_;
    // The third wait holds until the test has looked at the window.
    window_->mRetryPause = [gate = gate_, scale](milliseconds pause) {
      std::unique_lock<std::mutex> lock(gate->mutex);
      gate->pauses.push_back(pause);
      gate->changed.notify_all();
      if (gate->pauses.size() == 3) gate->changed.wait_for(lock, 60s, [&] { return gate->released; });
      lock.unlock();
      std::this_thread::sleep_for(milliseconds(static_cast<long long>(pause.count() / scale)));
      return true;
    };
  }
  double refusalSeconds_ = 3;
};

TEST_F(RefusedLink, IsAskedAgainAtAGrowingPaceWithTheCauseToldThenInstalls) {
  const std::string package = FaultServer::sourceUrl(vyrn::test::Nginx::servedFile("launch_flow/vyrn.7z"));
  FaultServer::plan(R"([{"do": "status", "status": 403, "body": "<html>expired</html>", "for_seconds": )" +
                    std::to_string(refusalSeconds_) + "}]");
  for (int i = 0; i < 8; ++i) api_.queueReply(200, reply("1.2.3.4", package, ""));
  ASSERT_TRUE(window_->Create());
  window_->mModuleDir = temp_.narrow();

  ASSERT_TRUE(pumpUntil([&] { return pauses().size() >= 3; }, 60s));
  // The third wait (4 s told) counts down in the label.
  const std::wstring told = vyrn::oemToWideBuffer("下载失败（服务器返回 403），4 秒后重试").get();
  EXPECT_TRUE(pumpUntil([&] { return label() == told; }, 5s)) << "the wait is told with its cause";
  expectLabelOnScreen("refused_link");
  release();

  ASSERT_TRUE(pumpUntil([&] { return capture_.hasLine("LoginWindow Notify..."); }, 120s)) << "the login window opens";
  EXPECT_EQ(VyrnGameLauncherHarrowen::GetFileVersion(temp_.narrow() + "\\vyrn\\Game.exe"), "1.2.3.4");
  const size_t requests = FaultServer::requests().size();
  std::cout << "requests to a link refused for " << refusalSeconds_ << " s (waits " << 60.0 / refusalSeconds_
            << " times faster than told): " << requests << " (the last one measured and fetched it)" << std::endl;
  EXPECT_GE(api_.last().count, 2) << "two refusals in a row lead to a new package query";
  EXPECT_TRUE(capture_.hasLine("下载地址被拒绝（HTTP 403），重新查询资源包"));
  EXPECT_LE(requests, 10u) << "the refusals are asked again at a growing pace";
  EXPECT_GE(requests, 6u);
  const auto waits = pauses();
  for (size_t i = 1; i < waits.size() && i < 5; ++i) EXPECT_GT(waits[i], waits[i - 1]) << i;

  const HWND login = window_->mLoginWindow ? window_->mLoginWindow->GetHWND() : nullptr;
  ASSERT_NE(login, nullptr);
  ::PostThreadMessageW(::GetWindowThreadProcessId(login, nullptr), WM_QUIT, 0, 0);
}

// A stop mid-download, and at the next start the package query hands out the
// same package under a link signed anew: the bytes stored are resumed, not
// fetched again, and the install completes.
TEST_F(LaunchFlow, AReSignedLinkAcrossAStopResumes) {
  const std::string package = FaultServer::sourceUrl(vyrn::test::Nginx::servedFile("launch_flow/vyrn.7z"));
  // The first start's transfer breaks after 20000 bytes; the pace's short
  // wait after it is where the player closes the launcher.
  FaultServer::plan(R"([{"do": "reset", "after": 20000}])");
  window_->OnGetGameSuccCallback("1.2.3.4", true, package + "&auth_key=1797240000-0-0-aaaa", "");
  ASSERT_TRUE(clock_.waitFor(1));
  ASSERT_EQ(clock_.pauses().front(), ObrelSdk::RetryPace::kAfterProgress);
  ASSERT_EQ(fs::file_size(archive()), 20000u);

  capture_.clear();
  FaultServer::reset();
  auto* next = new VyrnGameLauncherHarrowen(*new ObrelSdk::WebSocketServer, VYRN_LAUNCH_FLOW_GAME_LINK_PORT);
  next->mModuleDir = temp_.narrow();
  next->mRetryPause = vyrn::test::PauseRecorder(0).function();
  next->OnGetGameSuccCallback("1.2.3.4", true, package + "&auth_key=1797243600-0-0-bbbb", "");
  ASSERT_TRUE(capture_.waitForLine("LoginWindow Notify...", 60s)) << "the login window opens";
  // Its loop runs on the extraction thread: end it there, which closes it.
  const HWND login = next->mLoginWindow ? next->mLoginWindow->GetHWND() : nullptr;
  ASSERT_NE(login, nullptr);
  ::PostThreadMessageW(::GetWindowThreadProcessId(login, nullptr), WM_QUIT, 0, 0);
  const std::string resumed = "OnDownloadStart, localFileLength = 20000, fileTotalLength = ";
  std::int64_t size = 0;
  for (const auto& line : capture_.narrowLines())
    if (line.rfind(resumed, 0) == 0) size = std::stoll(line.substr(resumed.size()));
  ASSERT_GT(size, 20000) << "the stored bytes were resumed";
  const auto requests = FaultServer::requests();
  ASSERT_EQ(requests.size(), 1u) << "the resume alone: it measured the file too";
  EXPECT_EQ(requests[0].range, "bytes=20000-");
  std::cout << "bytes served across the stop: 20000 + " << size - 20000 << " = " << size << " for a package of "
            << size << std::endl;
  EXPECT_EQ(VyrnGameLauncherHarrowen::GetFileVersion(temp_.narrow() + "\\vyrn\\Game.exe"), "1.2.3.4");
  EXPECT_FALSE(fs::exists(archive()));
  EXPECT_FALSE(fs::exists(temp_.path() / "vyrn.cache.source")) << "the record goes with the unpacked archive";
}

// A link signed with an expiry, as a CDN's URL authentication signs it
// (nginx's secure_link), valid for 5 s from each package query, for a
// package that takes longer at nginx's pace. The transfer breaks after the
// link expired, as a network may: the resume is refused (403), the refusals
// lead to a new package query, and its fresh link resumes the stored bytes.
TEST_F(LaunchFlow, AnExpiredSignedLinkIsQueriedAnewAndResumed) {
  const std::string uri = "/signed/launch_flow/vyrn.7z";
  const std::int64_t size = static_cast<std::int64_t>(fs::file_size(vyrn::test::Nginx::servedFile("launch_flow/vyrn.7z")));
  // nginx passes the request on to the fault server, which reads the package named by source=.
  const std::string source = FaultServer::sourceUrl(vyrn::test::Nginx::servedFile("launch_flow/vyrn.7z"));
  const std::string sourceQuery = "&" + source.substr(source.find("source="));
  for (int i = 0; i < 8; ++i)
    api_.queueSignedReply(reply("1.2.3.4", "{signed_link}", ""), vyrn::test::Nginx::http(uri), "vyrn-link-secret", 5,
                          sourceQuery);
  // Every transfer begun in the first 6 s breaks after 1.3 MB: at nginx's
  // 128 KiB/s that is 10 s on, past the link's 5 s, whatever the connections.
  FaultServer::plan(R"([{"do": "reset", "after": 1300000, "for_seconds": 6}])");
  const size_t logged = vyrn::test::Nginx::requestsFor(uri).size();
  // The pace's waits are taken 10 times faster than told.
  window_->mRetryPause = [](milliseconds pause) {
    std::this_thread::sleep_for(pause / 10);
    return true;
  };
  const auto began = std::chrono::steady_clock::now();
  window_->StartPackageQuery();
  const bool installed = capture_.waitForLine("LoginWindow Notify...", 90s);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  // Its loop runs on the extraction thread: end it there, which closes it.
  const HWND login = window_->mLoginWindow ? window_->mLoginWindow->GetHWND() : nullptr;
  if (login) ::PostThreadMessageW(::GetWindowThreadProcessId(login, nullptr), WM_QUIT, 0, 0);

  auto lines = vyrn::test::Nginx::requestsFor(uri);
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(logged, lines.size())));
  std::vector<std::string> served, refused;
  size_t lastRefusal = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(" status=403 ") != std::string::npos) {
      refused.push_back(lines[i]);
      lastRefusal = i + 1;
    } else if (lines[i].find(" status=200 ") != std::string::npos || lines[i].find(" status=206 ") != std::string::npos) {
      served.push_back(lines[i]);
    }
  }
  const std::int64_t bytes = vyrn::test::Nginx::bytesSent(served);
  const int queries = api_.last().count;
  std::cout << "a link valid for 5 s, a package of " << size << " bytes at 128 KiB/s per connection: " << queries
            << " package queries, " << lines.size() << " GETs (" << refused.size() << " refused with 403), " << bytes
            << " bytes served (" << static_cast<double>(bytes) / size << " packages), installed after " << took << " s"
            << std::endl;
  for (const auto& line : lines) std::cout << "  " << line << std::endl;

  ASSERT_TRUE(installed) << "the login window opens";
  EXPECT_EQ(VyrnGameLauncherHarrowen::GetFileVersion(temp_.narrow() + "\\vyrn\\Game.exe"), "1.2.3.4");
  ASSERT_FALSE(refused.empty()) << "the transfer broke after the link expired: its resume is refused";
  EXPECT_GE(queries, 2) << "the refusals lead to a new package query";
  EXPECT_LE(bytes, size * 12 / 10) << "at most 1.2 packages served";
  // The first range asked after the refusals, on the fresh link, resumes the stored bytes.
  std::int64_t resumedAt = -1;
  for (size_t i = lastRefusal; i < lines.size() && resumedAt < 0; ++i) {
    const auto at = lines[i].find("range=[bytes=");
    if (at != std::string::npos) resumedAt = std::stoll(lines[i].substr(at + 13));
  }
  EXPECT_GT(resumedAt, 0) << "no resume after the refusals";
}

}  // namespace

namespace {

// Workers hand the main thread one message per change of what is shown:
// the phase and the whole percentage, never the same twice in a row.
TEST(ProgressHandOff, PostsOnlyWhenTheShownPercentageChanges) {
  auto* window = new VyrnGameLauncherHarrowen();  // the workers' target lives on
  ASSERT_TRUE(window->Create());
  for (double percent : {0.0, 0.4, 0.99, 1.0, 1.5, 99.99, 99.5, 100.0, 100.0}) window->OnDownloadProgress(percent, 0, 0, 0);
  for (double share : {0.0, 0.001, 0.505, 0.509, 1.0}) window->OnExtractProgress(share);

  std::vector<std::pair<WPARAM, LPARAM>> posted;
  MSG message;
  while (::PeekMessageW(&message, window->mHwnd, WM_APP + 1, WM_APP + 1, PM_REMOVE))
    posted.emplace_back(message.wParam, message.lParam);
  const std::vector<std::pair<WPARAM, LPARAM>> expected{{0, 0}, {0, 1}, {0, 99}, {0, 100}, {1, 0}, {1, 50}, {1, 100}};
  EXPECT_EQ(posted, expected);
  ::DestroyWindow(window->mHwnd);
}

}  // namespace

// The whole-or-nothing install, against the package of several files in
// several solid blocks with Game.exe first (served by nginx).
namespace {

const fs::path kDataPackageFiles = VYRN_DATA_PACKAGE_FILES;

std::string dataPackageUrl() { return vyrn::test::Nginx::http("/launch_flow/vyrn-data.7z"); }

// Relative path -> content of every file below root.
std::map<std::string, std::string> filesBelow(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).generic_string()] = vyrn::test::readBytes(entry.path());
  return files;
}

class WholeInstallFlow : public LaunchFlow {
 protected:
  fs::path game() const { return temp_.path() / "vyrn"; }
  fs::path journal() const { return temp_.path() / "vyrn.install"; }
  // A new launcher start on the same folder (the earlier window lives on).
  VyrnGameLauncherHarrowen* nextStart() {
    auto* next = new VyrnGameLauncherHarrowen(*new ObrelSdk::WebSocketServer, VYRN_LAUNCH_FLOW_GAME_LINK_PORT);
    next->mModuleDir = temp_.narrow();
    next->mRetryPause = vyrn::test::PauseRecorder(0).function();
    next->mRetryJitter = ObrelSdk::noJitter;
    return next;
  }
  // The start's answer names the data package at version 1.2.3.4; true when
  // it ends in the login window.
  bool startToTheLogin(VyrnGameLauncherHarrowen* window) {
    return runToTheLoginWindow([&] { window->OnGetGameSuccCallback("1.2.3.4", true, dataPackageUrl(), ""); });
  }
  void expectWholeGame() {
    EXPECT_EQ(filesBelow(game()), filesBelow(kDataPackageFiles));
    EXPECT_FALSE(fs::exists(journal()));
    EXPECT_FALSE(fs::exists(archive()));
    EXPECT_TRUE(fs::exists(temp_.path() / "vyrn.files"));
  }
};

// A file deleted and a file cut short after the install are found by the
// next start's quick check and repaired by range before the login; a byte changed
// within the same size is found by "/repair"'s full check.
TEST_F(WholeInstallFlow, DamagedFilesAreRepairedBeforeTheGameStarts) {
  ASSERT_TRUE(startToTheLogin(window_));
  expectWholeGame();

  fs::remove(game() / "data" / "part2.bin");
  fs::resize_file(game() / "data" / "part5.bin", 1000);
  capture_.clear();
  ASSERT_TRUE(startToTheLogin(nextStart()));
  EXPECT_TRUE(capture_.hasLine("游戏文件缺失或损坏（2 个）：data\\part2.bin, data\\part5.bin"));
  // nginx serves ranges and holds the installed package: only the blocks
  // that hold the two files are read, never the package whole.
  EXPECT_FALSE(capture_.hasLine("修复：下载整个安装包"));
  const std::string repaired = "修复完成：2 个文件（data\\part2.bin, data\\part5.bin），按范围下载 ";
  std::int64_t fetched = -1;
  for (const auto& line : capture_.narrowLines())
    if (line.rfind(repaired, 0) == 0) fetched = std::stoll(line.substr(repaired.size()));
  ASSERT_GT(fetched, 0) << "no repair by range";
  EXPECT_LE(fetched, static_cast<std::int64_t>(fs::file_size(vyrn::test::Nginx::servedFile("launch_flow/vyrn-data.7z"))));
  expectWholeGame();

  std::string bytes = vyrn::test::readBytes(game() / "data" / "part3.bin");
  bytes[4096] ^= 1;
  vyrn::test::writeBytes(game() / "data" / "part3.bin", bytes);
  capture_.clear();
  ASSERT_TRUE(startToTheLogin(nextStart())) << "sizes alone see nothing";
  EXPECT_FALSE(capture_.hasLine("修复：下载整个安装包"));
  capture_.clear();
  auto* repair = nextStart();
  repair->mRepairRequested = true;
  ASSERT_TRUE(startToTheLogin(repair));
  EXPECT_TRUE(capture_.hasLine("游戏文件缺失或损坏（1 个）：data\\part3.bin"));
  expectWholeGame();
}

// A game an earlier launcher installed has no list (here only Game.exe, at
// the server's version): the start reads the package's list from its header
// by range, and the missing files are then repaired; when the list cannot be
// read, "/repair" fetches the whole package, which brings every file and the list.
TEST_F(WholeInstallFlow, AGameWithoutAListGetsThePackagesListByRange) {
  install(kVersionedProgram);
  ASSERT_TRUE(startToTheLogin(window_));
  EXPECT_TRUE(capture_.hasLine("已从安装包读取文件清单（7 个文件）"));
  EXPECT_FALSE(capture_.hasLine("修复：下载整个安装包"));
  expectWholeGame();
}

TEST_F(WholeInstallFlow, RepairWithoutAListFetchesTheWholePackage) {
  install(kVersionedProgram);
  window_->mRangeListRead = [](const std::string&, const std::wstring&) { return std::optional<vyrn::sdk::FileList>(); };
  window_->mRepairRequested = true;
  ASSERT_TRUE(startToTheLogin(window_));
  EXPECT_TRUE(capture_.hasLine("没有游戏文件清单，下载整个安装包修复"));
  expectWholeGame();
}

// An update package brings Game.exe alone: the files of the full package stay
// listed, so a data file deleted after the update is still repaired.
TEST_F(WholeInstallFlow, AnUpdateKeepsTheFilesItDoesNotBringListed) {
  ASSERT_TRUE(startToTheLogin(window_));
  capture_.clear();
  auto* update = nextStart();
  ASSERT_TRUE(runToTheLoginWindow([&] {
    update->OnGetGameSuccCallback("1.2.3.5", true, dataPackageUrl(), vyrn::test::Nginx::http("/launch_flow/vyrn.7z"));
  }));
  ASSERT_TRUE(capture_.hasLine("is_allow_update: true"));
  fs::remove(game() / "data" / "part1.bin");
  capture_.clear();
  ASSERT_TRUE(startToTheLogin(nextStart()));
  EXPECT_TRUE(capture_.hasLine("游戏文件缺失或损坏（1 个）：data\\part1.bin"));
  expectWholeGame();
}

// A package whose third block fails its CRC, long after Game.exe was
// written: the login never opens, Game.exe is not in place and the journal
// keeps the folder unfinished, so the next start (a good package) finishes it.
TEST_F(WholeInstallFlow, ALateCrcFailureNeverLeavesAGameThatStarts) {
  window_->OnGetGameSuccCallback("1.2.3.4", true, vyrn::test::Nginx::http("/launch_flow/vyrn-data-bad.7z"), "");
  ASSERT_TRUE(clock_.waitFor(1)) << "the failed round's pause (the test's clock ends it)";
  EXPECT_TRUE(capture_.hasLine("CRC Failed"));
  EXPECT_FALSE(capture_.hasLine("LoginWindow Notify..."));
  EXPECT_TRUE(fs::exists(journal()));
  EXPECT_EQ(VyrnGameLauncherHarrowen::GetFileVersion(temp_.narrow() + "\\vyrn\\Game.exe"), "");
  capture_.clear();
  ASSERT_TRUE(startToTheLogin(nextStart()));
  EXPECT_TRUE(capture_.hasLine("上次安装未完成，先完成安装"));
  EXPECT_TRUE(capture_.hasLine("重新下载安装包以完成安装"));
  expectWholeGame();
}

// Hard stops: the install of the data package runs in a child process (this
// program, the test below) that ends itself with TerminateProcess, as hard
// as a kill, at one file operation; then the next start runs here.
struct StopPoint {
  const char* name;
  const char* what;  // the file operation ("flush", "replace", "delete")
  const char* path;  // its path ends so
  bool update = false;  // the update package over the game at 1.0.0.1, not a first install
};

const fs::path kOlderPackageFiles = kDataPackageFiles.string() + "-old";
const fs::path kUpdatePackageFiles = kDataPackageFiles.string() + "-update";
std::string updatePackageUrl() { return vyrn::test::Nginx::http("/launch_flow/vyrn-data-update.7z"); }

const char* gStopWhat = nullptr;
std::string gStopPath;
void stopHere(const char* what, const std::wstring& path) {
  if (std::string(what) != gStopWhat) return;
  const std::string narrow = vyrn::wideToAnsi(path);
  if (narrow.size() >= gStopPath.size() && narrow.compare(narrow.size() - gStopPath.size(), gStopPath.size(), gStopPath) == 0)
    ::TerminateProcess(::GetCurrentProcess(), 9);
}

TEST_F(WholeInstallFlow, HardStopChild) {
  const char* what = std::getenv("VYRN_HARD_STOP_WHAT");
  const char* path = std::getenv("VYRN_HARD_STOP_PATH");
  const char* folder = std::getenv("VYRN_HARD_STOP_FOLDER");
  if (!what || !path || !folder) GTEST_SKIP() << "run by the hard stop tests only";
  gStopWhat = what;
  gStopPath = path;
  const std::string update = std::getenv("VYRN_HARD_STOP_UPDATE") ? updatePackageUrl() : "";
  window_->mModuleDir = folder;
  vyrn::platform::setFileEventRecorderForTests(stopHere);
  runToTheLoginWindow([&] { window_->OnGetGameSuccCallback("1.2.3.4", true, dataPackageUrl(), update); });
  vyrn::platform::setFileEventRecorderForTests(nullptr);
  FAIL() << "the install never reached " << what << " " << path;
}

class HardStop : public WholeInstallFlow, public testing::WithParamInterface<StopPoint> {
 protected:
  // Runs the child; its exit code.
  DWORD runChild() {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=WholeInstallFlow.HardStopChild";
    ::SetEnvironmentVariableA("VYRN_HARD_STOP_WHAT", GetParam().what);
    ::SetEnvironmentVariableA("VYRN_HARD_STOP_PATH", GetParam().path);
    ::SetEnvironmentVariableA("VYRN_HARD_STOP_FOLDER", temp_.narrow().c_str());
    if (GetParam().update) ::SetEnvironmentVariableA("VYRN_HARD_STOP_UPDATE", "1");
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION process{};
    const BOOL started =
        ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    for (const char* name : {"VYRN_HARD_STOP_WHAT", "VYRN_HARD_STOP_PATH", "VYRN_HARD_STOP_FOLDER", "VYRN_HARD_STOP_UPDATE"})
      ::SetEnvironmentVariableA(name, nullptr);
    if (!started) return ~0u;
    ::WaitForSingleObject(process.hProcess, 240000);
    DWORD code = ~0u;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return code;
  }
};

TEST_P(HardStop, TheNextStartLeadsToAWholeGame) {
  const std::string exe = temp_.narrow() + "\\vyrn\\Game.exe";
  if (GetParam().update) {
    ASSERT_TRUE(runToTheLoginWindow([&] {
      window_->OnGetGameSuccCallback("1.0.0.1", true, vyrn::test::Nginx::http("/launch_flow/vyrn-data-old.7z"), "");
    }));
    ASSERT_EQ(VyrnGameLauncherHarrowen::GetFileVersion(exe), "1.0.0.1");
  }
  ASSERT_EQ(runChild(), 9u) << "the child stopped at " << GetParam().name;
  const bool unfinished = fs::exists(journal());
  std::cout << GetParam().name << ": left " << filesBelow(game()).size() << " files, Game.exe "
            << (fs::exists(game() / "Game.exe") ? "present" : "absent") << ", journal "
            << (unfinished ? "present" : "absent") << ", archive " << (fs::exists(archive()) ? "kept" : "gone")
            << std::endl;
  capture_.clear();
  if (GetParam().update) {
    // The old game never started over a half-updated folder meanwhile.
    EXPECT_EQ(VyrnGameLauncherHarrowen::GetFileVersion(exe), "1.0.0.1");
    auto* next = nextStart();
    ASSERT_TRUE(runToTheLoginWindow([&] { next->OnGetGameSuccCallback("1.2.3.4", true, dataPackageUrl(), updatePackageUrl()); }));
    EXPECT_TRUE(capture_.hasLine("上次安装未完成，先完成安装"));
    auto expected = filesBelow(kOlderPackageFiles);
    for (auto& [name, content] : filesBelow(kUpdatePackageFiles)) expected[name] = content;
    EXPECT_EQ(filesBelow(game()), expected);
    EXPECT_EQ(VyrnGameLauncherHarrowen::GetFileVersion(exe), "1.2.3.4");
    EXPECT_FALSE(fs::exists(journal()));
    EXPECT_FALSE(fs::exists(archive()));
    return;
  }
  ASSERT_TRUE(startToTheLogin(nextStart()));
  if (unfinished) {
    EXPECT_TRUE(capture_.hasLine("上次安装未完成，先完成安装"));
  }
  expectWholeGame();
}

INSTANTIATE_TEST_SUITE_P(
    Points, HardStop,
    testing::Values(StopPoint{"before_the_first_file", "replace", "\\vyrn.install"},
                    StopPoint{"mid_file", "flush", "\\part3.bin.vyrn-new"},
                    StopPoint{"just_after_Game_exe", "flush", "\\part1.bin.vyrn-new"},
                    StopPoint{"after_the_last_file", "delete", "\\vyrn.install"},
                    StopPoint{"during_the_archive_deletion", "delete", "\\vyrn.cache"},
                    StopPoint{"update_mid_file_after_Game_exe", "flush", "\\part2.bin.vyrn-new", true}),
    [](const testing::TestParamInfo<StopPoint>& info) { return std::string(info.param.name); });

// Closing the main window while it unpacks stops the extraction at its next
// step and waits for it: no file is left under its staging name or cut
// short, the journal keeps the game unfinished, and nothing is reported.
TEST_F(WholeInstallFlow, ClosingTheWindowDuringTheExtractionStopsItCleanly) {
  fs::copy_file(vyrn::test::Nginx::servedFile("launch_flow/vyrn-data.7z"), archive());
  // The archive as a download leaves it: with its record.
  ASSERT_TRUE(vyrn::sdk::SourceRecord::write(vyrn::sdk::SourceRecord::pathFor(archive().wstring()),
                                             {dataPackageUrl(), static_cast<std::int64_t>(fs::file_size(archive())),
                                              "\"test\""}));
  // The extraction is held at its second file's rename until the close has begun.
  static std::mutex gateMutex;
  static std::condition_variable gateChanged;
  static bool reached = false, released = false;
  reached = released = false;
  vyrn::platform::setFileEventRecorderForTests([](const char* what, const std::wstring& path) {
    if (std::string(what) != "replace" || path.find(L"part2.bin") == std::wstring::npos) return;
    std::unique_lock<std::mutex> lock(gateMutex);
    reached = true;
    gateChanged.notify_all();
    gateChanged.wait_for(lock, 60s, [] { return released; });
  });
  window_->OnDownloadSucc(archiveText());
  {
    std::unique_lock<std::mutex> lock(gateMutex);
    ASSERT_TRUE(gateChanged.wait_for(lock, 60s, [] { return reached; }));
  }
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    BOOL handled = FALSE;
    window_->OnClose(WM_CLOSE, 0, 0, handled);
    closed = true;
  });
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(closed) << "the close waits for the extraction";
  {
    std::lock_guard<std::mutex> lock(gateMutex);
    released = true;
    gateChanged.notify_all();
  }
  closer.join();
  vyrn::platform::setFileEventRecorderForTests(nullptr);
  EXPECT_TRUE(capture_.hasLine("解压已取消"));
  EXPECT_FALSE(capture_.hasLine("解压缩成功！"));
  EXPECT_FALSE(capture_.hasLine("解压缩失败！" + archiveText()));
  EXPECT_TRUE(fs::exists(journal()));
  EXPECT_TRUE(fs::exists(archive()));
  const auto expected = filesBelow(kDataPackageFiles);
  for (const auto& [name, content] : filesBelow(game())) {
    ASSERT_EQ(expected.count(name), 1u) << name << " is no file of the package";
    EXPECT_EQ(content, expected.at(name)) << name;
  }
  EXPECT_FALSE(fs::exists(game() / "Game.exe")) << "Game.exe goes in last";
  // The next start finishes the install from the kept archive, fetching nothing.
  capture_.clear();
  ASSERT_TRUE(startToTheLogin(nextStart()));
  EXPECT_TRUE(capture_.hasLine("使用保留的安装包继续安装"));
  for (const auto& line : capture_.narrowLines()) EXPECT_EQ(line.rfind("OnDownloadStart", 0), std::string::npos);
  expectWholeGame();
}

}  // namespace
