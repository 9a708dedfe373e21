/*
 * Checks proxyTroubleOf, which judges a finished libcurl transfer from its result code, the
 * CONNECT status, the final response status and whether a proxy was used. In the table, a 407 at
 * either stage is Authentication. A connect failure, or a 502, 503 or 403 through a proxy, is
 * Unreachable. No proxy, or a server status after a 200 tunnel, is None.
 */
#include "sdk/net/proxy_failure.h"

#include <gtest/gtest.h>

namespace vyrn::sdk {
namespace {

TEST(ProxyFailure, ToldOnlyWhenTheProxyIsAtFault) {
  struct Case {
    CURLcode result;
    long connectStatus, responseStatus;
    bool viaProxy;
    ProxyTrouble expected;
  } const cases[] = {
      {CURLE_COULDNT_CONNECT, 0, 0, true, ProxyTrouble::Unreachable},
      {CURLE_COULDNT_RESOLVE_PROXY, 0, 0, true, ProxyTrouble::Unreachable},
      {CURLE_COULDNT_CONNECT, 0, 0, false, ProxyTrouble::None},  // the server itself
      {CURLE_RECV_ERROR, 407, 407, true, ProxyTrouble::Authentication},
      {CURLE_COULDNT_CONNECT, 407, 0, true, ProxyTrouble::Authentication},
      {CURLE_OK, 0, 407, true, ProxyTrouble::Authentication},  // plain HTTP through the proxy
      {CURLE_RECV_ERROR, 502, 502, true, ProxyTrouble::Unreachable},
      {CURLE_RECV_ERROR, 503, 503, true, ProxyTrouble::Unreachable},
      {CURLE_RECV_ERROR, 403, 403, true, ProxyTrouble::Unreachable},
      {CURLE_OK, 200, 503, true, ProxyTrouble::None},  // the server's own 503 through the tunnel
      {CURLE_OK, 0, 404, true, ProxyTrouble::None},
  };
  // The streamed numbers name the failing row, since Case has no printer of its own.
  for (const Case& c : cases) {
    EXPECT_EQ(proxyTroubleOf(c.result, c.connectStatus, c.responseStatus, c.viaProxy), c.expected)
        << c.result << " " << c.connectStatus << " " << c.responseStatus;
  }
}

}  // namespace
}  // namespace vyrn::sdk
