/*
 * Turns a failed request into a RetryCause, and a RetryCause into the text shown while the install
 * waits. transferCause sorts libcurl's result, the HTTP status and any proxy trouble into a kind.
 * causeText gives each kind its sentence; waitText ends it with a countdown or a retrying notice,
 * and debugLine ends it with the pause in milliseconds.
 */
#include "sdk/install/retry_cause.h"

#include "sdk/net/proxy_failure.h"
#include "sdk/net/proxy_resolver.h"

namespace vyrn::sdk {
namespace {

// Full-width brackets, matching the label text around them.
std::string inBrackets(const std::string& text) { return "（" + text + "）"; }

// What the player reads before the countdown.
std::string causeText(const RetryCause& cause) {
  using Kind = RetryCause::Kind;
  switch (cause.kind) {
    case Kind::PackageQuery: return "获取资源包信息失败";
    case Kind::ServerUnreachable: return "无法连接下载服务器";
    case Kind::HttpStatus: return "下载失败" + inBrackets("服务器返回 " + std::to_string(cause.status));
    case Kind::TransferBroken: return "下载中断" + inBrackets("网络错误 " + std::to_string(cause.status));
    case Kind::NoSize: return "下载失败" + inBrackets("服务器未返回文件大小");
    case Kind::FileChanged: return "服务器上的安装包已更新";
    case Kind::WriteFailed: return "无法写入文件" + inBrackets(cause.reason);
    case Kind::ExtractionStorage: return "解压失败" + inBrackets(cause.reason);
    case Kind::BadPackage: return "安装包校验失败";
    case Kind::PackageUnusable: return "安装包无法解压，请稍后重试或联系客服";
    case Kind::ProxyUnreachable: return "无法连接代理服务器 " + cause.reason;
    case Kind::ProxyAuthentication: return "代理服务器需要身份验证";
  }
  // Reached only for a value outside the enumerators.
  return "下载失败";
}

// The try the wait is for, once it runs.
const char* retryingText(RetryCause::Kind kind) {
  return kind == RetryCause::Kind::BadPackage ? "正在重新获取…" : "正在重试…";
}

}  // namespace

std::string waitText(const RetryCause& cause, int seconds) {
  // This one asks the player to act, not to count: it stands as it is.
  if (cause.kind == RetryCause::Kind::PackageUnusable) return causeText(cause);
  // At zero or below the countdown is over, so the label names the try under way instead of a
  // number of seconds.
  if (seconds <= 0) return causeText(cause) + "，" + retryingText(cause.kind);
  const char* what = cause.kind == RetryCause::Kind::BadPackage ? " 秒后重新获取" : " 秒后重试";
  return causeText(cause) + "，" + std::to_string(seconds) + what;
}

std::string debugLine(const RetryCause& cause, std::chrono::milliseconds pause) {
  return causeText(cause) + "，" + std::to_string(pause.count()) + "毫秒后重试";
}

RetryCause transferCause(CURLcode result, long status) {
  using Kind = RetryCause::Kind;
  // Any status of 300 or more wins over libcurl's result, so a 403 whose transfer also failed
  // reads as the server's status.
  if (status >= 300) return RetryCause::of(Kind::HttpStatus, status);
  switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return RetryCause::of(Kind::ServerUnreachable);
    case CURLE_OPERATION_TIMEDOUT:
      // No answer at all within the attempt: as good as no connection.
      return RetryCause::of(status == 0 ? Kind::ServerUnreachable : Kind::TransferBroken, result);
    default:
      return RetryCause::of(Kind::TransferBroken, static_cast<long>(result));
  }
}

RetryCause transferCause(CURLcode result, long status, long connectStatus, const std::string& proxy) {
  using Kind = RetryCause::Kind;
  // The proxy's own failures are checked first; the direct classification applies only for
  // ProxyTrouble::None.
  switch (proxyTroubleOf(result, connectStatus, status, !proxy.empty())) {
    case ProxyTrouble::Unreachable:
      return RetryCause::of(Kind::ProxyUnreachable, 0, proxyDisplayName(proxy));
    case ProxyTrouble::Authentication:
      return RetryCause::of(Kind::ProxyAuthentication);
    case ProxyTrouble::None:
      break;
  }
  return transferCause(result, status);
}

}  // namespace vyrn::sdk
