// The game-link server as a program of its own, for the browser test: it
// listens on 127.0.0.1:PORT for "/vyrn/harrowen" and prints, one line each
// on standard output, what its callbacks and its debug output saw:
//   listening | event open | event close | event message:<text> | debug <line>
// It stops when standard input ends (the test closes it), prints "stopped"
// and exits 0; 1 when the port cannot be opened.

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/debug_output.h"
#include "sdk/link/web_socket_server.h"

namespace {

std::mutex gOutput;

void say(const std::string& line) {
  std::lock_guard<std::mutex> lock(gOutput);
  std::fprintf(stdout, "%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
    return 2;
  }
  const auto port = static_cast<uint16_t>(std::atoi(argv[1]));
  vyrn::platform::setDebugObserver([](const vyrn::platform::DebugLine& line) {
    if (!line.wide) say("debug " + line.narrow);
  });
  ObrelSdk::WebSocketServer server;
  server.mOpenCallback = [] { say("event open"); };
  server.mCloseCallback = [] { say("event close"); };
  server.mMessageCallback = [](std::string message) { say("event message:" + message); };
  if (!server.listen(port, "/vyrn/harrowen")) return 1;
  say("listening");
  std::thread stopper([&server] {
    while (std::getchar() != EOF) {
    }
    server.stop();
  });
  server.runEventLoop();
  stopper.join();
  say("stopped");
  return 0;
}
