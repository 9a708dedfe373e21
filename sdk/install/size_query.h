#pragma once
// The size query: a GET whose body is not read (some servers answer HEAD
// differently), which measures the remote file (size, validator, the strong
// validator If-Range may carry). Only a 200 with a length measures it.
//
// An answer slow to begin tells a long path, where a new connection costs a
// handshake before its first request can even leave. While such a query
// waits, it opens the connections the download will use (a HEAD each, kept
// alive in the shared pool), so that every connection's first piece costs one
// round trip, not two.

#include <curl/curl.h>

#include <chrono>
#include <functional>
#include <string>

#include "sdk/install/remote_file.h"
#include "sdk/install/retry_cause.h"
#include "sdk/net/proxy_resolver.h"

namespace vyrn::sdk {

class SizeQuery {
 public:
  struct Settings {
    std::string url;
    long timeoutSeconds = 30;
    std::function<ProxyUse(CURL*)> prepare;  // what every request shares (TLS, proxy, connection pool)
    // Connections to open while a slow answer is awaited; 0 opens none.
    int warmConnections = 0;
  };

  explicit SizeQuery(Settings settings);

  // Size -1 when the query gave no usable size; why goes to `cause`.
  RemoteFile run(RetryCause& cause);

  // How long the query took: a connection's set-up and a request.
  std::chrono::steady_clock::duration took() const { return took_; }
  // Connections it left open in the pool.
  int warmed() const { return warmed_; }

 private:
  Settings settings_;
  std::chrono::steady_clock::duration took_{};
  int warmed_ = 0;
};

}  // namespace vyrn::sdk
