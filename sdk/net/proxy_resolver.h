#pragma once
// The one owner of "which proxy does this request take": the API client and
// the downloader ask it for every easy handle; neither reads settings itself.
//
// Settings and environment are read once per run, the route of each
// scheme, host and port is worked out once (the automatic configuration can
// take seconds) and named in one debug line.

#include <curl/curl.h>

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "sdk/net/proxy_rule.h"

namespace vyrn::sdk {

class ProxyResolver {
 public:
  struct Sources {
    std::function<std::optional<ProxySettings>()> settings;  // empty optional: no system settings
    std::function<ProxyEnvironment()> environment;
    std::function<ScriptAnswer(const std::string& url, const ProxySettings&)> script;
  };

  explicit ProxyResolver(Sources sources);

  // The process's resolver, over the system's settings and environment.
  static ProxyResolver& forThisProcess();

  ProxyRoute routeFor(const std::string& url);

  // The hop in use for `url`: a libcurl proxy string, empty for DIRECT.
  std::string proxyFor(const std::string& url);

  // The hop in use could not be reached: the route's next one is used from now on.
  void hopFailed(const std::string& url);

 private:
  struct Entry {
    ProxyRoute route;
    std::size_t hop = 0;
  };
  Entry& entryFor(const std::string& url);  // under mutex_
  ProxyRoute resolve(const std::string& url, const ProxyTarget& target);

  Sources sources_;
  std::mutex mutex_;
  bool read_ = false;
  std::optional<ProxySettings> settings_;
  ProxyEnvironment environment_;
  std::map<std::string, Entry> routes_;
};

// Gives the easy handle the proxy `url` takes, with the proxy's credentials
// from the current logon where the proxy asks for them (NTLM, Negotiate).
void applyProxy(CURL* easy, const std::string& url, ProxyResolver& resolver = ProxyResolver::forThisProcess());

// "127.0.0.1:3128" for a libcurl proxy string, as the player is told it.
std::string proxyDisplayName(const std::string& proxy);

}  // namespace vyrn::sdk
