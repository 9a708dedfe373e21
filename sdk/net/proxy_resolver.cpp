#include "sdk/net/proxy_resolver.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/debug_output.h"
#include "platform/system_proxy.h"

namespace vyrn::sdk {
namespace {

using platform::debugOutput;

// Gives the first of the two names that is set and not empty. A null name is skipped, so
// variable("http_proxy", nullptr) looks only at the lower-case variable.
std::optional<std::string> variable(const char* lower, const char* upper) {
  for (const char* name : {lower, upper}) {
    if (!name) continue;
    const char* value = std::getenv(name);
    if (value && *value) return std::string(value);
  }
  return std::nullopt;
}

// The lambdas only wrap the platform calls. They run later: settings and environment from
// entryFor, and script from resolve.
ProxyResolver::Sources systemSources() {
  ProxyResolver::Sources sources;
  sources.settings = []() -> std::optional<ProxySettings> {
    const std::optional<platform::SystemProxyConfig> config = platform::readSystemProxyConfig();
    if (!config) return std::nullopt;
    return ProxySettings{config->autoDetect, config->autoConfigUrl, config->proxy, config->bypass};
  };
  sources.environment = [] {
    // libcurl's own names: no upper-case HTTP_PROXY (a CGI program's request header).
    return ProxyEnvironment{variable("http_proxy", nullptr), variable("https_proxy", "HTTPS_PROXY"),
                            variable("all_proxy", "ALL_PROXY"), variable("no_proxy", "NO_PROXY")};
  };
  sources.script = [](const std::string& url, const ProxySettings& settings) {
    const platform::AutoProxyAnswer answer =
        platform::autoProxyFor(url, settings.autoDetect, settings.autoConfigUrl);
    return ScriptAnswer{answer.answered, answer.proxies, answer.bypass, answer.failure};
  };
  return sources;
}

std::string routeKey(const ProxyTarget& target) {
  return target.scheme + "://" + target.host + ":" + std::to_string(target.port);
}

std::string hopsText(const ProxyRoute& route) {
  std::string text;
  for (const std::string& hop : route.hops) {
    if (!text.empty()) text += ", ";
    text += hop.empty() ? "DIRECT" : hop;
  }
  return text.empty() ? "DIRECT" : text;
}

std::string hopText(const std::string& hop) { return hop.empty() ? std::string("DIRECT") : hop; }

}  // namespace

ProxyResolver::ProxyResolver(Sources sources) : sources_(std::move(sources)) {}

ProxyResolver& ProxyResolver::forThisProcess() {
  static ProxyResolver* resolver = new ProxyResolver(systemSources());  // lives for the whole run
  return *resolver;
}

ProxyRoute ProxyResolver::resolve(const std::string& url, const ProxyTarget& target) {
  if (const std::optional<ProxyRoute> fromEnvironment = routeFromEnvironment(environment_, target))
    return *fromEnvironment;
  // There is no environment route and no system settings, so the route is a single DIRECT hop.
  if (!settings_) return ProxyRoute{{""}, "无系统代理设置"};
  std::vector<std::string> problems;
  ProxyRoute route;
  bool automatic = settings_->autoDetect || !settings_->autoConfigUrl.empty();
  // Windows sends loopback direct before it asks any script, unless the
  // bypass list says "<-loopback>".
  const bool loopbackDirect = isLoopbackHost(target.host) && keepsLoopbackDirect(settings_->bypass);
  // If the script answers, its route is used. If it does not, automatic becomes false, so the
  // manual settings below decide instead.
  if (automatic && !loopbackDirect) {
    const ScriptAnswer answer = sources_.script ? sources_.script(url, *settings_) : ScriptAnswer{};
    if (answer.answered) {
      route = routeFromScript(answer, target, problems);
    } else {
      // As Windows does: the manual settings, DIRECT when there are none.
      debugOutput("代理自动配置失败，改用手动设置：" + answer.failure);
      automatic = false;
    }
  }
  // Also reached for a loopback host kept direct while auto-configuration is on, because the
  // script is never asked for it.
  if (!automatic || loopbackDirect) route = routeFromSettings(*settings_, target, problems);
  for (const std::string& problem : problems) debugOutput(problem);
  return route;
}

ProxyResolver::Clock::time_point ProxyResolver::now() const {
  return sources_.clock ? sources_.clock() : Clock::now();
}

// Callers hold mutex_. Settings and environment are read only on the first call, so later system
// changes are not seen. Every URL that does not parse shares the key "" and one DIRECT entry.
ProxyResolver::Entry& ProxyResolver::entryFor(const std::string& url) {
  if (!read_) {
    read_ = true;
    if (sources_.settings) settings_ = sources_.settings();
    if (sources_.environment) environment_ = sources_.environment();
  }
  const std::optional<ProxyTarget> target = parseProxyTarget(url);
  const std::string key = target ? routeKey(*target) : std::string();
  const auto found = routes_.find(key);
  if (found != routes_.end()) {
    Entry& entry = found->second;
    // The reset happens only on a lookup. For example, after a move to hop 1, the first lookup at
    // or after movedAt + kBackToFirst sets hop back to 0.
    if (entry.hop != 0 && now() - entry.movedAt >= kBackToFirst) {
      entry.hop = 0;
      debugOutput("网络代理回到首选：" + key + " -> " + hopText(entry.route.hops[0]));
    }
    return entry;
  }
  Entry entry;
  if (target) {
    entry.route = resolve(url, *target);
  } else {
    debugOutput("无法识别的请求地址，不用代理：" + url);
    entry.route = ProxyRoute{{""}, "地址无效"};
  }
  // Keeps hops non-empty, so hops[entry.hop] in proxyFor and hops[0] above always index an
  // element.
  if (entry.route.hops.empty()) entry.route.hops.emplace_back();
  debugOutput("网络代理：" + (target ? key : url) + " -> " + hopsText(entry.route) + " (" + entry.route.source + ")");
  return routes_.emplace(key, std::move(entry)).first->second;
}

ProxyRoute ProxyResolver::routeFor(const std::string& url) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return entryFor(url).route;
}

std::string ProxyResolver::proxyFor(const std::string& url) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const Entry& entry = entryFor(url);
  // The modulo in proxyFailed and the reset to 0 keep entry.hop below hops.size().
  return entry.route.hops[entry.hop];
}

void ProxyResolver::proxyFailed(const std::string& url, const std::string& proxy) {
  const std::lock_guard<std::mutex> lock(mutex_);
  Entry& entry = entryFor(url);
  // Connections that failed together on one proxy move the route once.
  if (proxy.empty() || entry.route.hops.size() < 2 || entry.route.hops[entry.hop] != proxy) return;
  // Wraps around: with three hops, a failure at hop 2 goes back to hop 0.
  entry.hop = (entry.hop + 1) % entry.route.hops.size();
  entry.movedAt = now();
  const std::optional<ProxyTarget> target = parseProxyTarget(url);
  debugOutput("网络代理不可用，改用下一项：" + (target ? routeKey(*target) : url) + " -> " +
              hopText(entry.route.hops[entry.hop]) + " (" + hopText(proxy) + " 无法连接)");
}

ProxyTrouble ProxyUse::ended(CURL* easy, CURLcode result) const {
  long status = 0, connectStatus = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &connectStatus);
  ProxyTrouble trouble = proxyTroubleOf(result, connectStatus, status, !proxy_.empty());
  curl_off_t connected = 0, took = 0;
  curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connected);
  curl_easy_getinfo(easy, CURLINFO_TOTAL_TIME_T, &took);
  // Only a wait as long as the connection was allowed: a request cut short
  // by its own time limit (an attempt's end) says nothing of the proxy.
  const curl_off_t allowed = std::chrono::duration_cast<std::chrono::microseconds>(
                                 ProxyResolver::kProxyConnectTimeout - std::chrono::milliseconds(100))
                                 .count();
  if (!proxy_.empty() && result == CURLE_OPERATION_TIMEDOUT && connected == 0 && took >= allowed)
    trouble = ProxyTrouble::Unreachable;
  // The resolver moves the route only if proxy_ is still its current hop.
  if (trouble == ProxyTrouble::Unreachable && resolver_) resolver_->proxyFailed(url_, proxy_);
  return trouble;
}

ProxyUse applyProxy(CURL* easy, const std::string& url, ProxyResolver& resolver) {
  std::string proxy = resolver.proxyFor(url);
  // An empty proxy string is libcurl's DIRECT, and an empty no_proxy keeps the
  // environment from overriding the choice made here.
  curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "");
  // Set on every call, so a handle retried by performThroughProxies does not keep the previous
  // proxy's connect limit when the next hop is DIRECT.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 0L);  // libcurl's own, for a server
  if (!proxy.empty()) {
    // An empty user name is the current logon for NTLM and Negotiate (SSPI).
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_NEGOTIATE | CURLAUTH_NTLM));
    curl_easy_setopt(easy, CURLOPT_PROXYUSERPWD, ":");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(ProxyResolver::kProxyConnectTimeout.count()));
  }
  // ProxyUse keeps the exact proxy this request used, so ended() reports against it even if the
  // route has moved since.
  return ProxyUse(resolver, url, std::move(proxy));
}

CURLcode performThroughProxies(CURL* easy, const std::string& url, ProxyResolver& resolver) {
  // Performs the request at most once per hop, starting from the route's current hop. With hops
  // {A, B, ""} and both proxies unreachable, it runs three times, the last time directly. Any
  // other outcome stops the loop.
  const std::size_t entries = std::max<std::size_t>(1, resolver.routeFor(url).hops.size());
  CURLcode result = CURLE_OK;
  for (std::size_t tried = 0; tried < entries; ++tried) {
    const ProxyUse use = applyProxy(easy, url, resolver);
    result = curl_easy_perform(easy);
    if (use.ended(easy, result) != ProxyTrouble::Unreachable) break;
  }
  return result;
}

std::string proxyDisplayName(const std::string& proxy) {
  const std::size_t mark = proxy.find("://");
  return mark == std::string::npos ? proxy : proxy.substr(mark + 3);
}

}  // namespace vyrn::sdk
