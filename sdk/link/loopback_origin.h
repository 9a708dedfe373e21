#pragma once
// Which Origin headers the game link accepts. Browsers send one on every
// WebSocket handshake and let any page open a socket to a loopback port; the
// game is a native program and sends none, or at most a loopback one. So
// only a page of this machine's own loopback web server may pass.

#include <string_view>

namespace ObrelSdk {

// True for a serialized origin "http://" or "https://" followed by
// 127.0.0.1, localhost or [::1] and an optional ":port" (1 to 5 digits,
// at most 65535); scheme and host in any letter case. Everything else is
// false: "null", "file://", other hosts, user information, paths, blanks.
bool isLoopbackOrigin(std::string_view origin);

}  // namespace ObrelSdk
