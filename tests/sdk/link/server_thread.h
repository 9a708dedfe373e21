#pragma once
// A game-link server for the tests: its callbacks record what they saw, its
// event loop runs on a thread of its own until the object goes.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/link/web_socket_server.h"

namespace vyrn::test {

using namespace std::chrono_literals;

constexpr std::uint16_t kServerTestPort = VYRN_GAME_LINK_TEST_PORT;
const std::string kPath = "/vyrn/harrowen";

// What the callbacks saw, in order: "open", "close", "message:<text>".
class Events {
 public:
  void add(std::string event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }
  // Waits until `event` has been seen `count` times; returns all events.
  std::vector<std::string> waitFor(const std::string& event, size_t count = 1, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, timeout, [&] {
      size_t seen = 0;
      for (const auto& e : events_) seen += e == event;
      return seen >= count;
    });
    return events_;
  }
  std::vector<std::string> all() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

// A server whose callbacks record into `events`, its loop on a thread.
class ServerThread {
 public:
  explicit ServerThread(uint16_t port = kServerTestPort) {
    server.mOpenCallback = [this] { events.add("open"); };
    server.mCloseCallback = [this] { events.add("close"); };
    server.mMessageCallback = [this](std::string message) { events.add("message:" + message); };
    listening = server.listen(port, kPath);
    if (listening) loop_ = std::async(std::launch::async, [this] { server.runEventLoop(); });
  }
  ~ServerThread() {
    server.stop();
    if (loop_.valid()) loop_.wait();
  }
  bool loopReturnsWithin(std::chrono::milliseconds timeout) {
    return loop_.valid() && loop_.wait_for(timeout) == std::future_status::ready;
  }

  ObrelSdk::WebSocketServer server;
  Events events;
  bool listening = false;

 private:
  std::future<void> loop_;
};

}  // namespace vyrn::test
