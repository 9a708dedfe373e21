#pragma once
// What a game stand-in reads of the command line the launcher gives it.

#include <windows.h>

#include <string>

namespace vyrn::test {

inline std::string utf8(const std::wstring& text) {
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
  return result;
}

// The value of "web_socket!=!" up to the next ",": the game link's address.
inline std::string webSocketAddress(const std::wstring& commandLine) {
  const std::wstring key = L"web_socket!=!";
  const size_t start = commandLine.find(key);
  if (start == std::wstring::npos) return {};
  const size_t from = start + key.size();
  return utf8(commandLine.substr(from, commandLine.find(L',', from) - from));
}

}  // namespace vyrn::test
