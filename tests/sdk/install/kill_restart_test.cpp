// A download killed at random points and started again each time ends with
// the exact remote file: the local file is always a prefix of it, also while
// several connections fetch pieces ahead of its end.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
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

// The system calls a whole download makes, as strace sees them: every
// record that claims the archive's bytes (renamed into place, or its claim
// rewritten in place) claims no more than the archive's flushes had covered
// when it was written. A flush covers the writes that ended before it began;
// the writer may go on writing while a flush runs on another thread.
TEST(DownloadDurability, TheArchiveIsFlushedBeforeItsRecordClaimsItsBytes) {
#ifdef _WIN32
  GTEST_SKIP() << "traces the system calls of a child process; runs natively";
#else
  vyrn::test::TempFolder folder;
  const std::string path = folder.narrow() + "/package.cache";
  const std::string trace = folder.narrow() + "/calls.txt";
  const std::string command = "strace -f -qq -s 4096 -o '" + trace +
                              "' -e trace=openat,write,pwrite64,fsync,fdatasync,close " + VYRN_DOWNLOAD_PROBE + " '" +
                              vyrn::test::Nginx::http("/paced/file.bin") + "' '" + path + "' 1 2>/dev/null";
  if (std::system(command.c_str()) != 0 && !std::filesystem::exists(trace))
    GTEST_SKIP() << "strace cannot trace here";
  ASSERT_TRUE(vyrn::test::readBytes(path) == vyrn::test::patternBytes(0, 6 * 1024 * 1024));

  // "PID call(FD, ..." or "PID <... call resumed>..." (the PID padded with
  // spaces to a width): a call another thread
  // interrupts is split, its start naming the file and its end the result.
  const std::regex opened(R"re(^(\d+) +openat\(AT_FDCWD, "([^"]*)".* = (\d+)$)re");
  const std::regex began(R"re(^(\d+) +(write|pwrite64|fsync|fdatasync|close)\((\d+)[,) ])re");
  const std::regex result(R"re(= (-?\d+)$)re");
  const std::regex resumed(R"re(^(\d+) +<\.\.\. (\w+) resumed>)re");
  const std::regex claimText(R"re(stored (\d+)\\n)re");
  struct Call {
    std::string name;
    bool onArchive = false;
    std::int64_t covering = 0;  // a flush: the archive's bytes written when it began
  };
  std::map<std::string, Call> running;  // by thread
  std::map<int, bool> archiveFds, recordFds;
  std::int64_t written = 0, flushed = 0, lastClaim = -1;
  int claims = 0;
  const auto ended = [&](const Call& call, const std::string& line) {
    std::smatch value;
    if (!call.onArchive || !std::regex_search(line, value, result)) return;
    if (call.name == "write" || call.name == "pwrite64") written += std::stoll(value[1]);
    if ((call.name == "fsync" || call.name == "fdatasync") && value[1] == "0")
      flushed = std::max(flushed, call.covering);
  };
  std::ifstream lines(trace);
  std::string line;
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, match, opened)) {
      const int fd = std::stoi(match[3]);
      archiveFds[fd] = match[2] == path;
      recordFds[fd] = match[2] == path + ".source" || match[2] == path + ".source.part";
    } else if (std::regex_search(line, match, began)) {
      const int fd = std::stoi(match[3]);
      Call call{match[2], archiveFds[fd], written};
      std::smatch claim;
      if (recordFds[fd] && (call.name == "write" || call.name == "pwrite64") &&
          std::regex_search(line, claim, claimText)) {
        ++claims;
        lastClaim = std::stoll(claim[1]);
        EXPECT_LE(lastClaim, flushed) << "the record claimed bytes not yet flushed: " << line;
      }
      if (call.name == "close") archiveFds[fd] = recordFds[fd] = false;
      if (line.find("<unfinished ...>") != std::string::npos) {
        running[match[1]] = call;
      } else {
        ended(call, line);
      }
    } else if (std::regex_search(line, match, resumed) && running.count(match[1])) {
      ended(running[match[1]], line);
      running.erase(match[1]);
    }
  }
  EXPECT_EQ(written, 6 * 1024 * 1024) << "the archive's writes as traced";
  EXPECT_GT(claims, 2) << "the record claims the bytes as they grow";
  EXPECT_EQ(lastClaim, 6 * 1024 * 1024);
  std::int64_t claimed = -1;
  ASSERT_TRUE(vyrn::sdk::SourceRecord::read(vyrn::ansiToWide(path + ".source"), &claimed));
  EXPECT_EQ(claimed, 6 * 1024 * 1024);
#endif
}

}  // namespace
