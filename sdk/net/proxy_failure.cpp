#include "sdk/net/proxy_failure.h"

namespace vyrn::sdk {

ProxyTrouble proxyTroubleOf(CURLcode result, long connectStatus, long responseStatus, bool viaProxy) {
  if (!viaProxy) return ProxyTrouble::None;
  // A tunnel's answer comes from the proxy itself (whatever result libcurl
  // makes of it); so does a plain request's 407.
  const long status = connectStatus != 0 ? connectStatus : responseStatus;
  if (status == 407) return ProxyTrouble::Authentication;
  if (connectStatus == 502 || connectStatus == 503 || connectStatus == 403) return ProxyTrouble::Unreachable;
  if (result == CURLE_COULDNT_RESOLVE_PROXY || result == CURLE_COULDNT_CONNECT) return ProxyTrouble::Unreachable;
  return ProxyTrouble::None;
}

}  // namespace vyrn::sdk
