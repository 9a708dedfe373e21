// Downloads one file with the launcher's downloader and exits 0 when it is
// complete; the kill test stops it at random points and starts it again.
//   download_probe URL PATH [CONNECTIONS]   (default: the launcher's own tuning;
//   a number fixes the count)

#include <cstdio>
#include <cstdlib>

#include "sdk/install/http_downloader.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: download_probe URL PATH [CONNECTIONS]\n");
    return 2;
  }
  bool finished = false;
  ObrelSdk::DownloadOptions options;
  if (argc == 4) {
    const int count = std::atoi(argv[3]);
    options.connections = {count, count};
  }
  ObrelSdk::HttpDownloader downloader(options);
  downloader.m_DownloadSuccCallBack = [&finished](std::string) { finished = true; };
  downloader.runDownload(argv[1], argv[2]);
  return finished ? 0 : 1;
}
