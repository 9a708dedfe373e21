#include "sdk/link/loopback_origin.h"

#include <cstddef>

namespace ObrelSdk {
namespace {

bool equalsIgnoringCase(std::string_view text, std::string_view lowerCase) {
  if (text.size() != lowerCase.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lowerCase[i]) return false;
  }
  return true;
}

// Removes "scheme://" from the front; false if it is not http or https.
bool takeScheme(std::string_view& origin) {
  const std::size_t end = origin.find("://");
  if (end == std::string_view::npos) return false;
  const std::string_view scheme = origin.substr(0, end);
  if (!equalsIgnoringCase(scheme, "http") && !equalsIgnoringCase(scheme, "https")) return false;
  origin.remove_prefix(end + 3);
  return true;
}

// Removes a loopback host from the front; the rest must be empty or a port.
bool takeLoopbackHost(std::string_view& origin) {
  for (const std::string_view host : {std::string_view("127.0.0.1"), std::string_view("localhost"),
                                      std::string_view("[::1]")}) {
    if (origin.size() >= host.size() && equalsIgnoringCase(origin.substr(0, host.size()), host)) {
      origin.remove_prefix(host.size());
      return true;
    }
  }
  return false;
}

bool isPort(std::string_view text) {
  if (text.empty() || text.size() > 5) return false;
  unsigned long value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  return value <= 65535;
}

}  // namespace

bool isLoopbackOrigin(std::string_view origin) {
  if (!takeScheme(origin) || !takeLoopbackHost(origin)) return false;
  // What follows the host decides: "localhost.evil.test", "127.0.0.1@evil",
  // a path or any other suffix is not the loopback host.
  if (origin.empty()) return true;
  return origin.front() == ':' && isPort(origin.substr(1));
}

}  // namespace ObrelSdk
