#pragma once
// JSON as the launcher reads it from outside (the API's replies, the game's
// messages): comments allowed, nothing kept of them.

#include <json/json.h>

#include <string_view>

namespace ObrelSdk {

// Parses exactly the given bytes into root. False when they are not JSON;
// throws Json::Exception (a std::exception) when they nest too deeply.
bool parseJson(std::string_view text, Json::Value& root);

}  // namespace ObrelSdk
