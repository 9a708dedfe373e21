#include "sdk/link/web_socket_server.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <deque>
#include <exception>
#include <utility>

#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include "platform/code_page.h"
#include "platform/debug_output.h"
#include "sdk/link/loopback_origin.h"

namespace ObrelSdk {
namespace {

using vyrn::platform::debugOutput;
using Server = websocketpp::server<websocketpp::config::asio>;

// The game's largest message is a QR image of a few kilobytes. The library
// would otherwise take messages of up to 32 MB, and any local process can
// reach the port: each such message would be held in memory whole.
constexpr std::size_t kMaxMessageBytes = 1024 * 1024;
// A client that never finishes its handshake is dropped after this long.
constexpr long kOpenHandshakeTimeoutMs = 5000;
// Connections still in their handshake. Beyond this many the oldest is
// dropped, so a flood of clients that never finish cannot use up the sockets
// the game's own connection needs; the game finishes its handshake at once.
constexpr std::size_t kMaxPendingHandshakes = 32;

std::string hexText(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(bytes.size() * 3);
  for (unsigned char byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
    text += ' ';
  }
  return text;
}

// A callback that throws must not unwind through the library's event loop.
// None runs once the server is stopped: on Windows the event loop still
// completes the socket events the system queued before the stop, and their
// callbacks would reach a program that is already ending (a close callback
// would send to a window whose thread no longer takes messages).
template <typename Callback, typename... Args>
void callSafely(const std::atomic<bool>& stopped, const Callback& callback, const char* name, Args&&... args) {
  if (!callback || stopped.load()) return;
  try {
    callback(std::forward<Args>(args)...);
  } catch (const std::exception& error) {
    debugOutput(std::string("WebSocketServer ") + name + " failed: " + error.what());
  } catch (...) {
    debugOutput(std::string("WebSocketServer ") + name + " failed");
  }
}

}  // namespace

struct WebSocketServer::Endpoint {
  Server server;
  // Handles of connections in their handshake, oldest first; the event loop
  // thread alone touches it.
  std::deque<websocketpp::connection_hdl> pending;

  // A new TCP connection: makes room among the pending handshakes for it.
  void admit(websocketpp::connection_hdl hdl) {
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [this](const websocketpp::connection_hdl& old) {
                                   websocketpp::lib::error_code ec;
                                   const Server::connection_ptr connection = server.get_con_from_hdl(old, ec);
                                   return !connection ||
                                          connection->get_state() != websocketpp::session::state::connecting;
                                 }),
                  pending.end());
    while (pending.size() >= kMaxPendingHandshakes) {
      websocketpp::lib::error_code ec;
      const Server::connection_ptr oldest = server.get_con_from_hdl(pending.front(), ec);
      pending.pop_front();
      if (!oldest) continue;
      debugOutput("WebSocketServer: too many unfinished handshakes, the oldest is dropped");
      // Its pending read fails and the library ends it as a failed handshake:
      // it never opened, so no close callback follows.
      asio::error_code ignored;
      oldest->get_raw_socket().close(ignored);
    }
    pending.push_back(std::move(hdl));
  }

  // The one place that decides which connections are the game's: only they
  // open, so every open, message and close the callbacks hear is the game's.
  //  - A handshake for another resource than the game link's path is
  //    answered 404: another local program must not stop the watch over the
  //    game by connecting, nor end the launcher by leaving.
  //  - One whose Origin names a web page not served from this machine's
  //    loopback address is answered 403. Only a browser sends the header, and
  //    any page the player has open could otherwise drive the pay window.
  bool acceptsHandshake(const websocketpp::connection_hdl& hdl, const std::string& gamePath) {
    websocketpp::lib::error_code ec;
    const Server::connection_ptr connection = server.get_con_from_hdl(hdl, ec);
    if (!connection) return false;
    if (connection->get_resource() != gamePath) {
      debugOutput("WebSocketServer refused a handshake for resource: " + connection->get_resource());
      connection->set_status(websocketpp::http::status_code::not_found);
      return false;
    }
    const auto& headers = connection->get_request().get_headers();
    const auto origin = headers.find("Origin");
    if (origin == headers.end() || isLoopbackOrigin(origin->second)) return true;
    debugOutput("WebSocketServer refused a handshake from origin: " + origin->second);
    connection->set_status(websocketpp::http::status_code::forbidden);
    return false;
  }
};

WebSocketServer::WebSocketServer() : mServer(std::make_unique<Endpoint>()) {
  Server& server = mServer->server;
  server.set_error_channels(websocketpp::log::elevel::all);
  server.set_access_channels(websocketpp::log::alevel::all);
  server.clear_access_channels(websocketpp::log::alevel::frame_payload);
  server.init_asio();
  server.set_max_message_size(kMaxMessageBytes);
  server.set_max_http_body_size(kMaxMessageBytes);
  server.set_open_handshake_timeout(kOpenHandshakeTimeoutMs);
#ifndef _WIN32
  // Lets a restarted server take the port while earlier connections sit in
  // TIME_WAIT. Windows binds over those anyway, and there the option would let
  // another program share the port.
  server.set_reuse_addr(true);
#endif

  using websocketpp::connection_hdl;
  server.set_tcp_pre_init_handler([this](connection_hdl hdl) { mServer->admit(std::move(hdl)); });
  server.set_validate_handler([this](connection_hdl hdl) { return mServer->acceptsHandshake(hdl, mResourcePath); });
  server.set_message_handler([this](connection_hdl, Server::message_ptr message) {
    debugOutput("on_msg_handler, msg->get_payload():" + message->get_payload());
    std::string text;
    if (message->get_opcode() == websocketpp::frame::opcode::text) {
      text = utf8ToLocalText(message->get_payload());
      debugOutput("on_msg_handler, message:" + text);
    } else {
      text = hexText(message->get_payload());
    }
    callSafely(mStopped, mMessageCallback, "message callback", std::move(text));
  });
  server.set_open_handler([this](connection_hdl) {
    debugOutput("on_open~~~");
    callSafely(mStopped, mOpenCallback, "open callback");
  });
  server.set_close_handler([this](connection_hdl) {
    debugOutput("on_close~~~");
    callSafely(mStopped, mCloseCallback, "close callback");
  });
}

// The process-wide instance is never destroyed (see webSocketServer()).
WebSocketServer::~WebSocketServer() = default;

bool WebSocketServer::listen(uint16_t port, std::string path) {
  debugOutput("WebSocketServer run~~~");
  mResourcePath = std::move(path);
  // Loopback only: the game is told 127.0.0.1, and nobody else may reach it.
  const asio::ip::tcp::endpoint address(asio::ip::address_v4::loopback(), port);
  websocketpp::lib::error_code ec;
  mServer->server.listen(address, ec);
  if (!ec) mServer->server.start_accept(ec);
  if (ec) {
    debugOutput("WebSocketServer cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + ec.message());
    return false;
  }
  return true;
}

void WebSocketServer::runEventLoop() {
  Server& server = mServer->server;
  try {
    server.run();
  } catch (const std::exception& error) {
    debugOutput(std::string("WebSocketServer event loop failed: ") + error.what());
  } catch (...) {
    debugOutput("WebSocketServer event loop failed");
  }
  // Free the port; connections still open stay with the stopped loop.
  websocketpp::lib::error_code ignored;
  if (server.is_listening()) server.stop_listening(ignored);
}

void WebSocketServer::run(uint16_t port, std::string path) {
  if (listen(port, std::move(path))) runEventLoop();
}

void WebSocketServer::stop() {
  mStopped = true;
  mServer->server.stop();
}

WebSocketServer& webSocketServer() {
  static WebSocketServer* const instance = new WebSocketServer;
  return *instance;
}

namespace {
// Created with the other static objects, before the entry point runs.
[[maybe_unused]] WebSocketServer& gCreatedAtStartUp = webSocketServer();
}  // namespace

std::string utf8ToLocalText(const std::string& utf8) {
  using vyrn::platform::CodePage;
  // The game's messages are mostly ASCII, which both encodings share.
  if (std::all_of(utf8.begin(), utf8.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; }))
    return utf8;
  return vyrn::platform::fromWide(CodePage::Gbk, vyrn::platform::toWide(CodePage::Utf8, utf8));
}

}  // namespace ObrelSdk
