#pragma once
// Which way a request to an address leaves the machine: the rule Windows and
// libcurl apply, written out once so it can be tested without either.
//
// Settings and environment are text from outside the launcher: whatever they
// hold, the rule answers, and a part it cannot read is named in `problems`
// and skipped.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vyrn::sdk {

// What the current user's Internet Options hold.
struct ProxySettings {
  bool autoDetect = false;    // "automatically detect settings" (WPAD)
  std::string autoConfigUrl;  // the automatic configuration script (PAC)
  std::string proxy;          // "host:port", or per scheme "http=host:port;https=host:port"
  std::string bypass;         // "*.example.com;10.*;<local>"
};

// The variables libcurl reads, unset when absent.
struct ProxyEnvironment {
  std::optional<std::string> httpProxy;   // http_proxy (libcurl takes no upper-case form for http)
  std::optional<std::string> httpsProxy;  // https_proxy, else HTTPS_PROXY
  std::optional<std::string> allProxy;    // all_proxy, else ALL_PROXY
  std::optional<std::string> noProxy;     // no_proxy, else NO_PROXY
};

// The address's parts that choose the way.
struct ProxyTarget {
  std::string scheme;  // lower case
  std::string host;    // lower case, IPv6 without brackets
  int port = 0;
};

// The ways to try, in order; an empty hop is DIRECT. No hop at all is DIRECT too.
struct ProxyRoute {
  std::vector<std::string> hops;
  std::string source;  // which settings chose it, for the debug line
};

// An outcome of the automatic configuration (script or detection).
struct ScriptAnswer {
  bool answered = false;  // false: the script could not be fetched or run
  std::string proxies;    // "host:port;host:port" as WinHTTP gives it; empty is DIRECT
  std::string bypass;     // a bypass list that came with the answer
  std::string failure;    // why there is no answer, for the debug line
};

std::optional<ProxyTarget> parseProxyTarget(std::string_view url);

// localhost, 127.0.0.0/8 and ::1: Windows sends them direct whatever is set.
bool isLoopbackHost(std::string_view host);

// The manual proxies that serve `scheme`, normalised to "host:port" (port 80
// when none is given, as Windows takes it) or "socks4a://host:port".
std::vector<std::string> manualProxiesFor(std::string_view list, std::string_view scheme,
                                          std::vector<std::string>& problems);

// Whether a bypass list sends the target direct: `*` patterns on the host
// (optionally with a scheme before and a port after), "<local>" for names
// without a dot, loopback unless the list says "<-loopback>".
bool bypassesProxy(std::string_view bypass, const ProxyTarget& target);

// Whether loopback goes direct whatever else is set: unless the bypass list
// says "<-loopback>".
bool keepsLoopbackDirect(std::string_view bypass);

// libcurl's no_proxy: "*" for all, else names matched with their subdomains
// and IPv4 addresses or networks ("10.0.0.0/8").
bool noProxyMatches(std::string_view noProxy, const ProxyTarget& target);

// The environment's proxy for the target, libcurl's way, when one applies;
// a no_proxy match is a DIRECT route.
std::optional<ProxyRoute> routeFromEnvironment(const ProxyEnvironment& environment, const ProxyTarget& target);

// The route the manual settings give.
ProxyRoute routeFromSettings(const ProxySettings& settings, const ProxyTarget& target,
                             std::vector<std::string>& problems);

// The route an automatic configuration answer gives ("a:80;b:80"); an
// unreadable entry is skipped, none readable is DIRECT.
ProxyRoute routeFromScript(const ScriptAnswer& answer, const ProxyTarget& target,
                           std::vector<std::string>& problems);

}  // namespace vyrn::sdk
