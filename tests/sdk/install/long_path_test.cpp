// The downloader against a far server: each connection paced at 8 MiB/s, each
// answer a round trip (100 ms) after its request. A connection that asked for
// one piece at a time would idle a round trip before each next one; every
// connection here keeps receiving until its share is done (only taking over
// the end of a slower one's piece asks anew).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/install/download_peers.h"
#include "sdk/install/http_downloader.h"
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

// [first, end) a request asked for: "-" is the whole file, "bytes=A-" to its end.
std::pair<long long, long long> askedBytes(const std::string& range) {
  long long first = 0, last = -1;
  if (std::sscanf(range.c_str(), "bytes=%lld-%lld", &first, &last) < 1) return {0, kSize};
  return {first, last < 0 ? kSize : last + 1};
}

// A request for bytes inside what another connection was still receiving:
// the end of a slow piece taken over, a new request by nature.
bool takesOver(const Served& request, const std::vector<Served>& all) {
  const long long first = askedBytes(request.range).first;
  return std::any_of(all.begin(), all.end(), [&](const Served& other) {
    const auto bytes = askedBytes(other.range);
    return other.connection != request.connection && other.asked < request.asked && other.end > request.asked &&
           bytes.first < first && first < bytes.second;
  });
}

TEST(LongPathTest, NoConnectionIdlesBetweenPieces) {
  vyrn::test::TempFolder folder;
  const std::string path = folder.narrow() + "\\package.cache";
  const std::size_t before = serverLog().size();
  ObrelSdk::DownloadOptions options;
  options.connections = 2;
  ObrelSdk::HttpDownloader downloader(options);
  vyrn::test::Notices notices;
  notices.attach(downloader);
  downloader.runDownload(farUrl("/far/file.bin"), path);
  ASSERT_EQ(notices.finished().size(), 1u);
  EXPECT_TRUE(vyrn::test::readBytes(vyrn::test::fsPath(path)) == vyrn::test::patternBytes(0, kSize))
      << "the downloaded file differs";

  // A connection's line is written once its body has arrived or it was
  // closed: wait until the lines hold the file.
  std::vector<Served> lines;
  for (int tries = 0; tries < 50; ++tries) {
    lines = serverLog();
    lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
    long long sent = 0;
    for (const Served& served : lines) sent += served.range == "-" ? 0 : served.sent;
    if (sent >= kSize / 2 && lines.size() >= 3) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  std::map<int, std::vector<Served>> byConnection;
  for (const Served& served : lines) byConnection[served.connection].push_back(served);
  int carrying = 0;  // connections that carried a good part of the file
  std::string gaps;
  for (auto& [connection, requests] : byConnection) {
    std::sort(requests.begin(), requests.end(), [](const Served& a, const Served& b) { return a.asked < b.asked; });
    long long sent = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
      sent += requests[i].sent;
      if (i == 0) continue;
      // Idle from the end of one answer to the start of the next.
      const double idle = requests[i].start - requests[i - 1].end;
      if (idle > kRoundTrip / 4 && !takesOver(requests[i], lines)) {
        gaps += "connection " + std::to_string(connection) + " idled " + std::to_string(idle) + " s before " +
                requests[i].range + "; ";
      }
    }
    carrying += sent >= kSize / 4 ? 1 : 0;
  }
  EXPECT_EQ(gaps, "");
  EXPECT_EQ(carrying, 2) << "both connections carry a share";
}

}  // namespace
