#include "platform/log_mask.h"

#include <array>
#include <string_view>

namespace vyrn::platform {
namespace {

constexpr std::string_view kHidden = "***";

// Lines that end in a message of the game, as the game link logs it.
constexpr std::array<std::string_view, 3> kMessagePrefixes = {
    "on_msg_handler, msg->get_payload():", "on_msg_handler, message:", "OnWebSocketMessageCallback: "};
// The launcher's own notices under the same prefix: they hold no payload.
constexpr std::array<std::string_view, 3> kOwnNotices = {"not an object", "\"param\" is not", "ignored: "};

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Replaces the value after every "<before><key><after>" in the line, the value
// running up to one of the stop bytes or the end.
void hideValues(std::string& line, std::string_view before, std::string_view key, std::string_view after,
                std::string_view stops) {
  const std::string marker = std::string(key) + std::string(after);
  std::size_t from = 0;
  while ((from = line.find(marker, from)) != std::string::npos) {
    const bool boundary = from == 0 || before.find(line[from - 1]) != std::string_view::npos;
    std::size_t value = from + marker.size();
    if (!boundary) {
      from = value;
      continue;
    }
    std::size_t end = line.find_first_of(stops, value);
    if (end == std::string::npos) end = line.size();
    if (end > value) line.replace(value, end - value, kHidden);
    from = value + (end > value ? kHidden.size() : 0);
  }
}

void hideMessageTail(std::string& line) {
  for (std::string_view prefix : kMessagePrefixes) {
    if (!startsWith(line, prefix)) continue;
    const std::string_view message = std::string_view(line).substr(prefix.size());
    for (std::string_view notice : kOwnNotices)
      if (startsWith(message, notice)) return;
    if (message.size() <= kLogMessageBytesKept) return;
    const std::size_t hidden = message.size() - kLogMessageBytesKept;
    line.resize(prefix.size() + kLogMessageBytesKept);
    line += "...[" + std::to_string(hidden) + " bytes not logged]";
    return;
  }
}

}  // namespace

std::string maskLogLine(std::string line) {
  // The login result's values: only code, hnTag and state are ever logged so.
  if (startsWith(line, "value: ")) return "value: " + std::string(kHidden);
  hideMessageTail(line);
  // An address's query (the login's last page, the login result).
  for (std::string_view key : {"code", "hnTag", "state"}) hideValues(line, "?&", key, "=", "&# \"'");
  // The game's command line: "...,code!=!X,device!=!Y,hn_tag!=!Z".
  for (std::string_view key : {"code", "hn_tag"}) hideValues(line, ", ", key, "!=!", ", \"");
  return line;
}

}  // namespace vyrn::platform
