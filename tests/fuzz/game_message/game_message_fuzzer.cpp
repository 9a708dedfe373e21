// A text frame of the game link, from its UTF-8 payload through the server's
// code page conversion to what the main window is asked to do.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "sdk/link/game_message.h"
#include "sdk/link/web_socket_server.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string payload(reinterpret_cast<const char*>(data), size);
  const ObrelSdk::GameRequest request = ObrelSdk::readGameMessage(ObrelSdk::utf8ToLocalText(payload));
  if (request.kind != ObrelSdk::GameRequest::Kind::Pay) FUZZ_CHECK(request.qrText.empty());
  return 0;
}
