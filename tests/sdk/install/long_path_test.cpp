// The downloader against a far server: each connection paced at 8 MiB/s, each
// answer a round trip (100 ms) after its request. A connection that asked for
// one piece at a time would idle a round trip before each next one; here each
// stream keeps receiving, its next piece asked ahead on another connection.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/install/connection_tuner.h"
#include "sdk/install/download_peers.h"
#include "sdk/install/download_writer.h"
#include "sdk/install/http_downloader.h"
#include "sdk/install/piece_planner.h"
#include "sdk/install/segmented_transfer.h"
#include "support/file_util.h"
#include "support/temp_folder.h"

namespace {

constexpr double kRoundTrip = 0.1;  // seconds, as the fixture starts the server
constexpr std::int64_t kSize = 16 * 1024 * 1024;

std::string farUrl(const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(VYRN_DOWNLOAD_FAR_PORT) + path;
}

// One line of the server's log: a request and when its body went out.
struct Served {
  int connection = 0;
  std::string range;
  double asked = 0, start = 0, end = 0;
  long long sent = 0;
};

std::vector<Served> serverLog() {
  std::vector<Served> lines;
  std::istringstream log(vyrn::test::httpGet(farUrl("/_log")));
  for (std::string line; std::getline(log, line);) {
    Served served;
    char range[64] = {};
    if (std::sscanf(line.c_str(), "conn=%d range=%63s asked=%lf start=%lf end=%lf sent=%lld", &served.connection,
                    range, &served.asked, &served.start, &served.end, &served.sent) == 6) {
      served.range = range;
      lines.push_back(served);
    }
  }
  return lines;
}

// How long fewer than `streams` answers were arriving at once, between the
// moment that many first were and the end of the next-to-last answer (after
// which nothing is left to share).
double shortOfStreams(const std::vector<Served>& lines, int streams) {
  std::vector<std::pair<double, int>> events;  // time, +1 an answer begins, -1 it ends
  std::vector<double> ends;
  for (const Served& served : lines) {
    events.emplace_back(served.start, +1);
    events.emplace_back(served.end, -1);
    ends.push_back(served.end);
  }
  if (ends.size() < 2) return 0;
  std::sort(events.begin(), events.end());
  std::sort(ends.begin(), ends.end());
  const double until = ends[ends.size() - 2];
  double since = -1, short_ = 0, last = 0;
  int sending = 0;
  for (const auto& [at, change] : events) {
    if (since >= 0 && sending < streams) short_ += std::min(at, until) - std::max(last, since);
    if (at >= until) break;
    sending += change;
    last = at;
    if (since < 0 && sending >= streams) since = at;
  }
  return short_;
}

// The server's lines since `before` once they hold the file, the first
// (asked first) left out with `skipFirst`. A line is written once its body
// has arrived or its connection was closed.
std::vector<Served> piecesServed(std::size_t before, bool skipFirst) {
  std::vector<Served> lines;
  for (int tries = 0; tries < 50; ++tries) {
    lines = serverLog();
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
    std::sort(lines.begin(), lines.end(), [](const Served& a, const Served& b) { return a.asked < b.asked; });
    if (skipFirst && !lines.empty()) lines.erase(lines.begin());
    long long sent = 0;
    for (const Served& served : lines) sent += served.sent;
    if (sent >= kSize) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return lines;
}

// The timing of answers is checked in the plain native build only: under
// Wine on a busy machine the emulated sockets' timing drowns the tenths of a
// second these tests measure, and a sanitizer's slowdown delays the loop that
// asks ahead by as much; the download's core is the same code.
#if !defined(_WIN32) && !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
constexpr bool kTimed = true;
#else
constexpr bool kTimed = false;
#endif

#if !defined(_WIN32)
// The transfer alone, two streams and a window of three 4 MiB pieces, so
// that each stream has more than one piece: each next one must be asked
// while the one before still arrives.
TEST(LongPathTest, EachStreamHandsItsNextPieceToASuccessorInTime) {
  constexpr std::int64_t kPiece = 4 * 1024 * 1024;
  const std::size_t before = serverLog().size();
  std::string received(kSize, '\0');
  vyrn::sdk::PiecePlanner planner(0, kSize, {}, kPiece, 3 * kPiece);
  vyrn::sdk::ConnectionTuner tuner(vyrn::sdk::ConnectionLimits{2, 2});
  vyrn::sdk::DownloadWriter writer(
      [&received](std::int64_t offset, const char* data, std::size_t size) {
        received.replace(static_cast<std::size_t>(offset), size, data, size);
        return true;
      },
      6, 128 * 1024);
  ASSERT_TRUE(writer.start());
  vyrn::sdk::SegmentedTransfer::Settings settings;
  settings.url = farUrl("/far/file.bin");
  settings.total = kSize;
  vyrn::sdk::LongPath far;
  far.answered(vyrn::sdk::kLongPathWait, true);
  settings.path = &far;
  settings.handOff = true;
  vyrn::sdk::SegmentedTransfer transfer(settings, planner, tuner, writer);
  EXPECT_EQ(transfer.run(nullptr), vyrn::sdk::SegmentedTransfer::Outcome::Complete);
  ASSERT_TRUE(writer.finish());
  EXPECT_TRUE(received == vyrn::test::patternBytes(0, kSize)) << "the received bytes differ";

  const std::vector<Served> lines = piecesServed(before, false);
  EXPECT_GE(lines.size(), 4u) << "four pieces at least";
  if (kTimed) {
    const double gap = shortOfStreams(lines, 2);
    EXPECT_LT(gap, kRoundTrip / 2) << "fewer than two answers arrived for " << gap << " s";
  }
}

#endif

// The whole download: the exact file, both streams carry pieces, and
// (natively) every stream keeps receiving.
TEST(LongPathTest, NoConnectionIdlesBetweenPieces) {
  vyrn::test::TempFolder folder;
  const std::string path = folder.narrow() + "\\package.cache";
  const std::size_t before = serverLog().size();
  ObrelSdk::DownloadOptions options;
  options.connections = {2, 2};
  ObrelSdk::HttpDownloader downloader(options);
  vyrn::test::Notices notices;
  notices.attach(downloader);
  downloader.runDownload(farUrl("/far/file.bin"), path);
  ASSERT_EQ(notices.finished().size(), 1u);
  EXPECT_TRUE(vyrn::test::readBytes(vyrn::test::fsPath(path)) == vyrn::test::patternBytes(0, kSize))
      << "the downloaded file differs";

  const std::vector<Served> lines = piecesServed(before, false);
  ASSERT_GE(lines.size(), 2u);
  if (kTimed) {
    // Each connection is opened by the request that uses it: its first
    // answer costs the handshake and the request, and no more.
    for (std::size_t i = 0; i < 2; ++i)
      EXPECT_LT(lines[i].start - lines[i].asked, 2.5 * kRoundTrip)
          << "piece " << lines[i].range << " on a new connection";
    // Each of the two streams goes on receiving across its pieces: the next
    // one is asked an answer's wait ahead, on another connection. The second
    // stream is asked once the first answer measured the file, so the
    // streams' first pieces end less evenly than the transfer alone's above.
    const double gap = shortOfStreams(lines, 2);
    EXPECT_LT(gap, kRoundTrip) << "fewer than two answers arrived for " << gap << " s";
  }
  std::map<int, long long> byConnection;
  for (const Served& served : lines) byConnection[served.connection] += served.sent;
  int carrying = 0;  // connections that carried a good part of the file
  for (const auto& entry : byConnection) carrying += entry.second >= kSize / 8 ? 1 : 0;
  EXPECT_GE(carrying, 2) << "both streams carry pieces";
}

// With the launcher's own tuning over a long path (every connection opened
// at once, successors handed the next pieces), the server never sees more
// than 8 at once.
TEST(LongPathTest, NeverMoreThanEightConnectionsAtOnce) {
  vyrn::test::TempFolder folder;
  const std::string path = folder.narrow() + "\\package.cache";
  vyrn::test::httpGet(farUrl("/_peak"));
  ObrelSdk::HttpDownloader downloader;
  vyrn::test::Notices notices;
  notices.attach(downloader);
  downloader.runDownload(farUrl("/far/file.bin"), path);
  ASSERT_EQ(notices.finished().size(), 1u);
  EXPECT_TRUE(vyrn::test::readBytes(vyrn::test::fsPath(path)) == vyrn::test::patternBytes(0, kSize));
  EXPECT_LE(std::stoi(vyrn::test::httpGet(farUrl("/_peak"))), 8);
}

// A file of a few pieces (16 MiB: four) over a long path uses one or two
// connections, however many the download may use, and no HEAD goes out.
TEST(LongPathTest, AFileOfAFewPiecesUsesAtMostTwoConnections) {
  vyrn::test::TempFolder folder;
  const std::string path = folder.narrow() + "\\package.cache";
  vyrn::test::httpGet(farUrl("/_peak"));
  const std::size_t before = serverLog().size();
  ObrelSdk::HttpDownloader downloader;
  vyrn::test::Notices notices;
  notices.attach(downloader);
  downloader.runDownload(farUrl("/far/file.bin"), path);
  ASSERT_EQ(notices.finished().size(), 1u);
  EXPECT_LE(std::stoi(vyrn::test::httpGet(farUrl("/_peak"))), 2);
  // The first request measured the file and carried its first bytes.
  const std::vector<Served> lines = piecesServed(before, false);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.front().range.find("0-"), std::string::npos) << lines.front().range;
  EXPECT_GT(lines.front().sent, 0);
}

}  // namespace
