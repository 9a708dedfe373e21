// Requests whose proxy cannot be reached, against nginx on loopback: a PAC
// answer "PROXY <dead port>; DIRECT", a proxy that never takes a connection,
// and a real proxy (tinyproxy) stopped in the middle of a download. The route's owner is a resolver of the test's own
// whose script gives that answer ("<-loopback>" lets loopback reach it).

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sdk/install/download_peers.h"
#include "sdk/install/http_downloader.h"
#include "sdk/net/curl_easy.h"
#include "sdk/net/proxy_resolver.h"
#include "support/debug_capture.h"
#include "support/file_util.h"
#include "support/pause_recorder.h"
#include "support/temp_folder.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using ObrelSdk::DownloadOptions;
using ObrelSdk::HttpDownloader;
using vyrn::sdk::ProxyResolver;
using vyrn::test::Nginx;

const std::string kDeadProxy = "127.0.0.1:" + std::to_string(VYRN_PROXY_DEAD_PORT);
const std::string kLiveProxy = "127.0.0.1:" + std::to_string(VYRN_PROXY_LIVE_PORT);

ProxyResolver scriptResolver(const std::string& answer) {
  ProxyResolver::Sources sources;
  sources.settings = [] { return vyrn::sdk::ProxySettings{false, "http://pac.test/proxy.pac", "", "<-loopback>"}; };
  sources.script = [answer](const std::string&, const vyrn::sdk::ProxySettings&) {
    return vyrn::sdk::ScriptAnswer{true, answer, "", ""};
  };
  return ProxyResolver(sources);
}

std::size_t linesWith(const vyrn::test::DebugCapture& debug, const std::string& text) {
  const auto lines = debug.narrowLines();
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

size_t toString(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

class ProxyRouteTest : public ::testing::Test {
 protected:
  std::string localPath() const { return folder_.narrow() + "\\package.cache"; }
  std::string localBytes() const { return vyrn::test::readBytes(vyrn::test::fsPath(localPath())); }
  std::string served(const std::string& name) const { return vyrn::test::readBytes(Nginx::servedFile(name)); }

  vyrn::test::TempFolder folder_;
  vyrn::test::DebugCapture debug_;
};

TEST_F(ProxyRouteTest, DeadProxyThenDirectServesTheQueryAndTheDownload) {
  ProxyResolver resolver = scriptResolver("PROXY " + kDeadProxy + "; DIRECT");
  // A whole request (the package query's way): the next entry at once.
  const vyrn::sdk::CurlEasy easy = vyrn::sdk::makeCurlEasy();
  std::string body;
  curl_easy_setopt(easy.get(), CURLOPT_URL, Nginx::http("/file1000.bin").c_str());
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &toString);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
  EXPECT_EQ(vyrn::sdk::performThroughProxies(easy.get(), Nginx::http("/file1000.bin"), resolver), CURLE_OK);
  EXPECT_EQ(body, served("file1000.bin"));
  EXPECT_EQ(linesWith(debug_, "网络代理不可用，改用下一项：http://127.0.0.1:" + std::to_string(VYRN_DOWNLOAD_HTTP_PORT) +
                                  " -> DIRECT (" + kDeadProxy + " 无法连接)"),
            1u);

  // A download starts on the dead proxy again (another route), then goes DIRECT.
  ProxyResolver fresh = scriptResolver("PROXY " + kDeadProxy + "; DIRECT");
  vyrn::test::PauseRecorder pauses(20);
  DownloadOptions options;
  options.proxies = &fresh;
  options.pause = pauses.function();
  HttpDownloader downloader(options);
  vyrn::test::Notices notices;
  notices.attach(downloader);
  downloader.runDownload(Nginx::http("/capped/file.bin"), localPath());
  ASSERT_EQ(notices.finished().size(), 1u);
  EXPECT_EQ(localBytes(), served("capped/file.bin"));
  EXPECT_EQ(linesWith(debug_, "改用下一项"), 2u);
  EXPECT_LE(pauses.pauses().size(), 1u);  // at most one wait on the dead proxy
}

// A proxy that never takes a connection: its queue is full, so further
// connection requests are dropped, as a firewall that drops packets does.
class SilentProxy {
 public:
  SilentProxy() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(VYRN_PROXY_SILENT_PORT);
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 0) != 0)
      return;
    for (int& filler : fillers_) {
      filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    std::this_thread::sleep_for(200ms);
    ready_ = true;
  }
  ~SilentProxy() {
    for (int filler : fillers_) ::close(filler);
    ::close(listener_);
  }
  bool ready() const { return ready_; }

 private:
  int listener_ = -1;
  int fillers_[4] = {-1, -1, -1, -1};
  bool ready_ = false;
};

TEST_F(ProxyRouteTest, SilentProxyCountsAsDownAfterTheConnectTimeout) {
  SilentProxy silent;
  ASSERT_TRUE(silent.ready());
  const std::string proxy = "127.0.0.1:" + std::to_string(VYRN_PROXY_SILENT_PORT);
  ProxyResolver resolver = scriptResolver("PROXY " + proxy + "; DIRECT");
  const vyrn::sdk::CurlEasy easy = vyrn::sdk::makeCurlEasy();
  std::string body;
  curl_easy_setopt(easy.get(), CURLOPT_URL, Nginx::http("/file1000.bin").c_str());
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &toString);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(vyrn::sdk::performThroughProxies(easy.get(), Nginx::http("/file1000.bin"), resolver), CURLE_OK);
  EXPECT_EQ(body, served("file1000.bin"));
  EXPECT_EQ(linesWith(debug_, "-> DIRECT (" + proxy + " 无法连接)"), 1u);
  // Generous: the connection's limit, not libcurl's five minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - began, ProxyResolver::kProxyConnectTimeout + 30s);
}

// tinyproxy in the foreground, logging each request it carries.
class Tinyproxy {
 public:
  explicit Tinyproxy(const std::string& folder) : folder_(folder) {}
  ~Tinyproxy() { stop(); }

  bool start() {
    // It drops to nobody when started as root: its log folder must be open to it.
    ::chmod(folder_.c_str(), 0777);
    {
      std::ofstream conf(folder_ + "/tinyproxy.conf");
      conf << "Port " << VYRN_PROXY_LIVE_PORT << "\nListen 127.0.0.1\nTimeout 60\nMaxClients 64\nLogLevel Info\n"
           << "LogFile \"" << log() << "\"\n";
      if (::geteuid() == 0) conf << "User nobody\nGroup nogroup\n";
    }
    const std::string conf = folder_ + "/tinyproxy.conf";
    char* argv[] = {const_cast<char*>("tinyproxy"), const_cast<char*>("-d"), const_cast<char*>("-c"),
                    const_cast<char*>(conf.c_str()), nullptr};
    if (::posix_spawnp(&pid_, "tinyproxy", nullptr, nullptr, argv, environ) != 0) return false;
    for (int i = 0; i < 100; ++i) {
      const vyrn::sdk::CurlEasy probe = vyrn::sdk::makeCurlEasy();
      curl_easy_setopt(probe.get(), CURLOPT_URL, ("http://" + kLiveProxy + "/").c_str());
      curl_easy_setopt(probe.get(), CURLOPT_CONNECT_ONLY, 1L);
      if (curl_easy_perform(probe.get()) == CURLE_OK) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }
  // Killed at once: every connection through it breaks mid-answer.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }
  std::string log() const { return folder_ + "/tinyproxy.log"; }

 private:
  std::string folder_;
  pid_t pid_ = 0;
};

TEST_F(ProxyRouteTest, ProxyLostMidDownloadFinishesDirect) {
  if (std::system("command -v tinyproxy >/dev/null") != 0) GTEST_SKIP() << "no tinyproxy (scripts/setup installs it)";
  char logFolder[] = "/tmp/vyrn-proxy-route.XXXXXX";
  ASSERT_NE(::mkdtemp(logFolder), nullptr);
  struct RemoveFolder {
    const char* path;
    ~RemoveFolder() { std::filesystem::remove_all(path); }
  } removeFolder{logFolder};
  Tinyproxy proxy(logFolder);
  ASSERT_TRUE(proxy.start());
  ProxyResolver resolver = scriptResolver("PROXY " + kLiveProxy + "; DIRECT");
  vyrn::test::PauseRecorder pauses(20);
  DownloadOptions options;
  options.proxies = &resolver;
  options.pause = pauses.function();
  // One connection at 512 KiB/s: the 6 MiB file takes seconds.
  options.connections = vyrn::sdk::ConnectionLimits{1, 1};
  HttpDownloader downloader(options);
  vyrn::test::Notices notices;
  notices.attach(downloader);
  const std::string url = Nginx::http("/paced/file.bin");
  std::thread worker([&] { downloader.runDownload(url, localPath()); });
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  double doneAtStop = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto progress = notices.progress();
    if (!progress.empty() && progress.back().done >= 1024 * 1024) {
      doneAtStop = progress.back().done;
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  proxy.stop();
  worker.join();

  ASSERT_GE(doneAtStop, 1024 * 1024);
  EXPECT_LT(doneAtStop, 6 * 1024 * 1024);
  ASSERT_EQ(notices.finished().size(), 1u);
  EXPECT_EQ(localBytes(), served("paced/file.bin"));
  EXPECT_EQ(linesWith(debug_, "-> DIRECT (" + kLiveProxy + " 无法连接)"), 1u);
  const std::string carried = vyrn::test::readBytes(proxy.log());
  EXPECT_NE(carried.find("GET " + url), std::string::npos) << carried;
  // Resumed, not started over: the bytes the proxy brought were kept.
  const auto starts = notices.starts();
  ASSERT_GE(starts.size(), 2u);
  EXPECT_GE(static_cast<double>(starts.back().first), 1024.0 * 1024);
}

}  // namespace
