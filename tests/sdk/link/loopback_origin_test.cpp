// The Origin rule of the game link's handshake: loopback web origins pass,
// everything a page elsewhere (or a local file) could send is refused.

#include "sdk/link/loopback_origin.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LoopbackOrigin, AcceptsOnlyHttpOrHttpsOnALoopbackHostWithAnOptionalPort) {
  struct Case {
    std::string origin;
    bool accepted;
  };
  const Case cases[] = {
      // loopback, with and without a port, in any letter case
      {"http://127.0.0.1", true},
      {"http://127.0.0.1:8080", true},
      {"https://127.0.0.1:65535", true},
      {"http://localhost", true},
      {"https://localhost:443", true},
      {"http://[::1]", true},
      {"http://[::1]:66", true},
      {"HTTP://LOCALHOST:1", true},
      {"HttpS://LocalHost", true},
      // not a web origin of this machine
      {"", false},
      {"null", false},
      {"NULL", false},
      {"file://", false},
      {"file:///C:/page.html", false},
      {"https://evil.example", false},
      {"http://evil.test:8080", false},
      {"ws://127.0.0.1", false},
      {"ftp://127.0.0.1", false},
      {"chrome-extension://abcdef", false},
      {"httpx://127.0.0.1", false},
      {"http:127.0.0.1", false},
      {"http:/127.0.0.1", false},
      {"127.0.0.1", false},
      // hosts that only begin or end like a loopback host
      {"http://localhost.evil.test", false},
      {"http://127.0.0.1.evil.test", false},
      {"http://evil.test.localhost.", false},
      {"http://localhost.", false},
      {"http://127.0.0.10", false},
      {"http://127.0.0.2", false},
      {"http://0.0.0.0", false},
      {"http://[::2]", false},
      {"http://[::1", false},
      {"http://::1", false},
      {"http://[0:0:0:0:0:0:0:1]", false},
      // user information: the host is what follows the "@"
      {"http://127.0.0.1@evil.test", false},
      {"http://localhost:80@evil.test", false},
      {"http://user@127.0.0.1", false},
      {"http://evil.test#@127.0.0.1", false},
      // ports that are not ports, and trailing junk
      {"http://127.0.0.1:", false},
      {"http://127.0.0.1:65536", false},
      {"http://127.0.0.1:123456", false},
      {"http://127.0.0.1:80a", false},
      {"http://127.0.0.1:-1", false},
      {"http://127.0.0.1:+80", false},
      {"http://127.0.0.1:80:80", false},
      {"http://127.0.0.1/", false},
      {"http://127.0.0.1/path", false},
      {"http://127.0.0.1?x", false},
      {"http://127.0.0.1 ", false},
      {" http://127.0.0.1", false},
      {"http://127.0.0.1, https://evil.example", false},  // two Origin headers, joined by the parser
      {std::string("http://127.0.0.1\0evil", 21), false},
  };
  for (const auto& c : cases) EXPECT_EQ(ObrelSdk::isLoopbackOrigin(c.origin), c.accepted) << '"' << c.origin << '"';
}

}  // namespace
