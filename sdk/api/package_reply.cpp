/*
 * Routes the package query's raw reply to its callbacks. A parse failure or a nonzero code goes to
 * onFailure, and a zero code hands the data fields to onSuccess. A standard exception thrown on
 * the way, even by onSuccess, is caught and also goes to onFailure.
 */
#include "sdk/api/package_reply.h"

#include <cstring>
#include <exception>

#include "platform/debug_output.h"
#include "sdk/api/json_text.h"

namespace ObrelSdk {
namespace {

using vyrn::platform::debugOutput;

// JSON texts are passed on byte for byte, up to a NUL they may contain.
std::string textUntilNul(const Json::Value& value) {
  const std::string text = value.asString();
  // Copying through c_str and strlen cuts the text at its first NUL, so "ab\0c" yields "ab".
  return std::string(text.c_str(), std::strlen(text.c_str()));
}

}  // namespace

void deliverPackageReply(const std::string& reply, const Api::GetPackSuccCallBack& onSuccess,
                         const Api::GetPackFailCallBack& onFailure) {
  try {
    debugOutput(reply);
    Json::Value root;
    // Only the bytes before the reply's first NUL are parsed.
    if (!parseJson(std::string_view(reply.c_str(), std::strlen(reply.c_str())), root)) {
      if (onFailure) onFailure("解析服务器返回结果错误。");
      return;
    }
    // A missing code reads as 0 through asInt and counts as success.
    if (root["code"].asInt() != 0) {
      if (onFailure) {
        const std::string message = root["msg"].asString();
        debugOutput(message);
        onFailure(message);
      }
      return;
    }
    if (!onSuccess) return;
    debugOutput("NULL != m_GetPackSuccCallBack");
    const Json::Value& data = root["data"];
    const std::string packageLink = textUntilNul(data["package_link"]);
    const std::string updatePackageLink = textUntilNul(data["update_package_link"]);
    const std::string version = textUntilNul(data["version"]);
    const std::string versionName = textUntilNul(data["version_name"]);
    // Only a value reading as the text "1" allows updates; anything else, a missing field
    // included, passes false.
    const std::string isAllowUpdate = textUntilNul(data["is_allow_update"]);
    onSuccess(versionName, isAllowUpdate == "1", packageLink, updatePackageLink);
  } catch (const std::exception& error) {
    if (onFailure) {
      debugOutput(error.what());
      onFailure(error.what());
    }
  }
}

}  // namespace ObrelSdk
