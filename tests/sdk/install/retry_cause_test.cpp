/*
 * Covers two routes into RetryCause. waitText renders a cause and a countdown as the label the
 * player sees. transferCause maps a curl result and the HTTP status, and for a proxied request
 * also the CONNECT status and the proxy address, onto a Kind plus a status code and reason. The
 * tables pin the exact labels and the mapping for server, write, package and proxy failures.
 */
#include "sdk/install/retry_cause.h"

#include <gtest/gtest.h>

namespace {

using Kind = vyrn::sdk::RetryCause::Kind;
using vyrn::sdk::RetryCause;

TEST(RetryCause, TheLabelSaysWhatIsAwaitedWhyAndWhen) {
  struct Case {
    RetryCause cause;
    int seconds;
    const char* text;
  };
  // The status code or reason fills the parentheses. A positive count shows "N 秒后重试", and 0 shows
  // that the retry is under way. BadPackage's label says the package is fetched again.
  // PackageUnusable's label carries no countdown, even with 60 seconds.
  const Case cases[] = {
      {RetryCause::of(Kind::HttpStatus, 403), 12, "下载失败（服务器返回 403），12 秒后重试"},
      {RetryCause::of(Kind::ServerUnreachable), 8, "无法连接下载服务器，8 秒后重试"},
      {RetryCause::of(Kind::WriteFailed, 0, "拒绝访问。"), 30, "无法写入文件（拒绝访问。），30 秒后重试"},
      {RetryCause::of(Kind::ExtractionStorage, 0, "磁盘已满。"), 30, "解压失败（磁盘已满。），30 秒后重试"},
      {RetryCause::of(Kind::PackageQuery), 2, "获取资源包信息失败，2 秒后重试"},
      {RetryCause::of(Kind::BadPackage), 4, "安装包校验失败，4 秒后重新获取"},
      {RetryCause::of(Kind::PackageUnusable), 60, "安装包无法解压，请稍后重试或联系客服"},
      {RetryCause::of(Kind::ProxyUnreachable, 0, "127.0.0.1:3128"), 8, "无法连接代理服务器 127.0.0.1:3128，8 秒后重试"},
      {RetryCause::of(Kind::ProxyAuthentication), 2, "代理服务器需要身份验证，2 秒后重试"},
      // The countdown is over and the try is under way.
      {RetryCause::of(Kind::HttpStatus, 503), 0, "下载失败（服务器返回 503），正在重试…"},
  };
  for (const auto& c : cases) EXPECT_EQ(vyrn::sdk::waitText(c.cause, c.seconds), c.text) << c.text;
}

TEST(RetryCause, ARequestsFailureNamesItsCause) {
  struct Case {
    CURLcode result;
    long status;
    Kind kind;
    long code;
  };
  // An HTTP status from the server wins over the curl code, even over CURLE_WRITE_ERROR. Connect
  // and resolve failures carry code 0. A timeout and a broken receive after 206 carry the curl
  // code itself as their status.
  const Case cases[] = {
      {CURLE_OK, 403, Kind::HttpStatus, 403},
      {CURLE_WRITE_ERROR, 404, Kind::HttpStatus, 404},  // the refused body was not taken
      {CURLE_COULDNT_CONNECT, 0, Kind::ServerUnreachable, 0},
      {CURLE_COULDNT_RESOLVE_HOST, 0, Kind::ServerUnreachable, 0},
      {CURLE_OPERATION_TIMEDOUT, 0, Kind::ServerUnreachable, CURLE_OPERATION_TIMEDOUT},
      {CURLE_RECV_ERROR, 206, Kind::TransferBroken, CURLE_RECV_ERROR},
  };
  for (const auto& c : cases) {
    const RetryCause cause = vyrn::sdk::transferCause(c.result, c.status);
    EXPECT_EQ(cause.kind, c.kind) << c.result << " " << c.status;
    EXPECT_EQ(cause.status, c.code) << c.result << " " << c.status;
  }
}

// Through a proxy, what the proxy itself did is told as the proxy's; what the
// server answered through it stays the server's.
TEST(RetryCause, AProxysFailureIsToldAsTheProxys) {
  // Passes the proxy arguments that the two-argument calls above leave out.
  const auto through = [](CURLcode result, long status, long connectStatus, const char* proxy) {
    return vyrn::sdk::transferCause(result, status, connectStatus, proxy);
  };
  RetryCause cause = through(CURLE_COULDNT_CONNECT, 0, 0, "127.0.0.1:3128");
  EXPECT_EQ(cause.kind, Kind::ProxyUnreachable);
  EXPECT_EQ(cause.reason, "127.0.0.1:3128");
  // The reason keeps only host:port, with the scheme prefix dropped.
  EXPECT_EQ(through(CURLE_COULDNT_CONNECT, 0, 0, "socks4a://s:1080").reason, "s:1080");
  EXPECT_EQ(through(CURLE_OK, 407, 0, "p:80").kind, Kind::ProxyAuthentication);
  // A CONNECT answer of 503 with no server status is the proxy's failure, not the server's.
  EXPECT_EQ(through(CURLE_RECV_ERROR, 0, 503, "p:80").kind, Kind::ProxyUnreachable);
  // Once CONNECT succeeded with 200, the server's own 503 stays an HttpStatus.
  EXPECT_EQ(through(CURLE_OK, 503, 200, "p:80").kind, Kind::HttpStatus);
  // An empty proxy string means a direct connection, so the failure is the server's.
  EXPECT_EQ(through(CURLE_COULDNT_CONNECT, 0, 0, "").kind, Kind::ServerUnreachable);
}

}  // namespace
