#pragma once
// The one owner of "which proxy does this request take": the API client and
// the downloader ask it for every easy handle and tell it how each request
// ended; neither reads settings or picks an entry itself.
//
// Settings and environment are read once per run, the route of each
// scheme, host and port is worked out once (the automatic configuration can
// take seconds) and named in one debug line. A request whose proxy cannot be
// reached moves its route to the next entry for every request after it; a
// route off its first entry goes back to it after kBackToFirst, as browsers
// try a proxy they found down again after a while. Each move is one debug line.

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "sdk/net/proxy_failure.h"
#include "sdk/net/proxy_rule.h"

namespace vyrn::sdk {

class ProxyResolver {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a route stays on a later entry before its first is tried again.
  static constexpr std::chrono::minutes kBackToFirst{5};
  // A proxy that takes longer to take a connection counts as down (one
  // whose packets are dropped would otherwise hold a request for minutes).
  static constexpr std::chrono::seconds kProxyConnectTimeout{15};

  struct Sources {
    std::function<std::optional<ProxySettings>()> settings;  // empty optional: no system settings
    std::function<ProxyEnvironment()> environment;
    std::function<ScriptAnswer(const std::string& url, const ProxySettings&)> script;
    std::function<Clock::time_point()> clock;  // empty: the steady clock
  };

  explicit ProxyResolver(Sources sources);

  // The process's resolver, over the system's settings and environment.
  static ProxyResolver& forThisProcess();

  ProxyRoute routeFor(const std::string& url);

  // The entry in use for `url`: a libcurl proxy string, empty for DIRECT.
  std::string proxyFor(const std::string& url);

  // A request for `url` could not reach `proxy`: the route moves to its next
  // entry, unless another request has moved it off `proxy` already.
  void proxyFailed(const std::string& url, const std::string& proxy);

 private:
  struct Entry {
    ProxyRoute route;
    std::size_t hop = 0;
    Clock::time_point movedAt{};
  };
  Entry& entryFor(const std::string& url);  // under mutex_
  ProxyRoute resolve(const std::string& url, const ProxyTarget& target);
  Clock::time_point now() const;

  Sources sources_;
  std::mutex mutex_;
  bool read_ = false;
  std::optional<ProxySettings> settings_;
  ProxyEnvironment environment_;
  std::map<std::string, Entry> routes_;
};

// The proxy one request took, so that its end can be told to the resolver.
class ProxyUse {
 public:
  ProxyUse() = default;
  ProxyUse(ProxyResolver& resolver, std::string url, std::string proxy)
      : resolver_(&resolver), url_(std::move(url)), proxy_(std::move(proxy)) {}

  // A libcurl proxy string, empty for DIRECT.
  const std::string& proxy() const { return proxy_; }

  // Whether the request failed at its proxy, from its result and the
  // statuses on `easy`; one that could not reach the proxy (no connection,
  // or none within kProxyConnectTimeout) moves the route on.
  ProxyTrouble ended(CURL* easy, CURLcode result) const;

 private:
  ProxyResolver* resolver_ = nullptr;
  std::string url_;
  std::string proxy_;
};

// Gives the easy handle the proxy `url` takes now, with the proxy's
// credentials from the current logon where the proxy asks for them (NTLM,
// Negotiate).
ProxyUse applyProxy(CURL* easy, const std::string& url, ProxyResolver& resolver = ProxyResolver::forThisProcess());

// Performs a request whole, taking the route's next entry whenever the proxy
// in use cannot be reached, each entry once at most: a request refused at
// the proxy never reached the server, so sending it again is safe.
CURLcode performThroughProxies(CURL* easy, const std::string& url,
                               ProxyResolver& resolver = ProxyResolver::forThisProcess());

// "127.0.0.1:3128" for a libcurl proxy string, as the player is told it.
std::string proxyDisplayName(const std::string& proxy);

}  // namespace vyrn::sdk
