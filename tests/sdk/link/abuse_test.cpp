// The game-link server against clients that are not the game: the port is
// reachable by any local process. Oversized messages, unfinished handshakes,
// garbage and broken frames, and many short connections must neither crash
// nor hang it, nor keep the game's own connection out, nor make it grow.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "sdk/link/python_client.h"
#include "sdk/link/raw_client.h"
#include "sdk/link/server_thread.h"
#include "support/ws_test_client.h"
#include "support/process_figures.h"

namespace {

using namespace std::chrono_literals;
using vyrn::test::kPath;
using vyrn::test::processFigures;
using vyrn::test::RawClients;
using vyrn::test::ServerThread;

constexpr uint16_t kPort = VYRN_GAME_LINK_ABUSE_PORT;
constexpr std::uint64_t kMiB = 1024 * 1024;

std::string url() { return "ws://127.0.0.1:" + std::to_string(kPort) + kPath; }

size_t count(const std::vector<std::string>& events, const std::string& event) {
  size_t seen = 0;
  for (const auto& e : events) seen += e == event;
  return seen;
}

void report(const char* what, const vyrn::test::ProcessFigures& before, const vyrn::test::ProcessFigures& after) {
  std::printf("%s\n  before: %s\n  after:  %s\n", what, describe(before).c_str(), describe(after).c_str());
}

// The game's own exchange: connected, one message delivered, closed.
void expectTheGameIsServed(ServerThread& running) {
  const size_t closes = count(running.events.all(), "close");
  ASSERT_EQ(vyrn::test::runPythonClient({url(), "t:" + vyrn::test::hex(R"({"cmd":"hello"})")}), 0);
  const auto events = running.events.waitFor("close", closes + 1);
  EXPECT_EQ(count(events, R"(message:{"cmd":"hello"})"), 1u);
}

TEST(GameLinkAbuse, MessageOverTheLimitIsRefusedWithoutBeingHeld) {
  ServerThread running(kPort);
  ASSERT_TRUE(running.listening);
  expectTheGameIsServed(running);  // the loop's own buffers exist before the baseline

  // The library alone would take up to 32 MB; both are refused with 1009.
  const auto before = processFigures();
  for (std::uint64_t size : {64 * kMiB, 8 * kMiB})
    EXPECT_EQ(vyrn::test::runPythonClient({url(), "--big", std::to_string(size)}), 0) << size << " bytes";
  running.events.waitFor("close", 3);
  const auto after = processFigures();
  report("64 MiB and 8 MiB messages", before, after);
  EXPECT_LT(after.residentBytes, before.residentBytes + 8 * kMiB);

  // A message far larger than any QR image still arrives.
  vyrn::test::WsTestClient client;
  ASSERT_TRUE(client.connect(url()));
  ASSERT_TRUE(client.sendBinary(std::string(512 * 1024, '\x01')));
  ASSERT_TRUE(client.close());
  const auto events = running.events.waitFor("close", 4);
  size_t messages = 0;
  for (const auto& e : events) messages += e.rfind("message:01 01 ", 0) == 0 && e.size() == 8 + 3 * 512 * 1024;
  EXPECT_EQ(messages, 1u);
}

TEST(GameLinkAbuse, UnfinishedHandshakesDoNotKeepTheGameOut) {
  ServerThread running(kPort);
  ASSERT_TRUE(running.listening);
  RawClients flood;
  constexpr size_t kFlood = 100;
  ASSERT_EQ(flood.open(kPort, kFlood), kFlood);
  // Half of them begin a request and never end it.
  for (size_t i = 0; i < kFlood; i += 2) flood.send(i, "GET /vyrn/harrowen HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  // Beyond the cap the oldest are dropped at once, long before their time-out.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(flood.pollUntil([&] { return flood.closedCount() >= kFlood - 32; }, 2s));
  std::printf("flood of %zu: %zu dropped within %lld ms\n", kFlood, flood.closedCount(),
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - started)
                                         .count()));

  expectTheGameIsServed(running);

  // The rest go at their handshake time-out; they never opened, so their end
  // is no connection close: only the game's open and close were reported.
  flood.poll(15s);
  EXPECT_EQ(flood.closedCount(), kFlood);
  const auto events = running.events.all();
  EXPECT_EQ(count(events, "open"), 1u);
  EXPECT_EQ(count(events, "close"), 1u);
}

TEST(GameLinkAbuse, GarbageAndBrokenFramesAreDroppedAndTheServerGoesOn) {
  using vyrn::test::wsFrame;
  struct Case {
    const char* what;
    bool handshake;  // sent after a completed upgrade
    std::string bytes;
  };
  const std::string bigHeader = "GET /vyrn/harrowen HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Pad: " +
                                std::string(100 * 1024, 'a') + "\r\n\r\n";
  const std::vector<Case> cases = {
      {"random bytes", false, vyrn::test::randomBytes(4096, 1)},
      {"oversized headers", false, bigHeader},
      {"not HTTP at all", false, "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03 hello\r\n\r\n"},
      {"random bytes after the upgrade", true, vyrn::test::randomBytes(4096, 2)},
      {"unmasked frame", true, wsFrame(0x1, "hello", true, 0, false)},
      {"reserved opcode", true, wsFrame(0x3, "x")},
      {"reserved bits", true, wsFrame(0x1, "x", true, 0x7)},
      {"invalid UTF-8 text", true, wsFrame(0x1, "\xC3\x28\xFF")},
      {"control frame over 125 bytes", true, wsFrame(0x9, std::string(200, 'p'))},
      {"fragmented control frame", true, wsFrame(0x9, "p", false)},
      {"continuation without a start", true, wsFrame(0x0, "x")},
      {"length of 2^63", true, wsFrame(0x2, "", true, 0, true, 0x7FFFFFFFFFFFFFFFull)},
  };
  ServerThread running(kPort);
  ASSERT_TRUE(running.listening);
  RawClients clients;
  ASSERT_EQ(clients.open(kPort, cases.size()), cases.size());
  size_t upgrades = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    if (!cases[i].handshake) continue;
    ++upgrades;
    clients.send(i, vyrn::test::upgradeRequest(kPath, kPort));
  }
  running.events.waitFor("open", upgrades);
  for (size_t i = 0; i < cases.size(); ++i) clients.send(i, cases[i].bytes);
  // Each is dropped, at the latest after the close handshake's time-out.
  clients.poll(20s);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_TRUE(clients.closed(i)) << cases[i].what;
    if (cases[i].handshake)
      EXPECT_EQ(clients.received(i).rfind("HTTP/1.1 101", 0), 0u) << cases[i].what;
    else
      EXPECT_EQ(clients.received(i).find("HTTP/1.1 101"), std::string::npos) << cases[i].what;
  }
  const auto events = running.events.waitFor("close", upgrades);
  EXPECT_EQ(count(events, "open"), upgrades);
  EXPECT_EQ(count(events, "close"), upgrades);
  expectTheGameIsServed(running);
}

TEST(GameLinkAbuse, ThousandConnectCloseCyclesLeaveNothingBehind) {
  ServerThread running(kPort);
  ASSERT_TRUE(running.listening);
  // One client's whole life: upgrade, close handshake, the server drops it.
  auto cycle = [] {
    RawClients client;
    if (client.open(kPort, 1) != 1 || !client.send(0, vyrn::test::upgradeRequest(kPath, kPort))) return false;
    client.pollUntil([&] { return client.received(0).find("\r\n\r\n") != std::string::npos; }, 10s);
    if (!client.send(0, vyrn::test::wsFrame(0x8, "\x03\xE8"))) return false;
    client.poll(10s);
    return client.closed(0) && client.received(0).rfind("HTTP/1.1 101", 0) == 0;
  };
  constexpr size_t kWarmUp = 50;
  constexpr size_t kCycles = 1000;
  for (size_t i = 0; i < kWarmUp; ++i) ASSERT_TRUE(cycle());
  running.events.waitFor("close", kWarmUp);
  const auto before = processFigures();
  const auto started = std::chrono::steady_clock::now();
  for (size_t i = 0; i < kCycles; ++i) ASSERT_TRUE(cycle()) << "cycle " << i;
  const auto events = running.events.waitFor("close", kWarmUp + kCycles, 30s);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  // The last connection's socket goes with its object, just after its close callback.
  auto after = processFigures();
  for (int i = 0; i < 100 && after.handles > before.handles; ++i) {
    std::this_thread::sleep_for(20ms);
    after = processFigures();
  }
  report("1000 connect/close cycles", before, after);
  std::printf("  %lld ms in all\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
  EXPECT_EQ(count(events, "open"), kWarmUp + kCycles);
  EXPECT_EQ(count(events, "close"), kWarmUp + kCycles);
  EXPECT_LE(after.handles, before.handles);
  EXPECT_LE(after.threads, before.threads);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // Sanitizers hold freed memory back on purpose; their own leak check stands in.
  EXPECT_LT(after.residentBytes, before.residentBytes + 4 * kMiB);
#endif
}

}  // namespace
