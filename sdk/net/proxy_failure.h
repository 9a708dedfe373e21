#pragma once
// Whether a request failed at its proxy rather than at the server.

#include <curl/curl.h>

namespace vyrn::sdk {

enum class ProxyTrouble {
  None,            // no proxy, or the proxy passed the request on
  Unreachable,     // no connection to the proxy, or it answered 502, 503 or 403
  Authentication,  // the proxy wants credentials the current logon does not give (407)
};

// From libcurl's result, the CONNECT answer's status (0 when there was
// none) and the response's status, for a request sent through a proxy or not.
ProxyTrouble proxyTroubleOf(CURLcode result, long connectStatus, long responseStatus, bool viaProxy);

}  // namespace vyrn::sdk
