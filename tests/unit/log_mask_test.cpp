#include "platform/log_mask.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vyrn::platform {
namespace {

TEST(MaskLogLine, HidesTheLoginsSecretsAndAPaymentsCode) {
  const std::string pay = R"({"cmd":"pay","param":{"qrcode":"iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGBgAAAABQABpfZFQAAAAABJRU5ErkJggg=="}})";
  const std::string payKept = pay.substr(0, kLogMessageBytesKept) + "...[" +
                              std::to_string(pay.size() - kLogMessageBytesKept) + " bytes not logged]";
  struct Case {
    std::string line, logged;
  };
  const std::vector<Case> cases = {
      // The login's last page, as the browser reports it, and its result.
      {"https://site/done?code=abc123&hnTag=77&state=xyz#top", "https://site/done?code=***&hnTag=***&state=***#top"},
      {"LoginWindow, AppLogin, param: https://s/?state=s1&device=d-1&code=c", "LoginWindow, AppLogin, param: https://s/?state=***&device=d-1&code=***"},
      {"value: abc123", "value: ***"},
      {"key: code", "key: code"},
      // Names that only end in a secret's name are not secrets.
      {"https://s/?error_code=5&mystate=1&xcode=2", "https://s/?error_code=5&mystate=1&xcode=2"},
      {"https://s/?code=&state=", "https://s/?code=&state="},
      // The game's command line keeps the device id.
      {"C:\\g\\Game.exe web_socket!=!ws://127.0.0.1:66/vyrn/harrowen,code!=!c0de,device!=!0a1b-2c,hn_tag!=!t4g",
       "C:\\g\\Game.exe web_socket!=!ws://127.0.0.1:66/vyrn/harrowen,code!=!***,device!=!0a1b-2c,hn_tag!=!***"},
      // A pay message keeps its first bytes, wherever the game link logs it.
      {"OnWebSocketMessageCallback: " + pay, "OnWebSocketMessageCallback: " + payKept},
      {"on_msg_handler, msg->get_payload():" + pay, "on_msg_handler, msg->get_payload():" + payKept},
      {"on_msg_handler, message:" + pay, "on_msg_handler, message:" + payKept},
      {R"(OnWebSocketMessageCallback: {"cmd":"game_exit"})", R"(OnWebSocketMessageCallback: {"cmd":"game_exit"})"},
      // The launcher's own notices under that prefix stay whole.
      {R"(OnWebSocketMessageCallback: "param" is not an object with a text "qrcode", ignored)",
       R"(OnWebSocketMessageCallback: "param" is not an object with a text "qrcode", ignored)"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(maskLogLine(c.line), c.logged) << c.line;
}

}  // namespace
}  // namespace vyrn::platform
