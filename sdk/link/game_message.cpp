/*
 * Turns one text message from the game link into a GameRequest: readRequest parses the JSON, reads
 * "cmd" and, for "pay", the optional "qrcode" text inside "param", and returns an empty request
 * (Kind::None) for anything it does not accept. readGameMessage wraps it so that an exception
 * thrown while parsing or reading ends as a debug line and an empty request.
 */
#include "sdk/link/game_message.h"

#include <exception>

#include "platform/debug_output.h"
#include "sdk/api/json_text.h"

namespace ObrelSdk {
namespace {

using vyrn::platform::debugOutput;

// Gives the text of key in object: true with "" for a missing (or null)
// key, false when the value is there but not text.
bool readText(const Json::Value& object, const char* key, std::string& text) {
  const Json::Value& value = object[key];
  if (value.isNull()) {
    text.clear();
    return true;
  }
  if (!value.isString()) return false;
  text = value.asString();
  return true;
}

GameRequest readRequest(const std::string& message) {
  Json::Value root;
  if (!parseJson(message, root)) return {};
  std::string cmd;
  if (!root.isObject() || !readText(root, "cmd", cmd)) {
    debugOutput("OnWebSocketMessageCallback: not an object with a text \"cmd\", ignored");
    return {};
  }
  if (cmd == "game_exit") return {GameRequest::Kind::GameExit, {}};
  if (cmd != "pay") return {};
  const Json::Value& param = root["param"];
  GameRequest pay{GameRequest::Kind::Pay, {}};
  // A missing "param" still gives Pay, with empty qrText. A "param" that is neither null nor an
  // object, or one whose "qrcode" is not text, refuses the whole message:
  // {"cmd":"pay","param":{"qrcode":5}} gives Kind::None.
  if (!(param.isNull() || param.isObject()) || (param.isObject() && !readText(param, "qrcode", pay.qrText))) {
    debugOutput("OnWebSocketMessageCallback: \"param\" is not an object with a text \"qrcode\", ignored");
    return {};
  }
  return pay;
}

}  // namespace

GameRequest readGameMessage(const std::string& message) {
  try {
    return readRequest(message);
  } catch (const std::exception& error) {
    debugOutput(std::string("OnWebSocketMessageCallback: ignored: ") + error.what());
    return {};
  }
}

}  // namespace ObrelSdk
