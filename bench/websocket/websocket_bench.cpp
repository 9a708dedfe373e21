// Game-link server speed on one loopback connection: ObrelSdk::WebSocketServer
// against a plain websocketpp server set up like the library's echo example,
// whose handler just hands the payload on. Both see the same client.
//
//   websocket_bench RESULT_FILE PORT [MESSAGES]
// The servers' logs go to stdout/stderr; the figures go to RESULT_FILE.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>
#include <websocketpp/server.hpp>

#include "sdk/link/web_socket_server.h"

namespace {

using Clock = std::chrono::steady_clock;
using Client = websocketpp::client<websocketpp::config::asio_client>;
using PlainServer = websocketpp::server<websocketpp::config::asio>;

// The ObrelSdk server listens on this path; the plain server is given no path, and the client uses
// the same URI for both.
const std::string kPath = "/vyrn/harrowen";

// What a server's message callback reports to the client side.
struct Arrivals {
  // count is raised with release after lastNanos is stored, so a reader that acquires the new
  // count also sees that arrival's timestamp.
  std::atomic<uint64_t> count{0};
  std::atomic<int64_t> lastNanos{0};
  void arrived() {
    // The raw steady_clock ticks are stored so that measure can rebuild a time_point from them.
    lastNanos.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    count.fetch_add(1, std::memory_order_release);
  }
};

// Figures left at zero mean the run failed; main checks perSecond.
struct Figures {
  double perSecond = 0;
  double medianMicros = 0;
  double p99Micros = 0;
};

class BenchClient {
 public:
  // The client's logging is switched off, leaving stdout to the servers' logs.
  BenchClient() {
    client_.clear_access_channels(websocketpp::log::alevel::all);
    client_.clear_error_channels(websocketpp::log::elevel::all);
    client_.init_asio();
  }
  // Blocks until the open or fail handler settles the promise; the loop thread started here runs
  // until close.
  bool connect(const std::string& uri) {
    std::promise<bool> opened;
    websocketpp::lib::error_code ec;
    auto connection = client_.get_connection(uri, ec);
    if (ec) return false;
    connection->set_open_handler([&](websocketpp::connection_hdl) { opened.set_value(true); });
    connection->set_fail_handler([&](websocketpp::connection_hdl) { opened.set_value(false); });
    hdl_ = connection->get_handle();
    client_.connect(connection);
    loop_ = std::thread([this] { client_.run(); });
    return opened.get_future().get();
  }
  // Sends on the client's loop thread and waits until it is on its way.
  void send(const std::string& text) {
    std::promise<void> sent;
    // The lambda captures text and the promise by reference; waiting on the future keeps both
    // alive until it has run.
    client_.get_io_service().post([&] {
      websocketpp::lib::error_code ec;
      client_.send(hdl_, text, websocketpp::frame::opcode::text, ec);
      sent.set_value();
    });
    sent.get_future().wait();
  }
  void sendMany(const std::string& text, int count) {
    // text and count are copied into the lambda and the call returns at once, so all sends are
    // queued in one turn of the loop.
    client_.get_io_service().post([this, text, count] {
      websocketpp::lib::error_code ec;
      for (int i = 0; i < count; ++i) client_.send(hdl_, text, websocketpp::frame::opcode::text, ec);
    });
  }
  void close() {
    client_.get_io_service().post([this] {
      websocketpp::lib::error_code ec;
      client_.close(hdl_, websocketpp::close::status::normal, "", ec);
    });
    // join returns once run() ends after the close completes.
    loop_.join();
  }

 private:
  Client client_;
  websocketpp::connection_hdl hdl_;
  std::thread loop_;
};

// Busy-waits with yield and no timeout until the count reaches the target.
void waitFor(const Arrivals& arrivals, uint64_t count) {
  while (arrivals.count.load(std::memory_order_acquire) < count) std::this_thread::yield();
}

Figures measure(const std::string& uri, Arrivals& arrivals, int messages) {
  BenchClient client;
  Figures figures;
  // If the connection fails, the figures stay zero.
  if (!client.connect(uri)) return figures;
  const std::string message = R"({"cmd":"pay","param":{"qrcode":"iVBORw0KGgo="}})";

  // Latency: one message in flight at a time.
  std::vector<double> micros;
  // Takes messages / 10 latency samples: 50000 gives 5000.
  for (int i = 0; i < messages / 10; ++i) {
    const uint64_t before = arrivals.count.load();
    const auto start = Clock::now();
    client.send(message);
    waitFor(arrivals, before + 1);
    // With one message in flight, the last arrival time is this message's.
    const auto arrived = Clock::time_point(Clock::duration(arrivals.lastNanos.load()));
    micros.push_back(std::chrono::duration<double, std::micro>(arrived - start).count());
  }
  std::sort(micros.begin(), micros.end());
  // With 5000 sorted samples, the median is index 2500 and the p99 is index 4950.
  figures.medianMicros = micros[micros.size() / 2];
  figures.p99Micros = micros[micros.size() * 99 / 100];

  // Throughput: all at once.
  const uint64_t before = arrivals.count.load();
  const auto start = Clock::now();
  client.sendMany(message, messages);
  waitFor(arrivals, before + messages);
  // Time runs from queuing to the last arrival: 50000 messages in 0.5 s gives 100000 per second.
  figures.perSecond = messages / std::chrono::duration<double>(Clock::now() - start).count();
  client.close();
  return figures;
}

Figures benchOurs(uint16_t port, int messages) {
  ObrelSdk::WebSocketServer server;
  Arrivals arrivals;
  server.mMessageCallback = [&](std::string) { arrivals.arrived(); };
  // If listen fails, zero figures are returned.
  if (!server.listen(port, kPath)) return {};
  std::thread loop([&] { server.runEventLoop(); });
  const Figures figures = measure("ws://127.0.0.1:" + std::to_string(port) + kPath, arrivals, messages);
  server.stop();
  loop.join();
  return figures;
}

Figures benchPlain(uint16_t port, int messages) {
  PlainServer server;
  Arrivals arrivals;
  // The payload goes by value through a std::function, as the ObrelSdk callback also receives a
  // std::string.
  std::function<void(std::string)> callback = [&](std::string) { arrivals.arrived(); };
  // Every access channel except frame payloads is logged, so connection events show without the
  // message bodies.
  server.set_access_channels(websocketpp::log::alevel::all);
  server.clear_access_channels(websocketpp::log::alevel::frame_payload);
  server.init_asio();
  // Reusing the address lets the port be bound again right after an earlier run.
  server.set_reuse_addr(true);
  server.set_message_handler(
      [&](websocketpp::connection_hdl, PlainServer::message_ptr message) { callback(message->get_payload()); });
  websocketpp::lib::error_code ec;
  // The server listens on loopback only.
  server.listen(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), port), ec);
  if (!ec) server.start_accept(ec);
  if (ec) return {};
  std::thread loop([&] { server.run(); });
  const Figures figures = measure("ws://127.0.0.1:" + std::to_string(port) + kPath, arrivals, messages);
  // stop() makes run() return so that the join can finish.
  server.stop();
  loop.join();
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: websocket_bench RESULT_FILE PORT [MESSAGES]\n");
    return 2;
  }
  // stoi throws on a non-number; the port is cut to 16 bits.
  const auto port = static_cast<uint16_t>(std::stoi(argv[2]));
  const int messages = argc > 3 ? std::stoi(argv[3]) : 50000;
  const Figures plain = benchPlain(port, messages);
  // Our server takes PORT + 1 so that it does not collide with the plain server's socket.
  const Figures ours = benchOurs(static_cast<uint16_t>(port + 1), messages);
  std::ofstream out(argv[1]);
  // The result file holds our three figures first, then the plain server's three.
  out << ours.perSecond << " " << ours.medianMicros << " " << ours.p99Micros << " " << plain.perSecond << " "
      << plain.medianMicros << " " << plain.p99Micros << "\n";
  // Exit 0 only when both throughput figures are positive.
  return ours.perSecond > 0 && plain.perSecond > 0 ? 0 : 1;
}
