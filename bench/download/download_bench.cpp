// Downloads one file with the launcher's downloader and prints what it cost:
//   download_bench URL PATH   ->   "seconds=S bytes=B connections=C peak_rss_kib=K"
// with the launcher's own settings; C is the connection count it settled on,
// read from the downloader's debug line.

#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/debug_output.h"
#include "sdk/install/http_downloader.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: download_bench URL PATH\n");
    return 2;
  }
  const std::string countLine = "下载连接数：";
  int connections = 0;
  vyrn::platform::setDebugObserver([&](const vyrn::platform::DebugLine& line) {
    if (!line.wide && line.narrow.compare(0, countLine.size(), countLine) == 0)
      connections = std::atoi(line.narrow.c_str() + countLine.size());
  });
  std::int64_t total = -1;
  bool finished = false;
  ObrelSdk::HttpDownloader downloader;
  downloader.m_DownloadStartCallBack = [&total](std::int64_t, std::int64_t length) { total = length; };
  downloader.m_DownloadSuccCallBack = [&finished](std::string) { finished = true; };
  const auto began = std::chrono::steady_clock::now();
  downloader.runDownload(argv[1], argv[2]);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
  vyrn::platform::setDebugObserver(nullptr);

  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("seconds=%.3f bytes=%lld connections=%d peak_rss_kib=%ld\n", took.count(),
              static_cast<long long>(total), connections, usage.ru_maxrss);
  return finished ? 0 : 1;
}
