#pragma once
// Plain TCP clients on asio for the game-link abuse tests: they send whatever
// bytes a case needs (no WebSocket library in between) and notice when the
// server drops them.

#include <asio.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vyrn::test {

// Client-to-server frame with a mask, as RFC 6455 requires of clients; fin,
// rsv and masked can be bent for broken frames.
inline std::string wsFrame(std::uint8_t opcode, const std::string& payload, bool fin = true, std::uint8_t rsv = 0,
                           bool masked = true, std::uint64_t claimedLength = UINT64_MAX) {
  const std::uint64_t length = claimedLength == UINT64_MAX ? payload.size() : claimedLength;
  std::string frame;
  frame += static_cast<char>((fin ? 0x80 : 0) | (rsv << 4) | opcode);
  const char maskBit = masked ? static_cast<char>(0x80) : 0;
  if (length < 126) {
    frame += static_cast<char>(maskBit | static_cast<char>(length));
  } else if (length <= 0xFFFF) {
    frame += static_cast<char>(maskBit | 126);
    frame += static_cast<char>(length >> 8);
    frame += static_cast<char>(length & 0xFF);
  } else {
    frame += static_cast<char>(maskBit | 127);
    for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>((length >> shift) & 0xFF);
  }
  const char mask[4] = {0x12, 0x34, 0x56, 0x78};
  if (masked) frame.append(mask, 4);
  for (std::size_t i = 0; i < payload.size(); ++i) frame += masked ? static_cast<char>(payload[i] ^ mask[i % 4]) : payload[i];
  return frame;
}

inline std::string upgradeRequest(const std::string& path, std::uint16_t port) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
         "Sec-WebSocket-Version: 13\r\n\r\n";
}

inline std::string randomBytes(std::size_t count, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(count, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

// Many raw connections on one io_context; each one's end is noticed by a
// pending read.
class RawClients {
 public:
  // Connects count sockets to 127.0.0.1:port; the number that connected.
  std::size_t open(std::uint16_t port, std::size_t count) {
    const asio::ip::tcp::endpoint server(asio::ip::address_v4::loopback(), port);
    for (std::size_t i = 0; i < count; ++i) {
      auto connection = std::make_shared<Connection>(io_);
      asio::error_code ec;
      connection->socket.connect(server, ec);
      if (ec) break;
      connections_.push_back(connection);
      watch(connection);
    }
    return connections_.size();
  }
  // Writes bytes on connection i; false when the server has gone.
  bool send(std::size_t i, const std::string& bytes) {
    asio::error_code ec;
    asio::write(connections_.at(i)->socket, asio::buffer(bytes), ec);
    return !ec;
  }
  // Handles what arrives until `done` holds or `timeout` has passed; true
  // when `done` held.
  template <typename Done>
  bool pollUntil(Done done, std::chrono::milliseconds timeout) {
    io_.restart();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      io_.run_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  // Until every connection has ended, for at most `timeout`.
  bool poll(std::chrono::milliseconds timeout) {
    return pollUntil([this] { return closedCount() == connections_.size(); }, timeout);
  }
  std::size_t closedCount() const {
    std::size_t closed = 0;
    for (const auto& connection : connections_) closed += connection->closed;
    return closed;
  }
  bool closed(std::size_t i) const { return connections_.at(i)->closed; }
  // Everything the server sent on connection i.
  const std::string& received(std::size_t i) const { return connections_.at(i)->received; }
  std::size_t size() const { return connections_.size(); }

 private:
  struct Connection {
    explicit Connection(asio::io_context& io) : socket(io) {}
    asio::ip::tcp::socket socket;
    std::array<char, 4096> buffer{};
    std::string received;
    bool closed = false;
  };
  void watch(const std::shared_ptr<Connection>& connection) {
    connection->socket.async_read_some(asio::buffer(connection->buffer),
                                       [this, connection](const asio::error_code& ec, std::size_t bytes) {
                                         if (ec) {
                                           connection->closed = true;
                                           return;
                                         }
                                         connection->received.append(connection->buffer.data(), bytes);
                                         watch(connection);
                                       });
  }

  asio::io_context io_;
  std::vector<std::shared_ptr<Connection>> connections_;
};

}  // namespace vyrn::test
