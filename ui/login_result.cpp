/*
 * Splits the login address at '?', then the query at '&' and each pair at '=', writing the values
 * of the three known keys through the references in LoginKeys.
 */
#include "ui/login_result.h"

#include <vector>

#include "device/text_encoding.h"
#include "platform/debug_output.h"

namespace vyrn {
namespace {

// Points at the string a key's value belongs in; LoginKeys holds references, so writing through
// them changes the caller's strings even from a const struct. Unknown keys give null and are
// skipped.
std::string* fieldOf(const std::string& key, const LoginKeys& keys) {
  if (key == "code") return &keys.code;
  if (key == "hnTag") return &keys.hnTag;
  if (key == "state") return &keys.state;
  return nullptr;
}

}  // namespace

bool readLoginResult(const std::string& result, const LoginKeys& keys) {
  const std::vector<std::string> parts = splitString(result, '?');
  if (parts.size() < 2 || parts[1].empty()) {
    platform::debugOutput("onLoginSucc, login result without query: " + result);
    return false;
  }
  for (const std::string& pair : splitString(parts[1], '&')) {
    const std::vector<std::string> fields = splitString(pair, '=');
    if (fields.empty()) continue;
    std::string* const target = fieldOf(fields[0], keys);
    if (target == nullptr) continue;
    platform::debugOutput("key: " + fields[0]);
    if (fields.size() < 2) continue;
    platform::debugOutput("value: " + fields[1]);
    *target = fields[1];
  }
  return true;
}

}  // namespace vyrn
