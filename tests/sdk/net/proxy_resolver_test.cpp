/*
 * Runs ProxyResolver on fake sources, so each test sets the system settings, the environment, the
 * script's answer and the clock, and counts how often the settings and the script are asked. The
 * tests check the route proxyFor gives each address. They check how proxyFailed moves a host to
 * its next hop and when the first hop comes back. They also check the exact debug lines written
 * along the way.
 */
#include "sdk/net/proxy_resolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/debug_output.h"

namespace vyrn::sdk {
namespace {

class ProxyResolverTest : public ::testing::Test {
 protected:
  // Only lines with the resolver's two prefixes are kept, so other debug output cannot upset the
  // exact comparisons of lines.
  void SetUp() override {
    platform::setDebugObserver([this](const platform::DebugLine& line) {
      if (line.narrow.rfind("网络代理", 0) == 0 || line.narrow.rfind("代理", 0) == 0) lines.push_back(line.narrow);
    });
  }
  // The observer captures this, so it must be cleared before the fixture is destroyed.
  void TearDown() override { platform::setDebugObserver({}); }

  // settings and environment are copied into their sources. The script and clock sources read
  // script and now through this, so a test may change either after building the resolver and the
  // next call sees it. For the same reason, the resolver must not outlive the fixture.
  ProxyResolver resolver(std::optional<ProxySettings> settings, ProxyEnvironment environment = {}) {
    ProxyResolver::Sources sources;
    sources.settings = [this, settings] {
      ++settingsReads;
      return settings;
    };
    sources.environment = [environment] { return environment; };
    sources.script = [this](const std::string& url, const ProxySettings&) {
      scriptUrls.push_back(url);
      // The answer depends on the address being resolved, not the script's own address. One
      // containing pac-fails fails with reason 404, and one containing direct yields an empty
      // list. Any other yields the fixture's script text.
      return url.find("pac-fails") != std::string::npos ? ScriptAnswer{false, "", "", "404"}
             : url.find("direct") != std::string::npos ? ScriptAnswer{true, "", "", ""}
                                                       : ScriptAnswer{true, script, "", ""};
    };
    sources.clock = [this] { return now; };
    return ProxyResolver(sources);
  }

  std::string script = "a:1;b:2";
  ProxyResolver::Clock::time_point now{};
  int settingsReads = 0;
  std::vector<std::string> scriptUrls;
  std::vector<std::string> lines;
};

// The route is kept per host and port, so b.7z reuses the route found for a.7z and the script is
// asked twice, not three times. The loopback address is answered as a bypass without the script,
// and all four calls share one read of the settings.
TEST_F(ProxyResolverTest, ScriptAskedOncePerHostAndNamedOnce) {
  ProxyResolver r = resolver(ProxySettings{false, "http://pac.example/proxy.pac", "m:3128", ""});
  EXPECT_EQ(r.proxyFor("http://packages.example/a.7z"), "a:1");
  EXPECT_EQ(r.proxyFor("http://packages.example/b.7z"), "a:1");
  EXPECT_EQ(r.proxyFor("http://direct.example/"), "");
  EXPECT_EQ(r.proxyFor("http://127.0.0.1:8080/"), "");  // loopback: no script asked
  EXPECT_EQ(settingsReads, 1);
  EXPECT_EQ(scriptUrls, (std::vector<std::string>{"http://packages.example/a.7z", "http://direct.example/"}));
  // Each host is logged once, with its default port made explicit and every hop of the route; an
  // empty route shows as DIRECT.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "网络代理：http://packages.example:80 -> a:1, b:2 (自动配置)",
                       "网络代理：http://direct.example:80 -> DIRECT (自动配置)",
                       "网络代理：http://127.0.0.1:8080 -> DIRECT (系统代理例外)",
                   }));
}

// When the script fails, the manual proxy from the same settings is used. With none, the route is
// direct. The first logged line gives the failure's reason.
TEST_F(ProxyResolverTest, FailedScriptFallsBackToManualSettings) {
  ProxyResolver manual = resolver(ProxySettings{false, "http://pac-fails/p.pac", "m:3128", ""});
  EXPECT_EQ(manual.proxyFor("http://pac-fails.example/"), "m:3128");
  ProxyResolver none = resolver(ProxySettings{true, "", "", ""});
  EXPECT_EQ(none.proxyFor("http://pac-fails.example/"), "");
  EXPECT_EQ(lines[0], "代理自动配置失败，改用手动设置：404");
}

// https_proxy decides https addresses without the script being asked. The http address has no
// matching variable, so the script's a:1 decides.
TEST_F(ProxyResolverTest, EnvironmentWinsAndNothingElseIsAsked) {
  ProxyEnvironment environment;
  environment.httpsProxy = "e:8080";
  ProxyResolver r = resolver(ProxySettings{true, "http://pac/", "m:3128", ""}, environment);
  EXPECT_EQ(r.proxyFor("https://api.example/"), "e:8080");
  EXPECT_TRUE(scriptUrls.empty());
  EXPECT_EQ(r.proxyFor("http://api.example/"), "a:1");  // no http_proxy: the system decides
}

// With no system settings every route is direct, and an address that does not parse is direct too,
// not an error.
TEST_F(ProxyResolverTest, NoSettingsIsDirectAndBadAddressesAreDirect) {
  ProxyResolver r = resolver(std::nullopt);
  EXPECT_EQ(r.proxyFor("http://packages.example/"), "");
  EXPECT_EQ(r.proxyFor("not an address"), "");
}

// Two reports of the same failed hop move the route one step only, from a:1 to b:2. A failure on
// the last hop wraps round to the first. With a single hop there is nowhere to move, so m:3128
// stays.
TEST_F(ProxyResolverTest, UnreachableProxyGivesWayToTheNextOnce) {
  ProxyResolver r = resolver(ProxySettings{false, "http://pac/", "", ""});
  const std::string url = "http://packages.example/a.7z";
  EXPECT_EQ(r.proxyFor(url), "a:1");
  r.proxyFailed(url, "a:1");
  r.proxyFailed(url, "a:1");  // another connection that failed on it too
  EXPECT_EQ(r.proxyFor(url), "b:2");
  r.proxyFailed(url, "b:2");
  EXPECT_EQ(r.proxyFor(url), "a:1");
  EXPECT_EQ(lines.back(), "网络代理不可用，改用下一项：http://packages.example:80 -> a:1 (b:2 无法连接)");
  ProxyResolver single = resolver(ProxySettings{false, "", "m:3128", ""});
  single.proxyFailed(url, "m:3128");
  EXPECT_EQ(single.proxyFor(url), "m:3128");
}

// Once the move to DIRECT has lasted kBackToFirst, the first hop comes back. Here the move is at
// 0, an ignored report comes at kBackToFirst minus 1 s, and dead:1 returns at exactly
// kBackToFirst. The report on the DIRECT hop therefore neither moves the route nor restarts the
// interval.
TEST_F(ProxyResolverTest, BackToTheFirstEntryAfterTheInterval) {
  // A script answer in keyword form: dead:1 first, then a direct hop.
  script = "PROXY dead:1; DIRECT";
  ProxyResolver r = resolver(ProxySettings{false, "http://pac/", "", ""});
  const std::string url = "http://packages.example/a.7z";
  const std::string other = "https://api.example/q";
  EXPECT_EQ(r.proxyFor(url), "dead:1");
  EXPECT_EQ(r.proxyFor(other), "dead:1");
  r.proxyFailed(url, "dead:1");
  EXPECT_EQ(r.proxyFor(url), "");
  EXPECT_EQ(r.proxyFor(other), "dead:1");  // each host has its own route
  now += ProxyResolver::kBackToFirst - std::chrono::seconds(1);
  r.proxyFailed(url, "");  // DIRECT is never the proxy's fault
  EXPECT_EQ(r.proxyFor(url), "");
  now += std::chrono::seconds(1);
  EXPECT_EQ(r.proxyFor(url), "dead:1");
  EXPECT_EQ(lines.back(), "网络代理回到首选：http://packages.example:80 -> dead:1");
  // Down again: DIRECT for another interval, counted from the new move.
  r.proxyFailed(url, "dead:1");
  now += ProxyResolver::kBackToFirst / 2;
  EXPECT_EQ(r.proxyFor(url), "");
  // One next-hop line for each real failure of dead:1; the ignored DIRECT report wrote none.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("改用下一项") != std::string::npos; }), 2);
}

// <-loopback> takes loopback out of the bypass, so the script is asked even for 127.0.0.1.
TEST_F(ProxyResolverTest, LoopbackAsksTheScriptOnlyWhenTheBypassListSaysSo) {
  ProxyResolver r = resolver(ProxySettings{false, "http://pac/", "", "<-loopback>"});
  EXPECT_EQ(r.proxyFor("http://127.0.0.1:8080/"), "a:1");
  EXPECT_EQ(scriptUrls, std::vector<std::string>{"http://127.0.0.1:8080/"});
}

}  // namespace
}  // namespace vyrn::sdk
