#pragma once
// Why the install waits before it tries again, and how that is told: the
// progress label's text ("下载失败（服务器返回 403），12 秒后重试") and the
// debug line. Every cause the installer knows is here, with its texts, so a
// new one (a proxy that refuses, say) is added in this file alone: a kind,
// its label text in waitText, its debug line in debugLine, and where it comes
// from in transferCause.

#include <curl/curl.h>

#include <chrono>
#include <string>

namespace vyrn::sdk {

struct RetryCause {
  enum class Kind {
    PackageQuery,       // the publisher's API gave no usable package answer
    ServerUnreachable,  // no connection to the download server (name, connect, TLS)
    HttpStatus,         // the download server answered `status`
    TransferBroken,     // the transfer broke off before a byte arrived (`status`: libcurl's code)
    NoSize,             // the size query was answered without a usable length
    FileChanged,        // the server's file is another one now: measured again
    WriteFailed,        // a write failed with room on the disk (`reason`: the system's)
    ExtractionStorage,  // the extraction failed for the disk's or system's sake (`reason`)
    BadPackage,         // the archive's data failed its check: fetched again
    PackageUnusable,    // the same package failed its check twice: only a new one helps
    ProxyUnreachable,   // no connection to the proxy, or it refused (`reason`: the proxy, "127.0.0.1:3128")
    ProxyAuthentication,  // the proxy wants credentials the current logon does not give (407)
  };
  Kind kind = Kind::TransferBroken;
  long status = 0;
  std::string reason;
  // The wait the server asked for (Retry-After of a 429, 503 or 514); 0: none.
  std::chrono::seconds retryAfter{0};

  static RetryCause of(Kind kind, long status = 0, std::string reason = {}) {
    return {kind, status, std::move(reason), std::chrono::seconds(0)};
  }
  // A status by which the server sheds load: fewer connections, and its wait obeyed.
  static bool isThrottling(long status) { return status == 429 || status == 503 || status == 514; }
};

// The progress label's text while the install waits `seconds` more; at 0 the
// wait is over and the try it waited for is under way. Code page 936.
std::string waitText(const RetryCause& cause, int seconds);

// The debug line that names the cause and the pause.
std::string debugLine(const RetryCause& cause, std::chrono::milliseconds pause);

// The cause of a request that failed with libcurl's result and, when an
// answer came, its HTTP status (0: none).
RetryCause transferCause(CURLcode result, long status);

// The same for a request sent through `proxy` (empty: DIRECT), with the
// status of the proxy's CONNECT answer (0: none): the proxy's own failures
// are told as the proxy's.
RetryCause transferCause(CURLcode result, long status, long connectStatus, const std::string& proxy);

}  // namespace vyrn::sdk
