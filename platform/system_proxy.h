#pragma once
// The system's own proxy settings: what Internet Options hold for the current
// user, and the answer of their automatic configuration for one address.
// Systems without such settings have none.

#include <optional>
#include <string>

namespace vyrn::platform {

struct SystemProxyConfig {
  bool autoDetect = false;
  std::string autoConfigUrl;
  std::string proxy;
  std::string bypass;
};

// Empty when the system keeps no proxy settings or cannot give them.
std::optional<SystemProxyConfig> readSystemProxyConfig();

struct AutoProxyAnswer {
  bool answered = false;  // false: no script could be found, fetched or run
  // "host:port;host:port", or the script's own words with every entry,
  // DIRECT included ("PROXY host:port; DIRECT"); empty is DIRECT.
  std::string proxies;
  std::string bypass;
  std::string failure;    // why there is no answer
};

// Runs the automatic configuration (detection and/or the script at
// `autoConfigUrl`) for `url`. May take seconds: call it off the UI thread.
AutoProxyAnswer autoProxyFor(const std::string& url, bool autoDetect, const std::string& autoConfigUrl);

}  // namespace vyrn::platform
