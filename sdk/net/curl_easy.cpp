#include "sdk/net/curl_easy.h"

#include <mutex>

namespace vyrn::sdk {

namespace {

void initialiseOnce() {
  static std::once_flag initialised;
  std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

}  // namespace

CurlEasy makeCurlEasy() {
  initialiseOnce();
  CurlEasy easy(curl_easy_init());
  // Requests run on worker threads: no signals, so no SIGALRM for a slow name
  // lookup and no SIGPIPE handler swapped around every call of the loop.
  if (easy) curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
  return easy;
}

CurlMulti makeCurlMulti() {
  initialiseOnce();
  return CurlMulti(curl_multi_init());
}

CurlShare makeConnectionShare() {
  initialiseOnce();
  CurlShare share(curl_share_init());
  if (!share) return share;
  for (const curl_lock_data data : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION}) {
    if (curl_share_setopt(share.get(), CURLSHOPT_SHARE, data) != CURLSHE_OK) return CurlShare();
  }
  return share;
}

}  // namespace vyrn::sdk
