#pragma once
// Owners for libcurl handles, so every path releases what it created.

#include <curl/curl.h>

#include <memory>

namespace vyrn::sdk {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

struct CurlSlistDeleter {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using CurlHeaderList = std::unique_ptr<curl_slist, CurlSlistDeleter>;

struct CurlMultiDeleter {
  void operator()(CURLM* handle) const noexcept { curl_multi_cleanup(handle); }
};
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;

struct CurlShareDeleter {
  void operator()(CURLSH* handle) const noexcept { curl_share_cleanup(handle); }
};
using CurlShare = std::unique_ptr<CURLSH, CurlShareDeleter>;

// A new easy handle, with libcurl's process-wide set-up done once before the
// first one. Null when libcurl cannot create it.
CurlEasy makeCurlEasy();

// A new multi handle, after the same process-wide set-up. Null on failure.
CurlMulti makeCurlMulti();

// A pool of open connections, name lookups and TLS sessions for the requests
// of one thread (it has no locks), set on each with CURLOPT_SHARE: a request
// then takes an idle connection another one left open. It must outlive every
// handle that uses it. Null on failure.
CurlShare makeConnectionShare();

}  // namespace vyrn::sdk
