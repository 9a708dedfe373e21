/*
 * Tests the routing functions below ProxyResolver. They parse a target address and build a route
 * from manual settings with a bypass list, from libcurl-style environment variables with no_proxy,
 * or from a script's answer. A route is a list of hops in the order they are tried, where an empty
 * hop means DIRECT. Entries that cannot be read are skipped and may be reported as text in a
 * problems list.
 */
#include "sdk/net/proxy_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vyrn::sdk {
namespace {

// Joins the hops with commas, writing DIRECT for an empty hop, so a whole route compares as one
// string. The target is dereferenced unchecked, so every table URL must parse. Problems are
// dropped here.
std::string route(const ProxySettings& settings, const std::string& url) {
  std::vector<std::string> problems;
  const ProxyRoute chosen = routeFromSettings(settings, *parseProxyTarget(url), problems);
  std::string text;
  for (const std::string& hop : chosen.hops) text += (text.empty() ? "" : ",") + (hop.empty() ? "DIRECT" : hop);
  return text;
}

TEST(ProxyRule, ManualSettingsChooseByScheme) {
  struct Case {
    const char* proxy;
    const char* bypass;
    const char* url;
    const char* expected;
  } const cases[] = {
      {"127.0.0.1:3128", "", "http://packages.example/a.7z", "127.0.0.1:3128"},
      {"127.0.0.1:3128", "", "https://api.example/x", "127.0.0.1:3128"},
      {"proxy.corp", "", "http://packages.example/", "proxy.corp:80"},  // Windows's default port
      {"http=h:1;https=s:2", "", "http://packages.example/", "h:1"},
      {"http=h:1;https=s:2", "", "https://packages.example/", "s:2"},
      {"HTTP=h:1 https=s:2", "", "https://packages.example/", "s:2"},  // case and blank as separator
      {"http=h:1", "", "https://packages.example/", "DIRECT"},         // no proxy for that scheme
      {"ftp=f:21;socks=s:1080", "", "https://packages.example/", "socks4a://s:1080"},
      {"http://h:8080", "", "http://packages.example/", "h:8080"},
      {"", "", "http://packages.example/", "DIRECT"},
      // Bypass list: patterns, <local>, loopback, ports and schemes.
      {"p:3128", "*.example.com;10.*", "http://cdn.example.com/", "DIRECT"},
      {"p:3128", "*.example.com", "http://example.com/", "p:3128"},
      {"p:3128", "*.EXAMPLE.com", "http://CDN.example.com/", "DIRECT"},
      {"p:3128", "10.*", "http://10.1.2.3:8080/", "DIRECT"},
      {"p:3128", "<local>", "http://intranet/", "DIRECT"},
      {"p:3128", "<local>", "http://intranet.corp/", "p:3128"},
      {"p:3128", "<local>", "http://[fd00::2]/", "p:3128"},
      {"p:3128", "", "http://127.0.0.1:8080/", "DIRECT"},
      {"p:3128", "", "http://127.9.9.9/", "DIRECT"},
      {"p:3128", "", "http://localhost/", "DIRECT"},
      {"p:3128", "", "http://[::1]:80/", "DIRECT"},
      {"p:3128", "<-loopback>", "http://127.0.0.1/", "p:3128"},
      {"p:3128", "host:8080", "http://host:8080/", "DIRECT"},
      {"p:3128", "host:8080", "http://host:9090/", "p:3128"},
      {"p:3128", "https://secure.*", "http://secure.corp/", "p:3128"},
      {"p:3128", "https://secure.*", "https://secure.corp/", "DIRECT"},
      {"p:3128", "a.corp, b.corp", "http://b.corp/", "DIRECT"},
      // Unreadable entries are skipped, never trusted.
      {"h:99999;p:3128", "", "http://x.example/", "p:3128"},
      {"gopher://h:1", "", "http://x.example/", "DIRECT"},
      {"h:", "", "http://x.example/", "DIRECT"},
      {"=;==;h:x;o:1", "", "http://x.example/", "o:1"},
  };
  // Each case has no script address, so only the manual proxy and the bypass list can decide.
  for (const Case& c : cases) {
    EXPECT_EQ(route(ProxySettings{false, "", c.proxy, c.bypass}, c.url), c.expected)
        << c.proxy << " | " << c.bypass << " | " << c.url;
  }
}

// The blank splits x y: into x, read as x:80, and y:, which lacks a port. h:0 is refused for port
// zero, so both bad entries are named in order.
TEST(ProxyRule, UnreadableEntriesAreNamed) {
  std::vector<std::string> problems;
  EXPECT_EQ(manualProxiesFor("h:0;x y:;p:3128", "http", problems), std::vector<std::string>{"x:80"});
  EXPECT_EQ(problems, (std::vector<std::string>{"无法识别的代理设置项：h:0", "无法识别的代理设置项：y:"}));
}

// No variable set gives no route at all, leaving other sources to decide. https_proxy serves only
// https, all_proxy serves any scheme, and an empty variable counts as unset. A scheme's own
// variable beats all_proxy. A no_proxy match gives one direct hop rather than no route.
TEST(ProxyRule, EnvironmentFollowsLibcurl) {
  const ProxyTarget http = *parseProxyTarget("http://packages.example.com:8080/a");
  const ProxyTarget https = *parseProxyTarget("https://api.example.com/");
  ProxyEnvironment env;
  EXPECT_FALSE(routeFromEnvironment(env, http));
  env.httpsProxy = "http://s:3128";
  EXPECT_FALSE(routeFromEnvironment(env, http));  // https_proxy serves only https
  EXPECT_EQ(routeFromEnvironment(env, https)->hops, std::vector<std::string>{"http://s:3128"});
  env.allProxy = "a:1";
  EXPECT_EQ(routeFromEnvironment(env, http)->hops, std::vector<std::string>{"a:1"});
  env.httpProxy = "";  // set but empty counts as unset
  EXPECT_EQ(routeFromEnvironment(env, http)->hops, std::vector<std::string>{"a:1"});
  env.httpProxy = "h:2";
  EXPECT_EQ(routeFromEnvironment(env, http)->hops, std::vector<std::string>{"h:2"});
  env.noProxy = "example.com";
  EXPECT_EQ(routeFromEnvironment(env, http)->hops, std::vector<std::string>{""});
}

// Names match themselves and subdomains only at a dot, with or without a leading dot. Entries
// split on commas or blanks. Addresses match whole or by a CIDR prefix, and a prefix above the
// address length matches nothing.
TEST(ProxyRule, NoProxyPatterns) {
  struct Case {
    const char* noProxy;
    const char* host;
    bool direct;
  } const cases[] = {
      {"*", "anything", true},
      {"example.com", "example.com", true},
      {"example.com", "a.example.com", true},
      {".example.com", "a.example.com", true},
      {"example.com", "badexample.com", false},
      {"a.com,b.com", "b.com", true},
      {"a.com b.com", "b.com", true},
      {"10.0.0.0/8", "10.2.3.4", true},
      {"10.0.0.0/8", "11.2.3.4", false},
      {"192.0.2.2", "192.0.2.2", true},
      {"2.2", "192.0.2.2", false},  // addresses match whole, not as suffixes
      {"10.0.0.0/99", "10.0.0.1", false},
      {"*.example.com", "a.example.com", false},  // libcurl knows no wildcard inside a name
  };
  for (const Case& c : cases) {
    EXPECT_EQ(noProxyMatches(c.noProxy, ProxyTarget{"http", c.host, 80}), c.direct) << c.noProxy << " | " << c.host;
  }
}

TEST(ProxyRule, ScriptAnswersKeepTheirOrder) {
  const ProxyTarget target = *parseProxyTarget("https://packages.example/");
  std::vector<std::string> problems;
  const auto hops = [&](const char* proxies) {
    return routeFromScript(ScriptAnswer{true, proxies, "", ""}, target, problems).hops;
  };
  EXPECT_EQ(hops(""), std::vector<std::string>{""});
  EXPECT_EQ(hops("a:1;b:2"), (std::vector<std::string>{"a:1", "b:2"}));
  EXPECT_EQ(hops("PROXY a:1; DIRECT"), (std::vector<std::string>{"a:1", ""}));
  // The full answer as the system gives it: every entry, in order, DIRECT included.
  EXPECT_EQ(hops("PROXY dead:1; SOCKS s:1080; HTTPS h:443; DIRECT"),
            (std::vector<std::string>{"dead:1", "socks4a://s:1080", "https://h:443", ""}));
  EXPECT_EQ(hops("SOCKS5 s:1080"), std::vector<std::string>{"socks5h://s:1080"});
  EXPECT_TRUE(problems.empty());
  // PROXY without an address adds a problem and leaves only a direct hop.
  EXPECT_EQ(hops("PROXY"), std::vector<std::string>{""});
  EXPECT_EQ(problems.size(), 1u);
  // With *.example in the answer's third field, the same a:1 answer gives a single direct hop for
  // packages.example.
  EXPECT_EQ(routeFromScript(ScriptAnswer{true, "a:1", "*.example", ""}, target, problems).hops,
            std::vector<std::string>{""});
}

// Parsing fails without a scheme, without a host or on a port above 65535. The scheme and host are
// lowercased, and user info and brackets are dropped. A colon after ? is not a port, so the
// default 80 stays.
TEST(ProxyRule, TargetsFromAddresses) {
  EXPECT_FALSE(parseProxyTarget("no-scheme"));
  EXPECT_FALSE(parseProxyTarget("http://"));
  EXPECT_FALSE(parseProxyTarget("http://h:70000/"));
  const ProxyTarget t = *parseProxyTarget("HTTPS://user:pw@[FD00::2]:8443/a?b#c");
  EXPECT_EQ(t.scheme, "https");
  EXPECT_EQ(t.host, "fd00::2");
  EXPECT_EQ(t.port, 8443);
  EXPECT_EQ(parseProxyTarget("http://h?x=1:2")->port, 80);
}

}  // namespace
}  // namespace vyrn::sdk
