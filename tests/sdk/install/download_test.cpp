// The downloader against nginx on loopback: fresh, resumed, complete and
// unmeasurable files, transfers that need several attempts, and TLS checks.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sdk/install/download_peers.h"
#include "sdk/install/http_downloader.h"
#include "support/debug_capture.h"
#include "support/file_util.h"
#include "support/pause_recorder.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using ObrelSdk::DownloadOptions;
using ObrelSdk::HttpDownloader;
using StartList = std::vector<std::pair<std::int64_t, std::int64_t>>;
using vyrn::test::Nginx;
using vyrn::test::Notices;
using vyrn::test::patternBytes;

// Progress notices of one transfer: shares of a real total, never falling.
void expectSaneProgress(const std::vector<vyrn::test::ProgressNotice>& progress, double total) {
  // Starting below zero lets the first notice pass the never-falling check whatever its done
  // value.
  double previous = -1;
  for (const auto& notice : progress) {
    EXPECT_EQ(notice.total, total);
    EXPECT_GE(notice.done, 0);
    EXPECT_LE(notice.done, total);
    // Percent must be derived from done and total, e.g. done 400 of 1000 gives exactly 40.
    EXPECT_DOUBLE_EQ(notice.percent, notice.done / total * 100.0);
    EXPECT_GE(notice.done, previous);
    previous = notice.done;
  }
}

// The access log is written as nginx finishes a request; give it a moment.
std::vector<std::string> settledRequestsFor(const std::string& uri, size_t atLeast) {
  // Polls up to 20 times at 50 ms until the expected count appears, then waits 200 ms more and
  // reads again. A late extra request is therefore counted, and callers' exact-count checks catch
  // it.
  auto lines = Nginx::requestsFor(uri);
  for (int i = 0; i < 20 && lines.size() < atLeast; ++i) {
    std::this_thread::sleep_for(50ms);
    lines = Nginx::requestsFor(uri);
  }
  std::this_thread::sleep_for(200ms);
  return Nginx::requestsFor(uri);
}

class NginxDownloadTest : public ::testing::Test {
 protected:
  // The path uses a backslash separator; fsPath converts it for filesystem calls.
  std::string localPath() const { return folder_.narrow() + "\\package.cache"; }
  std::string localBytes() const { return vyrn::test::readBytes(vyrn::test::fsPath(localPath())); }
  void writeLocal(const std::string& bytes) { vyrn::test::writeBytes(vyrn::test::fsPath(localPath()), bytes); }
  // A whole download on this thread, its notices recorded.
  void download(const std::string& url, const std::string& path) {
    HttpDownloader downloader;
    notices_.attach(downloader);
    downloader.runDownload(url, path);
  }

  vyrn::test::TempFolder folder_;
  vyrn::test::DebugCapture debug_;
  Notices notices_;
};

TEST_F(NginxDownloadTest, FreshDownloadOnItsOwnThreadEndsWithTheFinishedNotice) {
  // This downloader only holds the callbacks that notices_ installed; downloadFile runs the
  // transfer on its own thread, hence the wait before any check.
  HttpDownloader callbacks;
  notices_.attach(callbacks);
  ObrelSdk::downloadFile(Nginx::http("/file1000.bin"), localPath(), callbacks.m_DownloadStartCallBack,
                         callbacks.m_DownloadProgressCallBack, callbacks.m_DownloadSuccCallBack);
  ASSERT_TRUE(notices_.waitFinished(20s));

  // One start notice: nothing stored locally, 1000 bytes in total.
  EXPECT_EQ(notices_.starts(), (StartList{{0, 1000}}));
  const auto progress = notices_.progress();
  ASSERT_FALSE(progress.empty());
  expectSaneProgress(progress, 1000);
  EXPECT_DOUBLE_EQ(progress.back().percent, 100.0);
  EXPECT_EQ(notices_.finished(), std::vector<std::string>{localPath()});
  EXPECT_EQ(localBytes(), patternBytes(0, 1000));
  EXPECT_TRUE(debug_.hasLine("需要下载文件总大小：1000"));
  EXPECT_TRUE(debug_.hasLine("本地已下载文件大小：0"));
}

TEST_F(NginxDownloadTest, ResumesAtTheEndOfThePartialFile) {
  writeLocal(patternBytes(0, 400));
  // The access log accumulates across tests, so only requests beyond this count belong to this
  // download.
  const size_t before = Nginx::requestsFor("/file1000.bin").size();
  download(Nginx::http("/file1000.bin"), localPath());

  EXPECT_EQ(notices_.starts(), (StartList{{400, 1000}}));
  const auto progress = notices_.progress();
  ASSERT_FALSE(progress.empty());
  expectSaneProgress(progress, 1000);
  // Resumed at byte 400 of 1000, the first progress is at least 400 done and 40 percent.
  EXPECT_GE(progress.front().done, 400);
  EXPECT_GE(progress.front().percent, 40);
  EXPECT_DOUBLE_EQ(progress.back().percent, 100.0);
  EXPECT_TRUE(debug_.hasLine("本地已下载文件大小：400"));
  // No record of its source: as an earlier launcher left it, resumed as it always was.
  EXPECT_TRUE(debug_.hasLine("本地文件没有来源记录，按原文件续传"));
  const auto requests = settledRequestsFor("/file1000.bin", before + 1);
  ASSERT_EQ(requests.size(), before + 1) << "one request: it measured the file and brought the rest";
  // 600 bytes sent is exactly the remainder, 1000 minus the 400 already stored.
  EXPECT_EQ(requests.back(), "GET /file1000.bin range=[bytes=400-] status=206 sent=600");
  EXPECT_EQ(localBytes(), patternBytes(0, 1000));
  EXPECT_EQ(notices_.finished(), std::vector<std::string>{localPath()});
}

TEST_F(NginxDownloadTest, CompleteFileIsFinishedWithoutTransfer) {
  writeLocal(patternBytes(0, 1000));
  const size_t before = Nginx::requestsFor("/file1000.bin").size();
  download(Nginx::http("/file1000.bin"), localPath());

  // A complete file still gets a start notice with local equal to total, but no progress notices.
  EXPECT_EQ(notices_.starts(), (StartList{{1000, 1000}}));
  EXPECT_TRUE(notices_.progress().empty());
  EXPECT_EQ(notices_.finished(), std::vector<std::string>{localPath()});
  EXPECT_EQ(settledRequestsFor("/file1000.bin", before + 1).size(), before + 1) << "only the first request";
  EXPECT_EQ(localBytes(), patternBytes(0, 1000));
}

TEST_F(NginxDownloadTest, LocalFileLongerThanTheRemoteOneStartsAgain) {
  // 1200 bytes stored against a 1000-byte remote file: the download starts at 0 and the content is
  // replaced.
  writeLocal(std::string(1200, 'x'));
  download(Nginx::http("/file1000.bin"), localPath());

  EXPECT_TRUE(debug_.hasLine("本地已下载文件大小：1200"));
  EXPECT_EQ(notices_.starts(), (StartList{{0, 1000}}));
  EXPECT_EQ(localBytes(), patternBytes(0, 1000));
  EXPECT_EQ(notices_.finished().size(), 1u);
}

TEST_F(NginxDownloadTest, NoUsableSizeIsQueriedAgainAndNothingIsWritten) {
  struct Case {
    std::string path;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"/nolength/file1000.bin", {"需要下载文件总大小：-1"}},
      {"/missing.bin", {"下载请求失败，HTTP状态：404"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Cleared per case so a line logged by the earlier case cannot satisfy this one.
    debug_.clear();
    const size_t before = Nginx::requestsFor(c.path).size();
    vyrn::test::PauseRecorder clock(2);
    DownloadOptions options;
    options.pause = clock.function();
    options.jitter = ObrelSdk::noJitter;
    HttpDownloader downloader(options);
    notices_.attach(downloader);
    downloader.runDownload(Nginx::http(c.path), localPath());
    for (const auto& line : c.lines) EXPECT_TRUE(debug_.hasLine(line)) << line;
    // The pauses double from 1 s, and noJitter makes them exact; each of the three failed size
    // queries is one request.
    EXPECT_EQ(clock.pauses(), (std::vector<std::chrono::milliseconds>{1s, 2s, 4s}));
    EXPECT_EQ(settledRequestsFor(c.path, before + 3).size(), before + 3) << "three requests";
    // Without a usable size the local file is never created.
    EXPECT_FALSE(std::filesystem::exists(vyrn::test::fsPath(localPath())));
  }
  // Both cases attached to the same notices_, so these checks cover both runs together.
  EXPECT_TRUE(notices_.starts().empty());
  EXPECT_TRUE(notices_.progress().empty());
  EXPECT_TRUE(notices_.finished().empty());
}

TEST_F(NginxDownloadTest, BadInputIsReportedAndDownloadsNothing) {
  struct Case {
    std::string url, path, line;
  };
  const std::vector<Case> cases = {
      {"", localPath(), "下载地址为空，不下载"},
      {Nginx::http("/file1000.bin"), "", "本地文件路径为空，不下载"},
  };
  for (const auto& c : cases) {
    download(c.url, c.path);
    EXPECT_TRUE(debug_.hasLine(c.line)) << c.line;
  }
  // noTime is never attached to notices_, so the checks below concern only the two bad-input
  // cases.
  DownloadOptions zero;
  zero.attemptSeconds = 0;
  HttpDownloader noTime(zero);
  noTime.runDownload(Nginx::http("/file1000.bin"), localPath());
  EXPECT_TRUE(debug_.hasLine("下载超时设置无效：0"));
  EXPECT_TRUE(notices_.starts().empty());
  EXPECT_TRUE(notices_.finished().empty());
}

// A file that cannot be opened is the disk's failure, never the server's:
// told with the system's reason once the first answer named the file.
TEST_F(NginxDownloadTest, FileInAMissingFolderFailsTheAttemptAsAWriteFailure) {
  const std::string path = folder_.narrow() + "\\missing\\package.cache";
  HttpDownloader downloader;
  notices_.attach(downloader);
  // tryDownload runs a single attempt and returns its outcome instead of retrying.
  EXPECT_EQ(downloader.tryDownload(Nginx::http("/file1000.bin"), path), HttpDownloader::Attempt::WriteFailed);
  EXPECT_TRUE(debug_.hasLine("无法访问文件：" + path));
  // The failure happens before any start notice is sent.
  EXPECT_TRUE(notices_.starts().empty());
}

// A transfer far longer than the stall window (2 s) against a rate-limited
// location: a flowing transfer is never cut, so one request brings it all.
TEST_F(NginxDownloadTest, SlowTransferLongerThanTheStallWindowIsOneRequest) {
  // A 128 KiB body; together with the four-second floor below, the transfer must outlast two
  // 2-second attempt windows while staying one request.
  constexpr std::int64_t kSize = 128 * 1024;
  DownloadOptions options;
  options.attemptSeconds = 2;
  HttpDownloader downloader(options);
  notices_.attach(downloader);
  const size_t before = Nginx::requestsFor("/slow/file.bin").size();
  const auto began = std::chrono::steady_clock::now();
  downloader.runDownload(Nginx::http("/slow/file.bin"), localPath());
  const auto took = std::chrono::steady_clock::now() - began;

  EXPECT_EQ(notices_.starts(), (StartList{{0, kSize}}));
  const auto requests = settledRequestsFor("/slow/file.bin", before + 1);
  ASSERT_EQ(requests.size(), before + 1) << "one request";
  EXPECT_NE(requests.back().find("range=[bytes=0-] status=206 sent=" + std::to_string(kSize)), std::string::npos)
      << requests.back();
  // The absence of the timeout message shows no attempt was cut while bytes flowed.
  EXPECT_FALSE(debug_.hasLine("下载未完成：Timeout was reached"));
  EXPECT_EQ(notices_.finished().size(), 1u);
  EXPECT_EQ(localBytes(), patternBytes(0, kSize));
  EXPECT_GE(took, 4s);
}

// Sizes and offsets past 2 and 4 GiB: a sparse local prefix of a sparse
// 5 GiB file gets the last 1000 bytes resumed onto it.
TEST_F(NginxDownloadTest, PackagesPastFourGibResumeAtTheirFullOffset) {
  // 5 GiB is 5368709120 bytes, past both 2^31 and 2^32; the local prefix stops 1000 bytes short,
  // at 5368708120.
  constexpr std::int64_t kSize = std::int64_t{5} * 1024 * 1024 * 1024;
  constexpr std::int64_t kLocal = kSize - 1000;
  const auto local = vyrn::test::fsPath(localPath());
  // Creates the file empty, then resize_file extends it to kLocal without writing data.
  writeLocal("");
  std::filesystem::resize_file(local, static_cast<std::uintmax_t>(kLocal));
  const size_t before = Nginx::requestsFor("/large/package.bin").size();
  download(Nginx::http("/large/package.bin"), localPath());

  EXPECT_TRUE(debug_.hasLine("需要下载文件总大小：" + std::to_string(kSize)));
  EXPECT_EQ(notices_.starts(), (StartList{{kLocal, kSize}}));
  const auto progress = notices_.progress();
  ASSERT_FALSE(progress.empty());
  EXPECT_GE(progress.front().done, static_cast<double>(kLocal));
  EXPECT_DOUBLE_EQ(progress.back().percent, 100.0);
  const auto requests = settledRequestsFor("/large/package.bin", before + 1);
  ASSERT_EQ(requests.size(), before + 1);
  EXPECT_EQ(requests.back(),
            "GET /large/package.bin range=[bytes=" + std::to_string(kLocal) + "-] status=206 sent=1000");
  ASSERT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(local)), kSize);
  std::ifstream in(local, std::ios::binary);
  in.seekg(kLocal);
  std::string tail(1000, '\0');
  in.read(tail.data(), 1000);
  // The served tail is compared with the pattern's first 1000 bytes, not with the pattern at
  // offset kLocal.
  EXPECT_EQ(tail, patternBytes(0, 1000));
  EXPECT_EQ(notices_.finished().size(), 1u);
}

// Verification stays on for both requests; Wine's TLS does not check
// certificates, so these run natively only.
TEST_F(NginxDownloadTest, TlsPeerAndHostNameAreVerified) {
#ifdef _WIN32
  // The skip applies whenever _WIN32 is defined.
  GTEST_SKIP() << "Wine does not verify TLS certificates";
#endif
  struct Case {
    const char* what;
    std::string url;
    std::string caBundle;
    bool trusted;
  };
  const std::vector<Case> cases = {
      {"self-signed, not trusted", Nginx::https("localhost", "/file1000.bin"), "", false},
      {"trusted, other host name", Nginx::https("127.0.0.1", "/file1000.bin"), Nginx::certificateFile(), false},
      {"trusted, its host name", Nginx::https("localhost", "/file1000.bin"), Nginx::certificateFile(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without a local file and without earlier log lines.
    std::filesystem::remove(vyrn::test::fsPath(localPath()));
    debug_.clear();
    // A fresh recorder per case keeps the counts below to this case alone.
    Notices notices;
    // A refused peer fails the size query: one pause, then the test ends the retries.
    vyrn::test::PauseRecorder clock(0);
    DownloadOptions options;
    options.attemptSeconds = 5;
    options.caBundlePath = c.caBundle;
    options.pause = clock.function();
    HttpDownloader downloader(options);
    notices.attach(downloader);
    downloader.runDownload(c.url, localPath());
    // The trusted case needs only a finished file; continue skips the refusal checks.
    if (c.trusted) {
      EXPECT_EQ(notices.finished().size(), 1u);
      EXPECT_EQ(localBytes(), patternBytes(0, 1000));
      continue;
    }
    // Both refused cases expect the same curl error text, whichever check refused them.
    EXPECT_TRUE(debug_.hasLine(std::string("下载未完成：") + curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION)));
    EXPECT_EQ(clock.pauses().size(), 1u);
    EXPECT_TRUE(notices.starts().empty());
    // The transfer itself refuses the peer too, writing nothing.
    EXPECT_EQ(downloader.tryDownload(c.url, localPath()), HttpDownloader::Attempt::Failed);
    EXPECT_EQ(localBytes(), "");
    EXPECT_TRUE(notices.progress().empty());
    EXPECT_TRUE(notices.finished().empty());
  }
}

}  // namespace
