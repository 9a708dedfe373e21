#pragma once
// The game's messages on the game link: JSON objects whose "cmd" says what
// the launcher is to do.

#include <string>

namespace ObrelSdk {

struct GameRequest {
  enum class Kind { None, Pay, GameExit };
  Kind kind = Kind::None;
  std::string qrText;  // Pay: the QR code image as Base64 text, empty when not given
};

// What one message (narrow text, as the server hands it on) asks for. Text
// that is not JSON, an unknown "cmd" and fields of the wrong type ask for
// nothing; the last two with a debug line. Never throws.
GameRequest readGameMessage(const std::string& message);

}  // namespace ObrelSdk
