/*
 * Tests request signing: signedBody appends the time and an MD5 of the parameters, the time and
 * the key, and BasePcRequest builds its POST body in that form with its parameters ordered by
 * name. Two minimal subclasses give either parameters set in reverse order or no parameters at
 * all. The Harrowen game request is checked for its URL and its game_id parameter. Debug capture
 * confirms that the body and the URL are logged.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "sdk/api/base_pc_request.h"
#include "sdk/api/get_harrowen_game_request.h"
#include "sdk/api/request_signature.h"
#include "support/debug_capture.h"

namespace {

using ObrelSdk::md5Hex;
using ObrelSdk::signedBody;

constexpr char kKey[] = "RVKMXA52F39B720EA6TqW3bmRsaXvk7=";

class TwoParamRequest : public ObrelSdk::BasePcRequest {
 public:
  TwoParamRequest() {
    // b is set before a, so a body that begins with a=1 shows ordering by name rather than by
    // insertion.
    params["b"] = "2";
    params["a"] = "1";
  }
  std::string getApiPath() const override { return "/x"; }
};

class NoParamRequest : public ObrelSdk::BasePcRequest {
 public:
  std::string getApiPath() const override { return "/none"; }
};

TEST(SignedBody, SignsParametersTimeAndKey) {
  const std::string expected =
      "game_id=44&time=17000000007&sign=" + md5Hex(std::string("game_id=44&time=17000000007&") + kKey);
  EXPECT_EQ(signedBody("game_id=44", "17000000007"), expected);
  // With no parameters the body begins with the separator, "&time=", and that leading '&' is part
  // of the signed text.
  EXPECT_EQ(signedBody("", "1"), "&time=1&sign=" + md5Hex(std::string("&time=1&") + kKey));
}

TEST(TimeValue, IsSecondsFollowedByUnpaddedMilliseconds) {
  // Seconds then unpadded milliseconds: for example, 1700000000 seconds and 7 ms give 11 digits,
  // and 123 ms gives 13; the 50 samples meet varied millisecond values.
  const std::regex shape("^[0-9]{11,13}$");
  for (int i = 0; i < 50; ++i) EXPECT_TRUE(std::regex_match(ObrelSdk::currentTimeValue(), shape));
}

TEST(BasePcRequest, BodyOrdersParametersByName) {
  vyrn::test::DebugCapture capture;
  const std::string body = TwoParamRequest().getPostContent();
  EXPECT_TRUE(std::regex_match(body, std::regex("^a=1&b=2&time=[0-9]{11,13}&sign=[0-9a-f]{32}$"))) << body;
  const std::string head = body.substr(0, body.find("&sign="));
  // The signature is the MD5 of everything before "&sign=", plus "&" and the key; the offset of 6
  // skips "&sign=" itself.
  EXPECT_EQ(body.substr(body.find("&sign=") + 6), md5Hex(head + "&" + kKey));
  EXPECT_TRUE(capture.hasLine("BasePcRequest::getPostContent = " + body));
}

TEST(BasePcRequest, WithoutParametersTheBodyStartsWithTime) {
  const std::string body = NoParamRequest().getPostContent();
  EXPECT_EQ(body.rfind("&time=", 0), 0u) << body;
}

TEST(GetHarrowenGameRequest, PostsGame44ToThePackagePath) {
  vyrn::test::DebugCapture capture;
  const ObrelSdk::GetHarrowenGameRequest request;
  const std::string url = request.getPostUrl();
  EXPECT_EQ(url.rfind("http://", 0), 0u);
  // 31 is the length of the package path, so this compares the URL's whole tail.
  EXPECT_EQ(url.substr(url.size() - 31), "/api/Package/getHarrowenPackage");
  EXPECT_TRUE(capture.hasLine("BasePcRequest::getPostUrl = " + url));
  EXPECT_EQ(request.getPostContent().rfind("game_id=44&time=", 0), 0u);
}

}  // namespace
