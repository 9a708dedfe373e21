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
  return CurlEasy(curl_easy_init());
}

CurlMulti makeCurlMulti() {
  initialiseOnce();
  return CurlMulti(curl_multi_init());
}

}  // namespace vyrn::sdk
