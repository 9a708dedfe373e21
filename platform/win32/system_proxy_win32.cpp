#include <windows.h>
#include <winhttp.h>

#include "platform/code_page.h"
#include "platform/system_proxy.h"
#include "platform/win32/unique_handle.h"

namespace vyrn::platform {
namespace {

// WinHTTP hands its strings over to be freed with GlobalFree.
struct GlobalStringTraits {
  static LPWSTR invalid() { return nullptr; }
  static void close(LPWSTR text) { ::GlobalFree(text); }
};
using GlobalString = win32::UniqueResource<LPWSTR, GlobalStringTraits>;

struct InternetTraits {
  static HINTERNET invalid() { return nullptr; }
  static void close(HINTERNET handle) { ::WinHttpCloseHandle(handle); }
};
using InternetHandle = win32::UniqueResource<HINTERNET, InternetTraits>;

std::string narrow(const GlobalString& text) {
  return text ? fromWide(CodePage::Ansi, text.get()) : std::string();
}

std::string errorText(const char* what) { return std::string(what) + " " + std::to_string(::GetLastError()); }

}  // namespace

std::optional<SystemProxyConfig> readSystemProxyConfig() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!::WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
  const GlobalString autoConfigUrl(config.lpszAutoConfigUrl), proxy(config.lpszProxy), bypass(config.lpszProxyBypass);
  return SystemProxyConfig{config.fAutoDetect != FALSE, narrow(autoConfigUrl), narrow(proxy), narrow(bypass)};
}

AutoProxyAnswer autoProxyFor(const std::string& url, bool autoDetect, const std::string& autoConfigUrl) {
  const InternetHandle session(
      ::WinHttpOpen(L"VyrnLauncher", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return AutoProxyAnswer{false, {}, {}, errorText("WinHttpOpen")};
  const std::wstring scriptUrl = toWide(CodePage::Ansi, autoConfigUrl);
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (!autoConfigUrl.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = scriptUrl.c_str();
  }
  if (autoDetect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  // A script behind an authenticating server is fetched with the current logon.
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  if (!::WinHttpGetProxyForUrl(session.get(), toWide(CodePage::Ansi, url).c_str(), &options, &info))
    return AutoProxyAnswer{false, {}, {}, errorText("WinHttpGetProxyForUrl")};
  const GlobalString proxies(info.lpszProxy), bypass(info.lpszProxyBypass);
  if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NO_PROXY) return AutoProxyAnswer{true, {}, {}, {}};
  return AutoProxyAnswer{true, narrow(proxies), narrow(bypass), {}};
}

}  // namespace vyrn::platform
