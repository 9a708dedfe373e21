/*
 * Finds the per-user data folder and the temporary folder from the environment; the window owner
 * is not needed here.
 */
#include <cstdlib>

#include "platform/code_page.h"
#include "platform/known_folders.h"

namespace vyrn::platform {

std::wstring systemLocalAppDataFolder(WindowHandle) {
  if (const char* dir = std::getenv("XDG_DATA_HOME"); dir && *dir) return toWide(CodePage::Utf8, dir);
  if (const char* home = std::getenv("HOME"); home && *home) return toWide(CodePage::Utf8, std::string(home) + "/.local/share");
  return {};
}

std::wstring temporaryFolder() {
  const char* dir = std::getenv("TMPDIR");
  // Trailing slashes are dropped, but a lone "/" is kept: "/tmp//" becomes "/tmp".
  std::wstring result = toWide(CodePage::Utf8, dir && *dir ? dir : "/tmp");
  while (result.size() > 1 && result.back() == L'/') result.pop_back();
  return result;
}

}  // namespace vyrn::platform
