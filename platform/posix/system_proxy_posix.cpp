#include "platform/system_proxy.h"

namespace vyrn::platform {

// Here proxies come from the environment alone.
std::optional<SystemProxyConfig> readSystemProxyConfig() { return std::nullopt; }

AutoProxyAnswer autoProxyFor(const std::string&, bool, const std::string&) {
  return AutoProxyAnswer{false, {}, {}, "no automatic configuration on this system"};
}

}  // namespace vyrn::platform
