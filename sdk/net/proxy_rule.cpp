/*
 * Turns proxy settings text, environment variables and automatic-configuration answers into a
 * ProxyRoute for one parsed target, with no system calls. parseProxyTarget reduces a URL to
 * scheme, host and port. The routeFrom functions then apply bypass or no_proxy matching first and,
 * only when that does not send the target direct, normalise proxy entries through proxyAddress
 * into libcurl proxy strings. The anonymous-namespace helpers do the tokenising, ASCII
 * lower-casing, IPv4 and port parsing and `*` matching that all the rules share. Entries that
 * cannot be read are appended to the caller's `problems` and skipped, and the rest of the route is
 * still built.
 */
#include "sdk/net/proxy_rule.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>

namespace vyrn::sdk {
namespace {

// Manual proxy lists and script answers split on semicolons or whitespace; no_proxy lists split on
// commas instead.
constexpr std::string_view kSeparators = "; \t\r\n";
constexpr std::string_view kNoProxySeparators = ", \t\r\n";

// Lower-cases only ASCII letters, so the result does not depend on the C locale and bytes of
// non-ASCII names pass through unchanged.
std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return out;
}

// Splits on any of the separators, dropping empty pieces.
std::vector<std::string_view> tokens(std::string_view text, std::string_view separators) {
  // Each piece ends at the next separator or at the end of the text, and runs of separators yield
  // no empty pieces: "a;;b" gives "a" and "b", and a text of separators alone gives none.
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < text.size()) {
    // find_first_of returns npos when no separator is left; clamping to the size makes the last
    // piece end at the text's end and stops the loop on the next pass.
    const std::size_t end = std::min(text.find_first_of(separators, at), text.size());
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<int> portNumber(std::string_view text) {
  // Refusing more than five digits before accumulating keeps `port` within int. "00080" has five
  // digits and reads as 80, while "65536" and "0" fail the range check.
  if (!allDigits(text) || text.size() > 5) return std::nullopt;
  int port = 0;
  for (char c : text) port = port * 10 + (c - '0');
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

std::optional<std::uint32_t> ipv4(std::string_view text) {
  const std::vector<std::string_view> parts = tokens(text, ".");
  // tokens drops empty pieces, so "1..2.3.4" still splits into four parts; requiring exactly three
  // dots and no dot at either end refuses such forms.
  if (parts.size() != 4 || text.front() == '.' || text.back() == '.' ||
      std::count(text.begin(), text.end(), '.') != 3)
    return std::nullopt;
  std::uint32_t address = 0;
  for (std::string_view part : parts) {
    if (!allDigits(part) || part.size() > 3) return std::nullopt;
    const int value = std::stoi(std::string(part));
    if (value > 255) return std::nullopt;
    address = address << 8 | static_cast<std::uint32_t>(value);
  }
  return address;
}

bool hostCharacters(std::string_view host) {
  return !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
  });
}

// `*` matches any run of characters; both sides already lower case.
bool wildcardMatch(std::string_view pattern, std::string_view text) {
  // A greedy match that backtracks only to the last `*`: `star` is that star's position in the
  // pattern and `resume` is how far into the text it has reached. For "*.b.com" against "a.b.com",
  // the star first takes nothing, '.' fails against 'a', so the star takes "a" and the rest
  // matches.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The pattern matches only when it is used up once the text is; the loop above lets trailing
  // stars match nothing, so "a*" matches "a".
  return p == pattern.size();
}

// "host:port" with an optional scheme, as a libcurl proxy string; the port is
// 80 when missing, as Windows assumes for a proxy.
std::optional<std::string> proxyAddress(std::string_view entry, std::string_view defaultScheme) {
  // The default scheme applies unless the entry names its own before "://". A named scheme outside
  // the six listed below makes the entry unreadable.
  std::string scheme(defaultScheme);
  const std::size_t mark = entry.find("://");
  if (mark != std::string_view::npos) {
    scheme = lowered(entry.substr(0, mark));
    entry.remove_prefix(mark + 3);
  }
  static constexpr std::array<std::string_view, 6> kKnown{"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
  if (std::find(kKnown.begin(), kKnown.end(), scheme) == kKnown.end()) return std::nullopt;
  while (!entry.empty() && entry.back() == '/') entry.remove_suffix(1);
  // `host` starts as the whole entry; the size comparison further down relies on this to tell
  // whether a port was split off.
  std::string_view host = entry, port;
  // A bracketed IPv6 host keeps its brackets in the output, so the address's colons stay apart
  // from the port's. "[]" is refused, and so is a lone ':' after ']'.
  if (!entry.empty() && entry.front() == '[') {
    const std::size_t close = entry.find(']');
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    host = entry.substr(0, close + 1);
    const std::string_view rest = entry.substr(close + 1);
    if (!rest.empty() && (rest.front() != ':' || rest.size() == 1)) return std::nullopt;
    if (!rest.empty()) port = rest.substr(1);
    if (!std::all_of(host.begin() + 1, host.end() - 1,
                     [](unsigned char c) { return c == ':' || c == '.' || std::isxdigit(c); }))
      return std::nullopt;
  } else {
    // The last colon splits off the port, so "proxy:8080" gives host "proxy" and port "8080"; an
    // unbracketed IPv6 address then fails the host-character check.
    const std::size_t colon = entry.rfind(':');
    if (colon != std::string_view::npos) {
      host = entry.substr(0, colon);
      port = entry.substr(colon + 1);
    }
    if (!hostCharacters(host)) return std::nullopt;
  }
  // A port was split off when the host is shorter than the entry. An empty or invalid port then
  // refuses the whole entry, so "proxy:" and "proxy:99999" are unreadable.
  if (host.size() != entry.size() && !portNumber(port)) return std::nullopt;
  std::string out = scheme == "http" ? "" : scheme + "://";
  out += lowered(host);
  out += ":";
  out += port.empty() ? std::string(scheme.rfind("socks", 0) == 0 ? "1080" : "80") : std::string(port);
  return out;
}

}  // namespace

std::optional<ProxyTarget> parseProxyTarget(std::string_view url) {
  // A mark at position 0 means "://" with no scheme before it, which is refused.
  const std::size_t mark = url.find("://");
  if (mark == std::string_view::npos || mark == 0) return std::nullopt;
  ProxyTarget target;
  target.scheme = lowered(url.substr(0, mark));
  std::string_view rest = url.substr(mark + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  const std::size_t at = rest.rfind('@');
  if (at != std::string_view::npos) rest.remove_prefix(at + 1);
  std::string_view host = rest, port;
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = rest.substr(1, close - 1);
    const std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else {
    // An unbracketed host splits at its first colon, so an unbracketed IPv6 literal ends up with
    // an empty host or a bad port and is refused.
    const std::size_t colon = rest.find(':');
    if (colon != std::string_view::npos) {
      host = rest.substr(0, colon);
      port = rest.substr(colon + 1);
    }
  }
  if (host.empty()) return std::nullopt;
  target.host = lowered(host);
  if (!port.empty()) {
    const std::optional<int> number = portNumber(port);
    if (!number) return std::nullopt;
    target.port = *number;
  } else {
    // The default port is 443 for https and 80 for every other scheme.
    target.port = target.scheme == "https" ? 443 : 80;
  }
  return target;
}

bool isLoopbackHost(std::string_view host) {
  const std::string name = lowered(host);
  // Both the bracketed and bare forms of ::1 count, as does the trailing-dot form of localhost.
  if (name == "localhost" || name == "localhost." || name == "::1" || name == "[::1]") return true;
  const std::optional<std::uint32_t> address = ipv4(name);
  return address && (*address >> 24) == 127;
}

std::vector<std::string> manualProxiesFor(std::string_view list, std::string_view scheme,
                                          std::vector<std::string>& problems) {
  // Holds one candidate of each kind. The first readable entry of a kind wins and later ones are
  // ignored, so at most one proxy is returned.
  std::optional<std::string> forScheme, forAll, socks;
  for (std::string_view entry : tokens(list, kSeparators)) {
    const std::size_t equals = entry.find('=');
    const std::size_t mark = entry.find("://");
    // An '=' that comes after "://" belongs to the address, so such an entry is read as unkeyed.
    const bool keyed = equals != std::string_view::npos && (mark == std::string_view::npos || equals < mark);
    const std::string key = keyed ? lowered(entry.substr(0, equals)) : std::string();
    const std::string_view value = keyed ? entry.substr(equals + 1) : entry;
    // Entries keyed "socks" default to socks4a and all others to plain http. A failed read is
    // recorded with the entry as written.
    const std::optional<std::string> address = proxyAddress(value, key == "socks" ? "socks4a" : "http");
    if (!address) {
      problems.push_back("无法识别的代理设置项：" + std::string(entry));
      continue;
    }
    if (!keyed) {
      if (!forAll) forAll = address;
    } else if (key == scheme) {
      if (!forScheme) forScheme = address;
    } else if (key == "socks") {
      if (!socks) socks = address;
    }
  }
  // The scheme's own entry comes first, then an unkeyed entry, then socks. For
  // "http=a:1;b:2;socks=c:3" an http target gets "a:1" and an https target gets "b:2".
  if (forScheme) return {*forScheme};
  if (forAll) return {*forAll};
  if (socks) return {*socks};
  return {};
}

bool bypassesProxy(std::string_view bypass, const ProxyTarget& target) {
  // Loopback goes direct by default; a "<-loopback>" anywhere in the list turns that off, whatever
  // its position.
  bool loopbackDirect = true;
  bool matched = false;
  // The host counts as an IP literal when it reads as IPv4 or holds a ':', which after
  // parseProxyTarget only an IPv6 host does.
  const bool ipLiteral = ipv4(target.host).has_value() || target.host.find(':') != std::string::npos;
  for (std::string_view token : tokens(bypass, "; ,\t\r\n")) {
    std::string pattern = lowered(token);
    if (pattern == "<-loopback>") {
      loopbackDirect = false;
      continue;
    }
    if (pattern == "<local>") {
      matched = matched || (!ipLiteral && target.host.find('.') == std::string::npos);
      continue;
    }
    const std::size_t mark = pattern.find("://");
    if (mark != std::string::npos) {
      // A pattern whose scheme part does not match the target's scheme is skipped entirely.
      if (!wildcardMatch(pattern.substr(0, mark), target.scheme)) continue;
      pattern.erase(0, mark + 3);
    }
    while (!pattern.empty() && pattern.back() == '/') pattern.pop_back();
    std::string hostPattern = pattern;
    const std::size_t colon = pattern.rfind(':');
    const bool bracketed = !pattern.empty() && pattern.front() == '[';
    // A port is split off only when the pattern has exactly one colon and, if bracketed, the colon
    // follows ']'. A bare IPv6 pattern such as "fe80::*" is therefore matched whole against the
    // host, while "*.corp:8080" matches "a.corp" only on port 8080.
    if (colon != std::string::npos && (!bracketed || pattern.find(']') < colon) &&
        pattern.find(':') == colon) {
      if (!wildcardMatch(pattern.substr(colon + 1), std::to_string(target.port))) continue;
      hostPattern = pattern.substr(0, colon);
    }
    if (hostPattern.size() >= 2 && hostPattern.front() == '[' && hostPattern.back() == ']')
      hostPattern = hostPattern.substr(1, hostPattern.size() - 2);
    matched = matched || wildcardMatch(hostPattern, target.host);
  }
  // Loopback hosts go direct even when no pattern matched, unless the list turned that off.
  return matched || (loopbackDirect && isLoopbackHost(target.host));
}

bool keepsLoopbackDirect(std::string_view bypass) {
  for (std::string_view token : tokens(bypass, "; ,\t\r\n"))
    if (lowered(token) == "<-loopback>") return false;
  return true;
}

bool noProxyMatches(std::string_view noProxy, const ProxyTarget& target) {
  std::string host = target.host;
  // A trailing dot on the host is ignored, so "example.com." is matched as "example.com".
  if (!host.empty() && host.back() == '.') host.pop_back();
  const std::optional<std::uint32_t> hostAddress = ipv4(host);
  for (std::string_view token : tokens(noProxy, kNoProxySeparators)) {
    // Only a whole token of "*" is a wildcard; every other entry is compared literally.
    if (token == "*") return true;
    std::string entry = lowered(token);
    if (entry.size() >= 2 && entry.front() == '[' && entry.back() == ']') entry = entry.substr(1, entry.size() - 2);
    const std::size_t slash = entry.find('/');
    if (slash != std::string::npos) {
      const std::optional<std::uint32_t> network = ipv4(entry.substr(0, slash));
      const std::string bits = entry.substr(slash + 1);
      // Network entries apply only to IPv4 hosts with a readable network and a prefix of at most
      // two digits; anything else is skipped.
      if (!hostAddress || !network || !allDigits(bits) || bits.size() > 2) continue;
      const int prefix = std::stoi(bits);
      if (prefix > 32) continue;
      const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
      if ((*hostAddress & mask) == (*network & mask)) return true;
      continue;
    }
    while (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    if (!entry.empty() && entry.back() == '.') entry.pop_back();
    if (entry.empty()) continue;
    if (host == entry) return true;
    // A suffix match needs a dot just before the suffix, so "example.com" matches "a.example.com"
    // but not "badexample.com". IPv4 hosts match only whole entries or networks.
    if (!hostAddress && host.size() > entry.size() && host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
        host[host.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

std::optional<ProxyRoute> routeFromEnvironment(const ProxyEnvironment& environment, const ProxyTarget& target) {
  // A variable set to an empty string counts as unset.
  const auto set = [](const std::optional<std::string>& value) { return value && !value->empty(); };
  // no_proxy is checked first, so it overrides every proxy variable; a match yields a single
  // DIRECT hop.
  if (set(environment.noProxy) && noProxyMatches(*environment.noProxy, target)) return ProxyRoute{{""}, "no_proxy"};
  // Values are used as written, without proxyAddress normalisation. The scheme's own variable
  // comes before all_proxy, and a target of any other scheme can use only all_proxy.
  if (target.scheme == "http" && set(environment.httpProxy)) return ProxyRoute{{*environment.httpProxy}, "http_proxy"};
  if (target.scheme == "https" && set(environment.httpsProxy))
    return ProxyRoute{{*environment.httpsProxy}, "https_proxy"};
  if (set(environment.allProxy)) return ProxyRoute{{*environment.allProxy}, "all_proxy"};
  return std::nullopt;
}

ProxyRoute routeFromSettings(const ProxySettings& settings, const ProxyTarget& target,
                             std::vector<std::string>& problems) {
  // The bypass list is applied before the proxy list is read, so a bypassed target records no
  // problems for that list.
  if (bypassesProxy(settings.bypass, target)) return ProxyRoute{{""}, "系统代理例外"};
  const std::vector<std::string> proxies = manualProxiesFor(settings.proxy, target.scheme, problems);
  // With no usable manual proxy the route is a single DIRECT hop, under the same source name as a
  // proxied route.
  if (proxies.empty()) return ProxyRoute{{""}, "系统设置"};
  return ProxyRoute{proxies, "系统设置"};
}

ProxyRoute routeFromScript(const ScriptAnswer& answer, const ProxyTarget& target,
                           std::vector<std::string>& problems) {
  // Loopback reaches a script only when the settings say "<-loopback>".
  if (!answer.bypass.empty() && bypassesProxy(answer.bypass, target)) return ProxyRoute{{""}, "自动配置例外"};
  // Hops start empty; the loop appends one hop per DIRECT word or readable address, in the
  // answer's order.
  ProxyRoute route{{}, "自动配置"};
  // WinHTTP gives "host:port" entries; a script's own words are read too.
  const std::vector<std::string_view> words = tokens(answer.proxies, kSeparators);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string word = lowered(words[i]);
    std::string_view scheme = "http";
    std::string_view value = words[i];
    // "PROXY a:80; DIRECT" gives the hops "a:80" and then "", so the route falls back to going
    // direct.
    if (word == "direct") {
      route.hops.emplace_back();
      continue;
    }
    if (word == "proxy" || word == "http" || word == "https" || word == "socks" || word == "socks4" ||
        word == "socks5") {
      // A keyword with nothing after it is recorded as a problem and ends the reading; hops
      // already read are kept.
      if (i + 1 == words.size()) {
        problems.push_back("无法识别的自动配置结果：" + answer.proxies);
        break;
      }
      // "socks5" maps to socks5h, other socks keywords map to socks4a, "https" maps to https, and
      // "proxy" and "http" map to plain http.
      scheme = word == "https" ? "https" : word == "socks5" ? "socks5h" : word.rfind("socks", 0) == 0 ? "socks4a" : "http";
      value = words[++i];
    }
    const std::optional<std::string> address = proxyAddress(value, scheme);
    if (address) {
      route.hops.push_back(*address);
    } else {
      problems.push_back("无法识别的自动配置结果：" + std::string(value));
    }
  }
  // If nothing was readable, the route gets a single DIRECT hop, so callers always receive at
  // least one hop.
  if (route.hops.empty()) route.hops.emplace_back();
  return route;
}

}  // namespace vyrn::sdk
