/*
 * Drives the loopback API test server through its control paths. reset clears it, queueReply and
 * queueSignedReply post a JSON description of the next reply to serve, and last reads back what it
 * recorded of the latest API request. Bodies are raw bytes, so they go into JSON as one code point
 * per byte and are unpacked again on the way back. Each call goes through httpFetch, which throws
 * if the server cannot be reached.
 */
#include "support/api_server_control.h"

#include <json/json.h>

#include <memory>

#include "sdk/api/api_host.h"
#include "support/http_fetch.h"

namespace vyrn::test {
namespace {

// A null postBody leaves the request a GET; reset passes an empty string so that it is sent as a
// POST.
std::string request(const std::string& path, const std::string* postBody) {
  return httpFetch(std::string("http://") + kApiHost + path, postBody, "API test server");
}

// Makes any byte string valid UTF-8 for the JSON writer: for example, byte 0xE9 becomes 0xC3 0xA9,
// and bytes below 0x80 pass unchanged.
std::string latin1ToJsonString(const std::string& bytes) {
  // The server reads the body as latin-1, so every byte travels as one code point.
  std::string utf8;
  for (const unsigned char byte : bytes) {
    if (byte < 0x80) {
      utf8 += static_cast<char>(byte);
    } else {
      utf8 += static_cast<char>(0xC0 | (byte >> 6));
      utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  return utf8;
}

// Undoes the two-byte form above. For 0xC3 0xA9, the lead's low bits 0x03 shifted by 6 give 0xC0,
// and 0xA9 & 0x3F gives 0x29, making 0xE9. A lead byte with nothing after it is copied as it is.
std::string utf8ToLatin1(const std::string& utf8) {
  std::string bytes;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80 || i + 1 >= utf8.size()) {
      bytes += static_cast<char>(byte);
    } else {
      bytes += static_cast<char>(((byte & 0x03) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
    }
  }
  return bytes;
}

}  // namespace

std::string ApiServerControl::apiUrl() { return std::string("http://") + kApiHost + "/api/Package/getHarrowenPackage"; }

void ApiServerControl::reset() {
  const std::string empty;
  request("/_control/reset", &empty);
}

void ApiServerControl::queueReply(int status, const std::string& body, double delaySeconds) {
  Json::Value answer;
  answer["status"] = status;
  answer["body"] = latin1ToJsonString(body);
  answer["delay"] = delaySeconds;
  const std::string text = Json::FastWriter().write(answer);
  request("/_control/reply", &text);
}

void ApiServerControl::queueSignedReply(const std::string& body, const std::string& url, const std::string& secret,
                                        int validSeconds, const std::string& extraQuery) {
  Json::Value answer;
  answer["status"] = 200;
  answer["body"] = latin1ToJsonString(body);
  answer["sign"]["url"] = url;
  answer["sign"]["secret"] = secret;
  answer["sign"]["seconds"] = validSeconds;
  answer["sign"]["query"] = extraQuery;
  const std::string text = Json::FastWriter().write(answer);
  request("/_control/reply", &text);
}

RecordedRequest ApiServerControl::last() {
  Json::Value root;
  std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  const std::string text = request("/_control/last", nullptr);
  reader->parse(text.data(), text.data() + text.size(), &root, nullptr);
  RecordedRequest recorded;
  recorded.count = root["count"].asInt();
  const Json::Value& last = root["last"];
  // With no last object, only count is read and the other fields keep their defaults.
  if (last.isObject()) {
    recorded.body = utf8ToLatin1(last["body"].asString());
    recorded.contentType = last["content_type"].asString();
    recorded.signatureOk = last["sign_ok"].asBool();
    recorded.timeValueOk = last["time_ok"].asBool();
    // Records only whether the server saw a user agent value, not what it was.
    recorded.sentUserAgent = !last["user_agent"].isNull();
  }
  return recorded;
}

}  // namespace vyrn::test
