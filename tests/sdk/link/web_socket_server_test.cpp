// The game-link server against real clients on the loopback address: Debian's
// python3-websockets and a websocketpp client.

#include "sdk/link/web_socket_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/link/python_client.h"
#include "sdk/link/raw_client.h"
#include "sdk/link/server_thread.h"
#include "support/ws_test_client.h"
#include "support/debug_capture.h"

namespace {

using namespace std::chrono_literals;
using ObrelSdk::WebSocketServer;
using vyrn::test::Events;
using vyrn::test::ServerThread;

constexpr uint16_t kPort = vyrn::test::kServerTestPort;
constexpr uint16_t kOtherPort = VYRN_GAME_LINK_TEST_PORT + 1;
using vyrn::test::kPath;

std::string url(const std::string& resource, const std::string& host = "127.0.0.1", uint16_t port = kPort) {
  return "ws://" + host + ":" + std::to_string(port) + resource;
}

struct Frame {
  bool text;
  std::string bytes;
};

enum class ClientKind { Python, Websocketpp };

// Connects to resource, sends frames and closes; false if that failed.
bool talk(ClientKind kind, const std::string& resource, const std::vector<Frame>& frames) {
  if (kind == ClientKind::Python) {
    std::vector<std::string> args{url(resource)};
    for (const auto& frame : frames) args.push_back((frame.text ? "t:" : "b:") + vyrn::test::hex(frame.bytes));
    return vyrn::test::runPythonClient(args) == 0;
  }
  vyrn::test::WsTestClient client;
  if (!client.connect(url(resource))) return false;
  for (const auto& frame : frames)
    if (!(frame.text ? client.sendText(frame.bytes) : client.sendBinary(frame.bytes))) return false;
  return client.close();
}

struct PathCase {
  std::string resource;
  bool opens;
};

class ServerWithClient : public testing::TestWithParam<ClientKind> {};

// Only the game's path opens; any other is refused at the handshake, so
// neither its messages nor its opening or end reach a callback.
TEST_P(ServerWithClient, OpensOnlyTheExactGamePathAndDeliversItsMessages) {
  const std::vector<Frame> frames{
      {true, R"({"cmd":"game_exit"})"},
      {true, u8"支付 ok"},
      {true, u8"ก"},  // not in code page 936
      {false, std::string("\x00\x7F\xFF", 3)},
  };
  const std::vector<std::string> converted{
      R"(message:{"cmd":"game_exit"})",
      "message:支付 ok",  // a narrow literal: code page 936 bytes
      "message:?",
      "message:00 7F FF ",
  };
  const PathCase cases[] = {
      {"/vyrn/harrowen", true},         {"/vyrn/harrowen?from=game", false}, {"/VYRN/harrowen", false},
      {"/vyrn/harrowen/", false},       {"/vyrn", false},                    {"/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resource);
    vyrn::test::DebugCapture capture;
    ServerThread running;
    ASSERT_TRUE(running.listening);
    EXPECT_EQ(talk(GetParam(), c.resource, frames), c.opens);
    if (c.opens) {
      std::vector<std::string> expected{"open"};
      expected.insert(expected.end(), converted.begin(), converted.end());
      expected.push_back("close");
      EXPECT_EQ(running.events.waitFor("close"), expected);
    } else {
      std::this_thread::sleep_for(300ms);  // anything late would show now
      EXPECT_TRUE(running.events.all().empty());
      EXPECT_TRUE(capture.hasLine("WebSocketServer refused a handshake for resource: " + c.resource));
    }
  }
}

TEST(WebSocketServer, AnswersAnotherPath404) {
  ServerThread running;
  ASSERT_TRUE(running.listening);
  vyrn::test::RawClients client;
  ASSERT_EQ(client.open(kPort, 1), 1u);
  ASSERT_TRUE(client.send(0, vyrn::test::upgradeRequest("/", kPort)));
  client.pollUntil([&] { return client.received(0).find("\r\n\r\n") != std::string::npos; }, 10s);
  EXPECT_EQ(client.received(0).substr(0, client.received(0).find("\r\n")), "HTTP/1.1 404 Not Found");
}

INSTANTIATE_TEST_SUITE_P(Clients, ServerWithClient, testing::Values(ClientKind::Python, ClientKind::Websocketpp),
                         [](const auto& info) { return info.param == ClientKind::Python ? "python" : "websocketpp"; });

TEST(WebSocketServer, WritesItsDebugLines) {
  vyrn::test::DebugCapture capture;
  {
    ServerThread running;
    ASSERT_TRUE(running.listening);
    ASSERT_TRUE(talk(ClientKind::Websocketpp, kPath, {{true, u8"{\"t\":\"中\"}"}, {false, "AB"}}));
    running.events.waitFor("close");
  }
  const auto lines = capture.narrowLines();
  const std::vector<std::string> expected{
      "WebSocketServer run~~~",
      "on_open~~~",
      "on_msg_handler, msg->get_payload():" + std::string(u8"{\"t\":\"中\"}"),
      "on_msg_handler, message:{\"t\":\"中\"}",
      "on_msg_handler, msg->get_payload():AB",  // binary: no converted line
      "on_close~~~",
  };
  EXPECT_EQ(lines, expected);
}

// Browsers send an Origin header with every handshake, and let any page open
// a socket to a loopback port. Only a handshake without one, or from a page
// of a loopback web server, opens; the others get 403, and neither their
// messages nor their end reach a callback.
TEST(WebSocketServer, RefusesHandshakesFromOriginsOffTheLoopbackHost) {
  struct Case {
    std::string name;  // of the header, or empty for none
    std::string origin;
    bool opens;
  };
  const Case cases[] = {
      {"", "", true},
      {"Origin", "http://127.0.0.1:5173", true},
      {"Origin", "http://localhost", true},
      {"Origin", "https://evil.example", false},
      {"origin", "https://evil.example", false},
      {"Origin", "null", false},
      {"Origin", "file://", false},
      {"Origin", "http://127.0.0.1@evil.test", false},
      {"Origin", "http://localhost.evil.test:66", false},
      {"Origin", "", false},
  };
  vyrn::test::DebugCapture capture;
  ServerThread running;
  ASSERT_TRUE(running.listening);
  const std::string pay = R"({"cmd":"pay","data":{"qrcode":"aGk="}})";
  size_t opened = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + ": " + c.origin);
    vyrn::test::RawClients client;
    ASSERT_EQ(client.open(kPort, 1), 1u);
    std::string request = vyrn::test::upgradeRequest(kPath, kPort);
    if (!c.name.empty()) request.insert(request.size() - 2, c.name + ": " + c.origin + "\r\n");
    ASSERT_TRUE(client.send(0, request));
    client.pollUntil([&] { return client.received(0).find("\r\n\r\n") != std::string::npos; }, 10s);
    const std::string status = client.received(0).substr(0, client.received(0).find("\r\n"));
    EXPECT_EQ(status, c.opens ? "HTTP/1.1 101 Switching Protocols" : "HTTP/1.1 403 Forbidden");
    // The pay and the end of the connection come either way: they count
    // only on an opened one.
    client.send(0, vyrn::test::wsFrame(0x1, pay));
    client.send(0, vyrn::test::wsFrame(0x8, std::string("\x03\xE8", 2)));
    EXPECT_TRUE(client.poll(10s)) << "the server ends the connection";
    if (c.opens) running.events.waitFor("close", ++opened);
    EXPECT_EQ(capture.hasLine("WebSocketServer refused a handshake from origin: " + c.origin), !c.opens);
  }
  std::this_thread::sleep_for(300ms);  // anything late from a refused client would show now
  std::vector<std::string> expected;
  for (size_t i = 0; i < opened; ++i) expected.insert(expected.end(), {"open", "message:" + pay, "close"});
  EXPECT_EQ(running.events.all(), expected);
  // The game's own connection, without an Origin, is served as before.
  ASSERT_TRUE(talk(ClientKind::Websocketpp, kPath, {{true, pay}}));
  EXPECT_EQ(running.events.waitFor("close", opened + 1).size(), expected.size() + 3);
}

// The stop comes from another thread while the loop is busy in a callback
// and a message waits behind it: the loop ends without handing it on, and
// without a close callback for the connection it drops.
TEST(WebSocketServer, StopEndsRunAndNoCallbackFollows) {
  WebSocketServer server;
  Events events;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> inOpen;
  server.mOpenCallback = [&] {
    events.add("open");
    inOpen.set_value();
    released.wait_for(10s);
  };
  server.mMessageCallback = [&](std::string message) { events.add("message:" + message); };
  server.mCloseCallback = [&] { events.add("close"); };
  auto loop = std::async(std::launch::async, [&] { server.run(kPort, kPath); });

  vyrn::test::WsTestClient client;
  bool connected = false;
  for (int attempt = 0; attempt < 100 && !connected; ++attempt) {
    connected = client.connect(url(kPath), 2s);
    if (!connected) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(connected);
  ASSERT_EQ(inOpen.get_future().wait_for(10s), std::future_status::ready);
  client.sendText("late");
  std::this_thread::sleep_for(300ms);  // at the server's socket, behind the callback
  server.stop();
  release.set_value();
  ASSERT_EQ(loop.wait_for(10s), std::future_status::ready);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(events.all(), std::vector<std::string>{"open"});
}

// Windows' event loop still completes what the system queued before a stop:
// a message that came in while a callback stopped the server must not reach
// a callback either.
TEST(WebSocketServer, AStopFromACallbackDropsTheEventsAlreadyWaiting) {
  WebSocketServer server;
  Events events;
  std::promise<void> lateSent;
  std::shared_future<void> lateWasSent = lateSent.get_future().share();
  server.mOpenCallback = [&] { events.add("open"); };
  server.mCloseCallback = [&] { events.add("close"); };
  server.mMessageCallback = [&](std::string message) {
    events.add("message:" + message);
    if (message != "stop") return;
    lateWasSent.wait_for(10s);
    std::this_thread::sleep_for(300ms);  // the late message reaches the server's socket
    server.stop();
  };
  ASSERT_TRUE(server.listen(kPort, kPath));
  auto loop = std::async(std::launch::async, [&] { server.runEventLoop(); });

  vyrn::test::WsTestClient stopping;
  vyrn::test::WsTestClient late;
  ASSERT_TRUE(stopping.connect(url(kPath)));
  ASSERT_TRUE(late.connect(url(kPath)));
  events.waitFor("open", 2);
  ASSERT_TRUE(stopping.sendText("stop"));
  events.waitFor("message:stop");
  ASSERT_TRUE(late.sendText("late"));
  lateSent.set_value();
  ASSERT_EQ(loop.wait_for(10s), std::future_status::ready);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(events.all(), (std::vector<std::string>{"open", "open", "message:stop"}));
}

TEST(WebSocketServer, StopBeforeRunMakesRunReturnAndFreesThePort) {
  {
    WebSocketServer server;
    server.stop();
    auto loop = std::async(std::launch::async, [&] { server.run(kPort, kPath); });
    ASSERT_EQ(loop.wait_for(10s), std::future_status::ready);
  }
  ServerThread again;
  EXPECT_TRUE(again.listening);
}

TEST(WebSocketServer, PortInUseIsReportedAndRunReturns) {
  ServerThread first(kOtherPort);
  ASSERT_TRUE(first.listening);
  vyrn::test::DebugCapture capture;
  WebSocketServer second;
  auto loop = std::async(std::launch::async, [&] { second.run(kOtherPort, kPath); });
  ASSERT_EQ(loop.wait_for(10s), std::future_status::ready);
  const std::string prefix = "WebSocketServer cannot listen on 127.0.0.1:" + std::to_string(kOtherPort) + ": ";
  bool reported = false;
  for (const auto& line : capture.narrowLines()) reported |= line.rfind(prefix, 0) == 0 && line.size() > prefix.size();
  EXPECT_TRUE(reported);
  // The first server still serves.
  EXPECT_TRUE(vyrn::test::runPythonClient({url(kPath, "127.0.0.1", kOtherPort)}) == 0);
}

#ifndef _WIN32
TEST(WebSocketServer, ListensOnTheLoopbackAddressOnly) {
  ServerThread running;
  ASSERT_TRUE(running.listening);
  EXPECT_EQ(vyrn::test::runPythonClient({url(kPath, "127.0.0.2")}), 3);
  EXPECT_EQ(vyrn::test::runPythonClient({url(kPath, "127.0.0.1")}), 0);
}
#endif

TEST(Utf8ToLocalText, ConvertsToCodePage936AndReplacesWhatItCannotHold) {
  struct Case {
    std::string utf8;
    std::string expected;
  };
  const Case cases[] = {
      {"", ""},
      {R"({"cmd":"pay"})", R"({"cmd":"pay"})"},
      {u8"开启游戏", "开启游戏"},
      {u8"a\u0E01b", "a?b"},      // Thai: not in 936
      {"\xC3(", "?("},            // invalid UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(ObrelSdk::utf8ToLocalText(c.utf8), c.expected) << c.utf8;
  // Beyond the 16-bit range: only default characters, however many.
  const std::string outside = ObrelSdk::utf8ToLocalText(u8"\U0001F600");
  EXPECT_FALSE(outside.empty());
  EXPECT_EQ(outside.find_first_not_of('?'), std::string::npos);
}

}  // namespace
