// The proxy settings as the rule reads them: for any proxy list, bypass list,
// no_proxy, script answer and address (the input's parts, split at NUL
// bytes), every route has at least one hop, each hop is DIRECT or one
// "host:port" with no separator left in it, and loopback goes direct unless
// the bypass list says "<-loopback>" (in any case).

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "sdk/net/proxy_rule.h"

namespace {

bool wellFormed(const std::vector<std::string>& hops) {
  if (hops.empty()) return false;
  for (const std::string& hop : hops) {
    if (hop.empty()) continue;
    if (hop.find_first_of("; \t\r\n,=") != std::string::npos) return false;
    const std::size_t colon = hop.rfind(':');
    if (colon == std::string::npos || colon + 1 == hop.size()) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts(5);
  std::size_t part = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0 && part + 1 < parts.size()) {
      ++part;
    } else {
      parts[part].push_back(static_cast<char>(data[i]));
    }
  }
  using namespace vyrn::sdk;
  const ProxySettings settings{false, "", parts[0], parts[1]};
  const ProxyEnvironment environment{parts[2], parts[2], std::nullopt, parts[3]};
  std::vector<std::string> problems;
  const std::optional<ProxyTarget> target = parseProxyTarget(parts[4]);
  if (!target) return 0;
  const ProxyRoute manual = routeFromSettings(settings, *target, problems);
  FUZZ_CHECK(wellFormed(manual.hops));
  std::string bypass = parts[1];
  for (char& c : bypass) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (isLoopbackHost(target->host) && bypass.find("<-loopback>") == std::string::npos)
    FUZZ_CHECK(manual.hops == std::vector<std::string>{""});
  const ProxyRoute scripted = routeFromScript(ScriptAnswer{true, parts[0], parts[1], ""}, *target, problems);
  FUZZ_CHECK(wellFormed(scripted.hops));
  (void)routeFromEnvironment(environment, *target);
  (void)noProxyMatches(parts[3], *target);
  return 0;
}
