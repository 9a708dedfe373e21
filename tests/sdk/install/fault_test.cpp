// The downloader against a server that misbehaves in the ways nginx will not:
// connections reset mid-body, error pages, ranges ignored or refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sdk/install/download_peers.h"
#include "sdk/install/http_downloader.h"
#include "support/debug_capture.h"
#include "support/file_util.h"
#include "support/pause_recorder.h"
#include "support/temp_folder.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

using ObrelSdk::DownloadOptions;
using ObrelSdk::HttpDownloader;
using std::chrono::milliseconds;
using StartList = std::vector<std::pair<std::int64_t, std::int64_t>>;
using vyrn::test::FaultServer;
using vyrn::test::Notices;
using vyrn::test::patternBytes;

// Options whose pauses the test's clock records, without the random shift, so
// a test can name every wait.
DownloadOptions pacedBy(const vyrn::test::PauseRecorder& clock) {
  DownloadOptions options;
  options.pause = clock.function();
  options.jitter = ObrelSdk::noJitter;
  return options;
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override { FaultServer::reset(); }
  void TearDown() override { expectFewConnections(); }

  // However the server misbehaves, a download never opens more than 8 connections to it at once.
  static void expectFewConnections() { EXPECT_LE(FaultServer::peakConnections(), 8); }

  std::string localPath() const { return folder_.narrow() + "\\package.cache"; }
  std::string localBytes() const { return vyrn::test::readBytes(vyrn::test::fsPath(localPath())); }
  void writeLocal(const std::string& bytes) { vyrn::test::writeBytes(vyrn::test::fsPath(localPath()), bytes); }

  // Runs one download to its end and checks what every such run must give:
  // the exact file, one finished notice, progress only within the file.
  void download(DownloadOptions options = {}, HttpDownloader::RetryCallback onRetry = {}) {
    HttpDownloader downloader(std::move(options));
    notices_.attach(downloader);
    downloader.m_DownloadRetryCallBack = std::move(onRetry);
    downloader.runDownload(FaultServer::fileUrl(1000), localPath());
    EXPECT_EQ(localBytes(), patternBytes(0, 1000));
    EXPECT_EQ(notices_.finished(), std::vector<std::string>{localPath()});
    for (const auto& notice : notices_.progress()) {
      EXPECT_EQ(notice.total, 1000);
      EXPECT_GE(notice.done, 0);
      EXPECT_LE(notice.done, 1000);
    }
  }

  // One case of a table: nothing left from the case before.
  void startCase() {
    expectFewConnections();
    FaultServer::reset();
    debug_.clear();
    notices_ = Notices();
    for (const char* suffix : {"", ".parts", ".source"}) std::filesystem::remove(vyrn::test::fsPath(localPath() + suffix));
  }

  // One case of a table against a 2-connection download of the pattern:
  // the plan's actions, then the exact file and one finished notice.
  void downloadOverTwoConnections(std::int64_t size, const std::string& action) {
    FaultServer::plan("[" + action + "]");
    DownloadOptions options;
    options.connections = {2, 2};
    HttpDownloader downloader(options);
    notices_.attach(downloader);
    downloader.runDownload(FaultServer::fileUrl(size), localPath());
    EXPECT_TRUE(localBytes() == patternBytes(0, size)) << "the downloaded file differs";
    EXPECT_EQ(notices_.finished().size(), 1u);
  }

  // "bytes=N-..." -> N; -1 for a request without a range.
  static std::int64_t rangeStart(const std::string& range) {
    if (range.rfind("bytes=", 0) != 0) return -1;
    return std::stoll(range.substr(6));
  }

  std::vector<std::string> ranges() const {
    std::vector<std::string> result;
    for (const auto& request : FaultServer::requests()) result.push_back(request.range);
    return result;
  }

  vyrn::test::TempFolder folder_;
  vyrn::test::DebugCapture debug_;
  Notices notices_;
};

TEST_F(FaultTest, ConnectionResetMidBodyKeepsTheBytesAndResumes) {
  FaultServer::plan(R"([{"do": "reset", "after": 300}])");
  download();

  const auto starts = notices_.starts();
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0], std::make_pair(std::int64_t{0}, std::int64_t{1000}));
  EXPECT_EQ(starts[1], std::make_pair(std::int64_t{300}, std::int64_t{1000}));
  // The first request measured the file and its body was kept: no other request.
  EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes=0-", "bytes=300-"}));
}

// Responses that must never reach the file, on a fresh and on a resumed
// attempt: the next attempt recovers, from where the case says.
TEST_F(FaultTest, RefusedResponsesWriteNothingAndTheNextAttemptRecovers) {
  struct Case {
    const char* what;
    std::int64_t local;
    std::string action;
    std::int64_t nextStart;
    std::vector<std::string> ranges;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"error page, fresh", 0, R"({"do": "status", "status": 500, "body": "<html>server error</html>"})", 0,
       {"bytes=0-", "bytes=0-"}, "下载请求失败，HTTP状态：500"},
      {"error page, resumed", 400, R"({"do": "status", "status": 500, "body": "<html>server error</html>"})", 400,
       {"bytes=400-", "bytes=400-"}, "下载请求失败，HTTP状态：500"},
      {"not found page, resumed", 400, R"({"do": "status", "status": 404, "body": "<html>not found</html>"})", 400,
       {"bytes=400-", "bytes=400-"}, "下载请求失败，HTTP状态：404"},
      {"redirect page, resumed", 400, R"({"do": "status", "status": 302, "body": "<html>moved</html>"})", 400,
       {"bytes=400-", "bytes=400-"}, "下载请求失败，HTTP状态：302"},
      // The whole file for the resume: its body is the file from byte 0, received at once.
      {"range ignored", 400, R"({"do": "ignore_range"})", 0, {"bytes=400-"},
       "服务器未按断点续传应答（HTTP 200），从头下载"},
      // 416 once: it names the file's size, and the stored bytes are asked for again.
      {"range not satisfiable", 400, R"({"do": "unsatisfiable"})", 400, {"bytes=400-", "bytes=400-"},
       "需要下载文件总大小：1000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startCase();
    if (c.local > 0) writeLocal(patternBytes(0, c.local));
    FaultServer::plan("[" + c.action + "]");
    download();
    // Only an answer that named the file starts a transfer.
    EXPECT_EQ(notices_.starts(), (StartList{{c.nextStart, 1000}}));
    EXPECT_EQ(ranges(), c.ranges);
    EXPECT_TRUE(debug_.hasLine(c.line)) << c.line;
  }
}

// A first answer without a usable size (an error page, a chunked reply) is
// asked again after a growing pause until one measures the file.
TEST_F(FaultTest, AnAnswerWithoutASizeIsAskedAgainWithAGrowingPause) {
  struct Case {
    const char* what;
    std::string failures;
    std::vector<milliseconds> pauses;
    const char* line;
  };
  const std::string error500 = R"({"do": "status", "status": 500, "body": "<html>server error</html>"})";
  const std::vector<Case> cases = {
      {"one server error", error500, {milliseconds(1000)}, "下载失败（服务器返回 500），1000毫秒后重试"},
      {"no length", R"({"do": "chunked"})", {milliseconds(1000)}, "下载失败（服务器未返回文件大小），1000毫秒后重试"},
      {"three failures", error500 + ", " + error500 + R"(, {"do": "chunked"})",
       {milliseconds(1000), milliseconds(2000), milliseconds(4000)}, "下载失败（服务器未返回文件大小），4000毫秒后重试"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startCase();
    FaultServer::plan("[" + c.failures + "]");
    vyrn::test::PauseRecorder clock(10);
    DownloadOptions options = pacedBy(clock);
    std::vector<milliseconds> announced;
    download(options, [&](const vyrn::sdk::RetryCause&, milliseconds pause) { announced.push_back(pause); });
    EXPECT_EQ(clock.pauses(), c.pauses);
    EXPECT_EQ(announced, c.pauses);
    EXPECT_EQ(notices_.starts(), (StartList{{0, 1000}}));
    // The failed requests, then the one that measured the file and brought it.
    EXPECT_EQ(FaultServer::requests().size(), c.pauses.size() + 1);
    EXPECT_TRUE(debug_.hasLine(c.line)) << c.line;
  }
}

// Two connections to a 2 MiB file: the second asks for the file's second half.
TEST_F(FaultTest, LaterPieceServedBadlyOrCutOff) {
  constexpr std::int64_t kSize = 2 * 1024 * 1024;
  constexpr std::int64_t kHalf = kSize / 2;
  constexpr std::int64_t kCutAfter = 300000;
  struct Case {
    const char* what;
    std::string action;
    size_t attempts;
    std::string line;
    bool cut;  // the second half's connection is reset after kCutAfter bytes
  };
  const std::vector<Case> cases = {
      // The whole file for a range: one stream from then on, from the intact prefix.
      {"range ignored", R"({"do": "ignore_range", "from": 1})", 2,
       "服务器分段应答不符（HTTP 200），改为单连接下载", false},
      // Another connection takes over the rest of the piece in the same attempt.
      // The reset hits the second half's own request, and no other.
      {"reset mid-piece", R"({"do": "reset", "after": 300000, "from": 1048576, "below": 1048577})", 1, "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startCase();
    downloadOverTwoConnections(kSize, c.action);
    EXPECT_EQ(notices_.starts().size(), c.attempts);
    EXPECT_FALSE(std::filesystem::exists(vyrn::test::fsPath(localPath() + ".parts")));
    if (!c.line.empty()) {
      EXPECT_TRUE(debug_.hasLine(c.line)) << c.line;
    }
    const auto asked = ranges();
    EXPECT_NE(std::find(asked.begin(), asked.end(), "bytes=" + std::to_string(kHalf) + "-"), asked.end())
        << "the second connection asked for the second half";
    if (c.cut) {
      // A later request takes over the rest of the cut piece, from what that
      // connection had read: at most the bytes sent before the reset, fewer
      // when the reset overtook bytes still unread in the socket. A split of
      // the piece starts beyond its midpoint, so it cannot be taken for one.
      const auto first = std::find(asked.begin(), asked.end(), "bytes=" + std::to_string(kHalf) + "-");
      const bool takenOver = first != asked.end() && std::any_of(std::next(first), asked.end(), [&](const std::string& range) {
        const auto start = rangeStart(range);
        return start >= kHalf && start <= kHalf + kCutAfter;
      });
      EXPECT_TRUE(takenOver) << "no request took over the cut piece: " << ::testing::PrintToString(asked);
    }
  }
}

// A range answered wrongly. Only another total may mean another file: it is
// asked again before anything is dropped; a wrong range or one that does not
// say which bytes it holds is refused, and the download goes on in one
// stream from what is stored. Either piece: the one that continues the local
// file (whose answer measures the file), or a later one.
TEST_F(FaultTest, WrongRangeAnswersCostNoStoredBytes) {
  constexpr std::int64_t kSize = 2 * 1024 * 1024;
  constexpr std::int64_t kLocal = 400;
  const std::string oneStream = "服务器分段应答不符（HTTP 206），改为单连接下载";
  const std::string changed = "服务器文件已变化（HTTP 206），重新查询大小并从头下载";
  const std::string askedAgain = "服务器应答了另一版本的文件（HTTP 206），重新查询后再试";
  struct Case {
    const char* what;
    std::string action;
    std::string line;
    bool keepsStored = true;
  };
  // "below" picks the resume at byte 400, "from" the later piece.
  const std::vector<Case> cases = {
      {"first piece, same total, wrong range", R"({"do": "wrong_range", "below": 1000})", oneStream},
      // The first answer measures the file: every later one contradicts it,
      // and after asking again the stored bytes go.
      {"first piece, another total", R"({"do": "other_total", "below": 1000})", "", false},
      {"first piece, 206 without Content-Range", R"({"do": "no_content_range", "below": 1000})", oneStream},
      {"later piece, same total, wrong range", R"({"do": "wrong_range", "from": 1000})", oneStream},
      {"later piece, another total", R"({"do": "other_total", "from": 1000})", askedAgain},
      {"later piece, 206 without Content-Range", R"({"do": "no_content_range", "from": 1000})", oneStream},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startCase();
    writeLocal(patternBytes(0, kLocal));
    downloadOverTwoConnections(kSize, c.action);
    if (!c.line.empty()) {
      EXPECT_TRUE(debug_.hasLine(c.line)) << c.line;
    }
    const auto starts = notices_.starts();
    ASSERT_FALSE(starts.empty());
    EXPECT_EQ(ranges().front(), "bytes=" + std::to_string(kLocal) + "-");
    if (!c.keepsStored) continue;
    for (const auto& start : starts) EXPECT_GE(start.first, kLocal) << "stored bytes were given up";
    EXPECT_FALSE(debug_.hasLine(changed));
  }
}

// Paced so that one transfer takes four stall windows: a flowing transfer
// is never cut, whether the server serves ranges or answers every request
// with the whole file. An attempt ends only when it stalls, and one that
// brought bytes is resumed.
TEST_F(FaultTest, AFlowingTransferIsNeverCut) {
  constexpr std::int64_t kSize = 256 * 1024;
  constexpr long kAttemptSeconds = 1;
  struct Case {
    const char* what;
    std::string query;
    std::string plan;
    StartList starts;
    std::vector<std::string> ranges;
    bool startedOver;
  };
  const std::vector<Case> cases = {
      {"ranges served", "&rate=65536", "[]", {{0, kSize}}, {"bytes=0-"}, false},
      {"ranges ignored", "&ranges=0&rate=65536", "[]", {{0, kSize}}, {"bytes=0-"}, false},
      // Silent mid-body: the attempt ends as stalled, and the resume is
      // answered with the whole file, received from byte 0.
      {"ranges ignored, stalls once", "&ranges=0&rate=65536", R"([{"do": "stall", "after": 100000, "seconds": 4}])",
       {{0, kSize}, {0, kSize}}, {"bytes=0-", "bytes=100000-"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startCase();
    FaultServer::plan(c.plan);
    DownloadOptions options;
    options.attemptSeconds = kAttemptSeconds;
    options.connections = {1, 1};
    HttpDownloader downloader(options);
    notices_.attach(downloader);
    const auto began = std::chrono::steady_clock::now();
    downloader.runDownload(FaultServer::fileUrl(kSize) + c.query, localPath());
    const auto took = std::chrono::steady_clock::now() - began;

    EXPECT_TRUE(localBytes() == patternBytes(0, kSize)) << "the downloaded file differs";
    EXPECT_EQ(notices_.finished().size(), 1u);
    EXPECT_EQ(notices_.starts(), c.starts);
    EXPECT_EQ(ranges(), c.ranges);
    EXPECT_EQ(debug_.hasLine("服务器未按断点续传应答（HTTP 200），从头下载"), c.startedOver);
    // Only the stall ends an attempt.
    EXPECT_EQ(debug_.hasLine("下载未完成：Timeout was reached"), c.startedOver) << "a flowing transfer was cut";
    EXPECT_GE(took, std::chrono::seconds(3 * kAttemptSeconds));
    ASSERT_FALSE(notices_.progress().empty());
    EXPECT_DOUBLE_EQ(notices_.progress().back().percent, 100.0);
  }
}

TEST_F(FaultTest, PauseThatGivesUpEndsTheDownloadWithoutNotices) {
  FaultServer::plan(R"([{"do": "status", "status": 503}, {"do": "status", "status": 503}])");
  vyrn::test::PauseRecorder clock(1);
  DownloadOptions options = pacedBy(clock);
  HttpDownloader downloader(options);
  notices_.attach(downloader);
  downloader.runDownload(FaultServer::fileUrl(1000), localPath());
  EXPECT_EQ(clock.pauses(), (std::vector<milliseconds>{milliseconds(1000), milliseconds(2000)}));
  EXPECT_TRUE(debug_.hasLine("下载不再重试"));
  EXPECT_TRUE(notices_.starts().empty());
  EXPECT_TRUE(notices_.finished().empty());
  EXPECT_FALSE(std::filesystem::exists(vyrn::test::fsPath(localPath())));
}

// A server that sheds load (429, 503) says how long to stay away: seconds or
// an HTTP date, obeyed up to ten minutes and told as the wait, whether the
// size query or the transfer met it.
TEST_F(FaultTest, RetryAfterIsObeyedAndTold) {
  struct Case {
    const char* what;
    std::int64_t local;  // bytes stored before: the transfer meets the answer
    std::string answer;
    milliseconds least, most;
  };
  const std::vector<Case> cases = {
      {"429, seconds, size query", 0, R"({"do": "status", "status": 429, "retry_after": 7})", milliseconds(7000),
       milliseconds(7000)},
      // The date is against the answer's own Date, which may fall in the next second.
      {"503, a date, size query", 0, R"({"do": "status", "status": 503, "retry_after": 8, "as_date": true})",
       milliseconds(7000), milliseconds(8000)},
      {"429, seconds, transfer", 400, R"({"do": "status", "status": 429, "retry_after": 3, "ranged": true})",
       milliseconds(3000), milliseconds(3000)},
      {"an hour, capped at ten minutes", 0, R"({"do": "status", "status": 429, "retry_after": 3600})",
       milliseconds(600000), milliseconds(600000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startCase();
    if (c.local > 0) writeLocal(patternBytes(0, c.local));
    FaultServer::plan("[" + c.answer + "]");
    vyrn::test::PauseRecorder clock(5);
    std::vector<std::pair<long, milliseconds>> told;
    download(pacedBy(clock), [&](const vyrn::sdk::RetryCause& cause, milliseconds pause) {
      told.emplace_back(cause.status, pause);
    });
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].first, c.answer.find("503") != std::string::npos ? 503 : 429);
    EXPECT_GE(told[0].second, c.least);
    EXPECT_LE(told[0].second, c.most);
  }
}

// A later piece met with 429: the count halves at once, and the download
// ends on the one connection left.
TEST_F(FaultTest, A429HalvesTheConnections) {
  downloadOverTwoConnections(2 * 1024 * 1024, R"({"do": "status", "status": 429, "retry_after": 1, "from": 1048576})");
  EXPECT_TRUE(debug_.hasLine("服务器要求减少连接，下载连接数上限：1"));
}

// A 206 tagged otherwise (a node of a farm, or a file replaced) is measured
// and asked again before a stored byte is dropped: once keeps the bytes, two
// in a row start over.
TEST_F(FaultTest, AnotherTagOnceIsAskedAgainAndTwiceInARowStartsOver) {
  const std::string otherNode = R"({"do": "etag", "etag": "b", "ranged": true})";
  const std::string cut = R"({"do": "reset", "after": 300})";
  struct Case {
    const char* what;
    std::string plan;
    StartList starts;
    bool startedOver;
  };
  const std::vector<Case> cases = {
      {"once", cut + ", " + otherNode, {{0, 1000}, {300, 1000}}, false},
      // The file is "b" from then on: its bytes from byte 0.
      {"twice in a row", cut + ", " + otherNode + ", " + otherNode + R"(, {"do": "etag", "etag": "b", "for_seconds": 30})",
       {{0, 1000}, {0, 1000}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    startCase();
    FaultServer::plan("[" + c.plan + "]");
    vyrn::test::PauseRecorder clock(20);
    HttpDownloader downloader(pacedBy(clock));
    notices_.attach(downloader);
    downloader.runDownload(FaultServer::fileUrl(1000) + "&etag=a", localPath());
    EXPECT_EQ(localBytes(), patternBytes(0, 1000));
    EXPECT_EQ(notices_.starts(), c.starts);
    EXPECT_TRUE(debug_.hasLine("服务器应答了另一版本的文件（HTTP 206），重新查询后再试"));
    EXPECT_EQ(debug_.hasLine("服务器文件已变化（HTTP 206），从头下载"), c.startedOver);
  }
}

// A farm whose nodes tag the same bytes otherwise, met twice in a row at
// every resume: after two start-overs the size alone names the file, over
// one connection without If-Range. The record keeps the file's validator,
// so the next run resumes with If-Range, not from byte 0.
TEST_F(FaultTest, TheSizeAloneKeepsTheRecordsValidatorForTheNextRun) {
  const std::string otherNode = R"({"do": "etag", "etag": "b", "ranged": true})";
  const std::string cut = R"({"do": "reset", "after": 300})";
  // A transfer of "a" cut after 300 bytes, then "b" twice: the bytes start
  // over with "b", cut after 300 bytes; then "a" twice.
  const std::string nodeA = R"({"do": "etag", "etag": "a", "ranged": true})";
  const std::string cutB = R"({"do": "reset", "after": 300, "etag": "b"})";
  FaultServer::plan("[" + cut + ", " + otherNode + ", " + otherNode + ", " + cutB + ", " + nodeA + ", " + nodeA + ", " +
                    cut + "]");
  const std::string url = FaultServer::fileUrl(1000) + "&etag=a";
  {
    // The run stops at the pause after the size alone stored its first bytes.
    vyrn::test::PauseRecorder clock(4);
    HttpDownloader downloader(pacedBy(clock));
    downloader.runDownload(url, localPath());
    EXPECT_TRUE(debug_.hasLine("本次运行已从头下载2次，改为单连接按文件大小续传"));
    ASSERT_EQ(localBytes(), patternBytes(0, 300));
    EXPECT_EQ(FaultServer::requests().back().ifRange, "") << "no If-Range by the size alone";
  }
  FaultServer::reset();
  debug_.clear();
  vyrn::test::PauseRecorder clock(5);
  HttpDownloader downloader(pacedBy(clock));
  notices_.attach(downloader);
  downloader.runDownload(url, localPath());
  EXPECT_EQ(localBytes(), patternBytes(0, 1000));
  EXPECT_EQ(notices_.starts(), (StartList{{300, 1000}}));
  const auto requests = FaultServer::requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].range, "bytes=300-");
  EXPECT_EQ(requests[0].ifRange, "\"a\"");
}

// A CDN's link that expires (refused with 403 from then on): after two
// refusals in a row the download hands back for a fresh link, and on that
// one the stored bytes resume; no byte is fetched twice.
TEST_F(FaultTest, AnExpiredLinkIsHandedBackAndTheFreshOneResumes) {
  using Clock = std::chrono::system_clock;
  const auto expiry = Clock::now() + std::chrono::seconds(2);
  const auto unixTime = [](Clock::time_point at) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count() + 1);
  };
  FaultServer::plan(R"([{"do": "reset", "after": 300}])");
  std::vector<milliseconds> pauses;
  DownloadOptions options;
  options.jitter = ObrelSdk::noJitter;
  // Real time passes the link's expiry at the first pause; the rest return at once.
  options.pause = [&](milliseconds pause) {
    pauses.push_back(pause);
    std::this_thread::sleep_until(expiry + std::chrono::milliseconds(1200));
    return pauses.size() < 10;
  };
  std::vector<vyrn::sdk::RetryCause> handedBack;
  {
    HttpDownloader downloader(options);
    downloader.m_DownloadLinkRefusedCallBack = [&](const vyrn::sdk::RetryCause& cause) { handedBack.push_back(cause); };
    downloader.runDownload(FaultServer::fileUrl(1000, "pkg.7z") + "&expires=" + unixTime(expiry), localPath());
  }
  ASSERT_EQ(handedBack.size(), 1u);
  EXPECT_EQ(handedBack[0].status, 403);
  EXPECT_TRUE(debug_.hasLine("下载地址被拒绝（HTTP 403），重新查询资源包"));
  // The first refusal is paced as any; the second hands back at once.
  EXPECT_EQ(pauses, (std::vector<milliseconds>{milliseconds(500), milliseconds(1000)}));
  ASSERT_EQ(localBytes(), patternBytes(0, 300));

  FaultServer::reset();
  HttpDownloader downloader(options);
  notices_.attach(downloader);
  downloader.runDownload(FaultServer::fileUrl(1000, "pkg.7z") + "&expires=" + unixTime(Clock::now() + std::chrono::hours(1)),
                         localPath());
  EXPECT_EQ(localBytes(), patternBytes(0, 1000));
  EXPECT_EQ(notices_.starts(), (StartList{{300, 1000}}));
  EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes=300-"}));
}

// A link signed in its path ("/<time>/<hash>/pkg.7z") is new at every start:
// the file's name, size and validator still name the stored bytes.
TEST_F(FaultTest, ALinkSignedInItsPathResumesAcrossAStop) {
  FaultServer::plan(R"([{"do": "reset", "after": 300}])");
  {
    vyrn::test::PauseRecorder clock(0);  // the stop: no retry after the first attempt
    HttpDownloader downloader(pacedBy(clock));
    downloader.runDownload(FaultServer::fileUrl(1000, "1797240000/5a7f3c/pkg.7z") + "&etag=a", localPath());
  }
  ASSERT_EQ(localBytes(), patternBytes(0, 300));
  FaultServer::reset();
  vyrn::test::PauseRecorder clock(5);
  HttpDownloader downloader(pacedBy(clock));
  notices_.attach(downloader);
  downloader.runDownload(FaultServer::fileUrl(1000, "1797250000/9b1e42/pkg.7z") + "&etag=a", localPath());
  EXPECT_EQ(localBytes(), patternBytes(0, 1000));
  EXPECT_EQ(notices_.starts(), (StartList{{300, 1000}}));
  EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes=300-"}));
}

// A single stream that is again answered with another range than it asked
// for keeps what it has stored, and asks again at the pace of any refusal.
TEST_F(FaultTest, ASecondWrongRangeKeepsTheStoredPrefix) {
  writeLocal(patternBytes(0, 400));
  const std::string wrong = R"({"do": "wrong_range", "ranged": true})";
  FaultServer::plan("[" + wrong + ", " + wrong + "]");
  vyrn::test::PauseRecorder clock(20);
  DownloadOptions options = pacedBy(clock);
  options.connections = {1, 1};
  download(options);
  EXPECT_EQ(notices_.starts(), (StartList{{400, 1000}}));
  EXPECT_TRUE(debug_.hasLine("服务器分段应答仍不符（HTTP 206），保留已下载部分，稍后重试"));
  EXPECT_EQ(clock.pauses(), (std::vector<milliseconds>{milliseconds(1000), milliseconds(2000)}));
}

// A write that fails with room on the disk (a FAT32 volume past 4 GiB, a
// locked file; here a file size limit): told with the system's reason and
// paced like any failure, with the stored bytes kept; never the room wait.
TEST_F(FaultTest, AWriteFailureWithRoomIsToldWithTheSystemsReasonAndPaced) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a file size limit";
#else
  struct Limit {
    rlimit before{};
    Limit() {
      std::signal(SIGXFSZ, SIG_IGN);
      getrlimit(RLIMIT_FSIZE, &before);
      rlimit small = before;
      small.rlim_cur = 400;
      setrlimit(RLIMIT_FSIZE, &small);
    }
    ~Limit() { setrlimit(RLIMIT_FSIZE, &before); }
  };
  vyrn::test::PauseRecorder clock(3);
  DownloadOptions options = pacedBy(clock);
  HttpDownloader downloader(options);
  notices_.attach(downloader);
  std::vector<std::string> told;
  downloader.m_DownloadRetryCallBack = [&](const vyrn::sdk::RetryCause& cause, milliseconds) {
    told.push_back(vyrn::sdk::waitText(cause, 1));
  };
  {
    Limit limit;
    downloader.runDownload(FaultServer::fileUrl(1000), localPath());
  }
  EXPECT_EQ(clock.pauses(), (std::vector<milliseconds>{milliseconds(1000), milliseconds(2000), milliseconds(4000),
                                                      milliseconds(8000)}));
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.front(), "无法写入文件（" + std::string(std::strerror(EFBIG)) + "），1 秒后重试");
  EXPECT_EQ(localBytes(), patternBytes(0, 400)) << "the bytes stored before stay";
  EXPECT_EQ(notices_.starts().back(), std::make_pair(std::int64_t{400}, std::int64_t{1000}));
  EXPECT_TRUE(notices_.finished().empty());
#endif
}

}  // namespace
