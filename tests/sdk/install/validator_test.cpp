// A package republished at the same address with the same size, and another
// package of the same size at another address, against nginx (which sends
// ETag and Last-Modified and honours If-Range): the download ends with the
// new file byte for byte, never with old bytes spliced onto new ones.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "sdk/install/download_peers.h"
#include "device/text_encoding.h"
#include "sdk/install/http_downloader.h"
#include "sdk/install/remote_file.h"
#include "support/debug_capture.h"
#include "support/file_util.h"
#include "support/pause_recorder.h"
#include "support/temp_folder.h"

namespace {

using namespace std::chrono_literals;
using ObrelSdk::DownloadOptions;
using ObrelSdk::HttpDownloader;
using vyrn::test::Nginx;
using vyrn::test::Notices;
using vyrn::test::invertedBytes;
using vyrn::test::patternBytes;

constexpr std::int64_t kSize = 4 * 1024 * 1024;  // /swap/ sends 512 KiB/s per connection

class ValidatorTest : public ::testing::Test {
 protected:
  std::string localPath() const { return folder_.narrow() + "\\package.cache"; }
  std::string localBytes() const { return vyrn::test::readBytes(vyrn::test::fsPath(localPath())); }
  std::int64_t localLength() const {
    std::error_code error;
    const auto length = std::filesystem::file_size(vyrn::test::fsPath(localPath()), error);
    return error ? 0 : static_cast<std::int64_t>(length);
  }

  // Replaces the served file in one step. Each version gets its own
  // modification time, so nginx gives it its own ETag and Last-Modified.
  void serve(const std::string& name, const std::string& bytes) {
    const std::filesystem::path target = Nginx::servedFile("swap/" + name);
    const std::filesystem::path staged = target.string() + ".new";
    vyrn::test::writeBytes(staged, bytes);
    ++version_;
    std::filesystem::last_write_time(staged, epoch_ + std::chrono::minutes(version_));
    std::filesystem::rename(staged, target);
  }

  // Bytes nginx sent for these files since the test began.
  std::int64_t fetched(const std::vector<std::string>& uris) const {
    std::this_thread::sleep_for(300ms);  // nginx logs a request as it finishes it
    std::int64_t sent = 0;
    for (const auto& uri : uris) {
      auto lines = Nginx::requestsFor(uri);
      const size_t before = logged_.count(uri) ? logged_.at(uri) : 0;
      lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(before, lines.size())));
      sent += Nginx::bytesSent(lines);
    }
    return sent;
  }
  void markLog(const std::vector<std::string>& uris) {
    for (const auto& uri : uris) logged_[uri] = Nginx::requestsFor(uri).size();
  }

  static void report(const char* what, std::int64_t sent) {
    std::cout << what << ": fetched " << sent << " bytes for a " << kSize << "-byte package ("
              << static_cast<double>(sent) / kSize << "x)\n";
  }

  vyrn::test::TempFolder folder_;
  vyrn::test::DebugCapture debug_;
  std::map<std::string, size_t> logged_;
  int version_ = 0;
  const std::filesystem::file_time_type epoch_ = std::filesystem::file_time_type::clock::now() - 24h;
};

TEST_F(ValidatorTest, FileReplacedMidDownloadEndsAsTheNewFile) {
  serve("mid.bin", patternBytes(0, kSize));
  markLog({"/swap/mid.bin"});
  DownloadOptions options;
  options.attemptSeconds = 1;
  options.connections = {2, 2};
  HttpDownloader downloader(options);
  Notices notices;
  notices.attach(downloader);
  std::thread worker([&] { downloader.runDownload(Nginx::http("/swap/mid.bin"), localPath()); });
  for (int i = 0; i < 500 && localLength() < 256 * 1024; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_GE(localLength(), 256 * 1024) << "the swap did not land mid-download";
  serve("mid.bin", invertedBytes(kSize));
  worker.join();

  // A flowing transfer is never cut: requests answered before the swap
  // bring the old version whole; one asked after it meets the new version's
  // validator, and the download ends as the new file. Never a mix.
  const std::string local = localBytes();
  const bool isNew = local == invertedBytes(kSize);
  EXPECT_TRUE(isNew || local == patternBytes(0, kSize)) << "the downloaded file mixes two versions";
  EXPECT_EQ(notices.finished().size(), 1u);
  if (isNew) {
    EXPECT_TRUE(debug_.hasLine("服务器文件已变化（HTTP 200），从头下载"));
  }
  EXPECT_FALSE(std::filesystem::exists(vyrn::test::fsPath(localPath() + ".parts")));
  // nginx counts what it wrote to the socket, also what a refused or ended
  // response left unread in loopback's large buffers (the size query's too).
  const std::int64_t sent = fetched({"/swap/mid.bin"});
  report("replaced mid-download", sent);
  EXPECT_LT(sent, 3 * kSize);
}

// The first start is cut short after one attempt (it stalled on the fault
// server, which serves the same name and size with its own ETag), with
// bytes ahead in the side file; the second start meets another file of the
// same size.
TEST_F(ValidatorTest, AnotherFileOfTheSameSizeAtTheNextStartIsFetchedFromZero) {
  struct Case {
    const char* what;
    std::string secondUri;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"republished at the same address", "/swap/a.bin", "服务器文件已更换（ETag/Last-Modified不同），从头下载"},
      // The full and the update package share one archive file.
      {"another package at another address", "/swap/b.bin", "本地文件来自另一下载地址，从头下载"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* suffix : {"", ".parts", ".source"}) std::filesystem::remove(vyrn::test::fsPath(localPath() + suffix));
    debug_.clear();
    serve("a.bin", patternBytes(0, kSize));
    serve("b.bin", invertedBytes(kSize));
    markLog({"/swap/a.bin", "/swap/b.bin"});

    vyrn::test::FaultServer::reset();
    vyrn::test::FaultServer::plan(R"([{"do": "stall", "after": 262144, "seconds": 10, "below": 1}])");
    vyrn::test::PauseRecorder stopAfterOneAttempt(0);
    DownloadOptions first;
    // A stall window a slow first answer (Wine, a busy machine) does not fill.
    first.attemptSeconds = 3;
    first.connections = {2, 2};
    first.pause = stopAfterOneAttempt.function();
    HttpDownloader(first).runDownload(vyrn::test::FaultServer::fileUrl(kSize, "a.bin") + "&etag=a", localPath());
    const std::int64_t partial = localLength();
    ASSERT_GT(partial, 0);
    ASSERT_LT(partial, kSize);
    EXPECT_TRUE(std::filesystem::exists(vyrn::test::fsPath(localPath() + ".parts")));
    EXPECT_TRUE(std::filesystem::exists(vyrn::test::fsPath(localPath() + ".source")));

    const std::int64_t firstSent = fetched({"/swap/a.bin", "/swap/b.bin"});
    markLog({"/swap/a.bin", "/swap/b.bin"});
    if (c.secondUri == "/swap/a.bin") serve("a.bin", invertedBytes(kSize));
    HttpDownloader second;
    Notices notices;
    notices.attach(second);
    second.runDownload(Nginx::http(c.secondUri), localPath());

    EXPECT_TRUE(debug_.hasLine(c.line)) << c.line;
    ASSERT_FALSE(notices.starts().empty());
    EXPECT_EQ(notices.starts().front(), std::make_pair(std::int64_t{0}, kSize));
    EXPECT_TRUE(localBytes() == invertedBytes(kSize)) << "the downloaded file is not the new one";
    EXPECT_EQ(notices.finished().size(), 1u);
    // Nothing partial is left; the record stays until the archive is unpacked.
    EXPECT_FALSE(std::filesystem::exists(vyrn::test::fsPath(localPath() + ".parts")));
    EXPECT_EQ(vyrn::sdk::SourceRecord::read(vyrn::ansiToWide(localPath() + ".source"))->url, Nginx::http(c.secondUri));
    const std::int64_t secondSent = fetched({"/swap/a.bin", "/swap/b.bin"});
    report((std::string(c.what) + ", first start").c_str(), firstSent);
    report((std::string(c.what) + ", second start").c_str(), secondSent);
    // The new file once, and the size query's unread socket buffers (see above).
    EXPECT_LE(secondSent, kSize + 2 * 1024 * 1024);
  }
}

}  // namespace
