// What the launcher's proxy owner makes of the system's settings, for the
// shell tests: the settings WinHTTP gives, the answer of the automatic
// configuration, and the route of each address given.
//   proxy_probe.exe URL...
// Prints "settings: ...", then per URL "route URL: HOP, HOP (source)".

#include <cstdio>
#include <string>

#include "platform/system_proxy.h"
#include "sdk/net/proxy_resolver.h"

int main(int argc, char** argv) {
  const auto config = vyrn::platform::readSystemProxyConfig();
  if (!config) {
    std::printf("settings: none\n");
  } else {
    std::printf("settings: autodetect=%d pac=[%s] proxy=[%s] bypass=[%s]\n", config->autoDetect ? 1 : 0,
                config->autoConfigUrl.c_str(), config->proxy.c_str(), config->bypass.c_str());
  }
  for (int i = 1; i < argc; ++i) {
    if (config && (config->autoDetect || !config->autoConfigUrl.empty())) {
      const auto answer = vyrn::platform::autoProxyFor(argv[i], config->autoDetect, config->autoConfigUrl);
      std::printf("script %s: answered=%d proxies=[%s] bypass=[%s] failure=[%s]\n", argv[i], answer.answered ? 1 : 0,
                  answer.proxies.c_str(), answer.bypass.c_str(), answer.failure.c_str());
    }
    const vyrn::sdk::ProxyRoute route = vyrn::sdk::ProxyResolver::forThisProcess().routeFor(argv[i]);
    std::string hops;
    for (const std::string& hop : route.hops) hops += (hops.empty() ? "" : ", ") + (hop.empty() ? "DIRECT" : hop);
    std::printf("route %s: %s\n", argv[i], hops.c_str());
  }
  std::fflush(stdout);
  return 0;
}
