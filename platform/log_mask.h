#pragma once
// What the log file must not keep: the login's code, hnTag and state (in an
// address's query, the game's command line, or the login result's "value: "
// lines), and a game message past its first bytes (a pay message carries a
// payment's QR code). The device id stays: support asks for it. Only the
// log file's copy of a line goes through here; the debug output is whole.

#include <string>

namespace vyrn::platform {

// The bytes of a game message a masked line keeps.
constexpr std::size_t kLogMessageBytesKept = 40;

// The line with its secrets replaced by "***" (a message's tail by a count of
// the bytes left out). Text is UTF-8; only ASCII markers are looked for.
std::string maskLogLine(std::string line);

}  // namespace vyrn::platform
