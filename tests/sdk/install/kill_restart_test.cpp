// A download killed at random points and started again each time ends with
// the exact remote file: the local file is always a prefix of it, also while
// several connections fetch pieces ahead of its end.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "device/text_encoding.h"
#include "sdk/install/download_peers.h"
#include "sdk/install/remote_file.h"
#include "support/file_util.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;

#ifndef _WIN32
pid_t startProbe(const std::string& url, const std::string& path, const char* connections) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, STDERR_FILENO);  // the speed lines
    ::execl(VYRN_DOWNLOAD_PROBE, VYRN_DOWNLOAD_PROBE, url.c_str(), path.c_str(), connections,
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}

struct KillCase {
  const char* what;
  const char* uri;
  std::int64_t size;
  const char* connections;
  int kills;
  int earliestMs, latestMs;
  bool piecesAhead;  // several connections: some kill must find a side file
};

// kill -9 at random moments, a check of the file after each, then a resume to the end.
void killAndResume(const KillCase& c) {
  SCOPED_TRACE(c.what);
  vyrn::test::TempFolder folder;
  const std::string path = folder.narrow() + "/package.cache";
  const std::string side = path + ".parts";
  const std::string url = vyrn::test::Nginx::http(c.uri);

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> killAfterMs(c.earliestMs, c.latestMs);

  int partialKills = 0;
  int sideFileKills = 0;
  std::int64_t previous = 0;
  for (int run = 0; run < c.kills; ++run) {
    const pid_t pid = startProbe(url, path, c.connections);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::error_code error;
    const auto length = static_cast<std::int64_t>(std::filesystem::file_size(path, error));
    if (error) continue;  // killed before the file was made
    if (std::filesystem::exists(side)) ++sideFileKills;
    // What the record claimed as on the disk is never given up; bytes past
    // the claim may be, as a power cut could have left them unwritten.
    EXPECT_GE(length, previous);
    ASSERT_TRUE(vyrn::test::readBytes(path) == vyrn::test::patternBytes(0, length)) << "not a prefix after kill " << run;
    std::int64_t claimed = -1;
    vyrn::sdk::SourceRecord::read(vyrn::ansiToWide(path + ".source"), &claimed);
    EXPECT_LE(claimed, length);
    previous = std::max<std::int64_t>(0, claimed);
    if (length > 0 && length < c.size) ++partialKills;
    if (length == c.size) {
      // Finished before the kill: start over so later kills land mid-transfer again.
      std::filesystem::remove(path);
      std::filesystem::remove(side);
      previous = 0;
    }
  }
  EXPECT_GT(partialKills, 0) << "no kill landed mid-transfer";
  if (c.piecesAhead) {
    EXPECT_GT(sideFileKills, 0) << "no kill left bytes fetched ahead";
  } else {
    EXPECT_EQ(sideFileKills, 0) << "one stream never fetches ahead";
  }

  const pid_t pid = startProbe(url, path, c.connections);
  ASSERT_GT(pid, 0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(vyrn::test::readBytes(path) == vyrn::test::patternBytes(0, c.size)) << "the resumed file differs";
  EXPECT_FALSE(std::filesystem::exists(side));
}
#endif

TEST(DownloadKillRestart, KilledDownloadsResumeToTheExactFile) {
#ifdef _WIN32
  GTEST_SKIP() << "signals a child process; runs natively";
#else
  const KillCase cases[] = {
      // One stream stores in 1 MiB buffers, two seconds apart at 512 KiB/s.
      {"one stream", "/paced/file.bin", 6 * 1024 * 1024, "1", 3, 2300, 3500, false},
      // Pieces over four connections at 512 KiB/s each (3 s for the file): a
      // few hundred ms per run, later ones for a busy machine's slow start.
      {"four connections", "/paced/file.bin", 6 * 1024 * 1024, "4", 20, 30, 700, true},
  };
  for (const auto& c : cases) killAndResume(c);
#endif
}

// The order of the system calls a whole download makes, as strace sees
// them: every record that claims the archive's bytes is written (renamed into
// place, or its claim rewritten in place) only after the archive's last write
// was flushed to the disk.
TEST(DownloadDurability, TheArchiveIsFlushedBeforeItsRecordClaimsItsBytes) {
#ifdef _WIN32
  GTEST_SKIP() << "traces the system calls of a child process; runs natively";
#else
  vyrn::test::TempFolder folder;
  const std::string path = folder.narrow() + "/package.cache";
  const std::string trace = folder.narrow() + "/calls.txt";
  const std::string command = "strace -f -qq -o '" + trace +
                              "' -e trace=openat,write,pwrite64,fsync,fdatasync,close,rename,renameat,renameat2 " +
                              VYRN_DOWNLOAD_PROBE + " '" + vyrn::test::Nginx::http("/paced/file.bin") + "' '" + path +
                              "' 1 2>/dev/null";
  if (std::system(command.c_str()) != 0 && !std::filesystem::exists(trace))
    GTEST_SKIP() << "strace cannot trace here";
  ASSERT_TRUE(vyrn::test::readBytes(path) == vyrn::test::patternBytes(0, 6 * 1024 * 1024));

  const std::regex opened(R"re(openat\(AT_FDCWD, "([^"]*)".* = (\d+)$)re");
  // A call another thread interrupts is split ("<unfinished ...>"): its start names the file.
  const std::regex call(R"re((write|pwrite64|fsync|fdatasync|close)\((\d+)[,) ])re");
  const std::regex renamed(R"re(rename(?:at2?)?\(.*"([^"]*)"(?:, \w+)?\) = 0)re");
  std::ifstream lines(trace);
  std::string line;
  int archive = -1, record = -1;
  bool unflushed = false;
  int claims = 0, claimsAfterBytes = 0;
  bool wrote = false;
  std::smatch match;
  while (std::getline(lines, line)) {
    const auto claim = [&] {
      ++claims;
      claimsAfterBytes += wrote ? 1 : 0;
      EXPECT_FALSE(unflushed) << "the record claimed bytes not yet flushed: " << line;
    };
    if (std::regex_search(line, match, opened)) {
      if (match[1] == path) archive = std::stoi(match[2]);
      if (match[1] == path + ".source") record = std::stoi(match[2]);
    } else if (std::regex_search(line, match, call) && std::stoi(match[2]) == record && record >= 0) {
      // A claim rewritten in place.
      if (match[1] == "write" || match[1] == "pwrite64") claim();
      if (match[1] == "close") record = -1;
    } else if (std::regex_search(line, match, call) && std::stoi(match[2]) == archive && archive >= 0) {
      const std::string name = match[1];
      if (name == "write" || name == "pwrite64") {
        unflushed = true;
        wrote = true;
      } else if (name == "close") {
        archive = -1;
      } else {
        unflushed = false;
      }
    } else if (std::regex_search(line, match, renamed) && match[1] == path + ".source") {
      claim();  // a whole record put in place
    }
  }
  EXPECT_GT(claimsAfterBytes, 1) << "the record claims the bytes as they grow";
  std::int64_t claimed = -1;
  ASSERT_TRUE(vyrn::sdk::SourceRecord::read(vyrn::ansiToWide(path + ".source"), &claimed));
  EXPECT_EQ(claimed, 6 * 1024 * 1024);
#endif
}

}  // namespace
