// The game's messages and what each asks the main window to do.

#include "sdk/link/game_message.h"

#include <gtest/gtest.h>

#include <string>

#include "support/debug_capture.h"

namespace {

using ObrelSdk::GameRequest;
using ObrelSdk::readGameMessage;
using Kind = GameRequest::Kind;

// Runs readGameMessage on a table of raw texts; each case gives the expected kind, the expected QR
// text and the one debug line the call must leave, or none. The cases expect "game_exit" and "pay"
// to match case-sensitively. A "pay" with no usable "qrcode" (absent, null or an empty "param")
// still reads as Pay with empty text. A wrong-typed "param" or "qrcode", or a message that is not
// an object, is refused with a line. Unparsable text is refused silently.
TEST(GameMessageTest, ReadsTheTwoCommandsAndIgnoresTheRest) {
  const std::string notCmd = "OnWebSocketMessageCallback: not an object with a text \"cmd\", ignored";
  const std::string notParam = "OnWebSocketMessageCallback: \"param\" is not an object with a text \"qrcode\", ignored";
  const struct {
    std::string message;
    Kind kind;
    std::string qrText;
    std::string line;  // the debug line it leaves, if any
  } cases[] = {
      {R"({"cmd":"game_exit"})", Kind::GameExit, "", ""},
      {R"({"cmd":"pay","param":{"qrcode":"iVBORw0KGgo="}})", Kind::Pay, "iVBORw0KGgo=", ""},
      {"/* from the game */ {\"cmd\":\"pay\", // comment\n \"param\":{}}", Kind::Pay, "", ""},
      {R"({"cmd":"pay"})", Kind::Pay, "", ""},
      {R"({"cmd":"pay","param":{"qrcode":null}})", Kind::Pay, "", ""},
      {R"({"cmd":"pay","param":{"qrcode":7}})", Kind::None, "", notParam},
      {R"({"cmd":"pay","param":["x"]})", Kind::None, "", notParam},
      {R"({"cmd":"pay","param":"x"})", Kind::None, "", notParam},
      {R"({"cmd":"GAME_EXIT"})", Kind::None, "", ""},
      {R"({"param":{}})", Kind::None, "", ""},
      {R"({"cmd":1})", Kind::None, "", notCmd},
      {R"([{"cmd":"game_exit"}])", Kind::None, "", notCmd},
      {R"("game_exit")", Kind::None, "", notCmd},
      {"game_exit", Kind::None, "", ""},
      {"", Kind::None, "", ""},
      {std::string(R"({"cmd":"game_exit"})") + '\0' + "trailing", Kind::GameExit, "", ""},
      {std::string(2000, '[') + std::string(2000, ']'), Kind::None, "",
       "OnWebSocketMessageCallback: ignored: Exceeded stackLimit in readValue()."},
  };
  for (const auto& c : cases) {
    // A fresh capture for each case, so a line left by one message is never counted against the
    // next.
    vyrn::test::DebugCapture capture;
    const GameRequest request = readGameMessage(c.message);
    // Failure output cuts the message to 80 characters, since one case is 4000 brackets long.
    EXPECT_EQ(request.kind, c.kind) << c.message.substr(0, 80);
    EXPECT_EQ(request.qrText, c.qrText) << c.message.substr(0, 80);
    const auto lines = capture.narrowLines();
    if (c.line.empty()) {
      // The streamed lines.front() is evaluated only when the expectation fails, which is exactly
      // when lines is non-empty.
      EXPECT_TRUE(lines.empty()) << c.message.substr(0, 80) << ": " << lines.front();
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.message.substr(0, 80);
    }
  }
}

}  // namespace
