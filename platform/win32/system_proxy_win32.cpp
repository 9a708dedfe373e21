#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <optional>

#include "platform/code_page.h"
#include "platform/debug_output.h"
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

namespace {

WINHTTP_AUTOPROXY_OPTIONS autoProxyOptions(bool autoDetect, const std::wstring& scriptUrl) {
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (!scriptUrl.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = scriptUrl.c_str();
  }
  if (autoDetect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  // A script behind an authenticating server is fetched with the current logon.
  options.fAutoLogonIfChallenged = TRUE;
  return options;
}

// The script's whole answer (Windows 8 and later): every entry in order,
// DIRECT included, in the script's own words ("PROXY h:p; DIRECT").
class FullProxyAnswer {
 public:
  // Empty when this WinHTTP lacks the calls.
  static std::optional<FullProxyAnswer> load() {
    const HMODULE winhttp = ::GetModuleHandleW(L"winhttp.dll");
    if (!winhttp) return std::nullopt;
    FullProxyAnswer calls;
    calls.create_ = reinterpret_cast<decltype(calls.create_)>(::GetProcAddress(winhttp, "WinHttpCreateProxyResolver"));
    calls.ask_ = reinterpret_cast<decltype(calls.ask_)>(::GetProcAddress(winhttp, "WinHttpGetProxyForUrlEx"));
    calls.result_ = reinterpret_cast<decltype(calls.result_)>(::GetProcAddress(winhttp, "WinHttpGetProxyResult"));
    calls.free_ = reinterpret_cast<decltype(calls.free_)>(::GetProcAddress(winhttp, "WinHttpFreeProxyResult"));
    if (!calls.create_ || !calls.ask_ || !calls.result_ || !calls.free_) return std::nullopt;
    return calls;
  }

  // ERROR_SUCCESS with the answer, or the call's error.
  DWORD ask(const std::wstring& url, WINHTTP_AUTOPROXY_OPTIONS options, std::string& proxies) const {
    const InternetHandle session(::WinHttpOpen(L"VyrnLauncher", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                               WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (!session) return ::GetLastError();
    HINTERNET created = nullptr;
    if (const DWORD error = create_(session.get(), &created); error != ERROR_SUCCESS) return error;
    InternetHandle resolver(created);
    // The answer comes on a WinHTTP thread; a lookup that outlives its wait
    // keeps its context, so a late callback never finds it freed.
    auto lookup = std::make_unique<Lookup>();
    lookup->done.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!lookup->done) return ::GetLastError();
    if (::WinHttpSetStatusCallback(resolver.get(), &FullProxyAnswer::onStatus,
                                   WINHTTP_CALLBACK_FLAG_REQUEST_ERROR | WINHTTP_CALLBACK_FLAG_GETPROXYFORURL_COMPLETE,
                                   0) == WINHTTP_INVALID_STATUS_CALLBACK)
      return ::GetLastError();
    const DWORD asked = ask_(resolver.get(), url.c_str(), &options, reinterpret_cast<DWORD_PTR>(lookup.get()));
    if (asked != ERROR_IO_PENDING) return asked == ERROR_SUCCESS ? ERROR_INVALID_STATE : asked;
    if (::WaitForSingleObject(lookup->done.get(), kAnswerWaitMs) != WAIT_OBJECT_0) {
      resolver.reset();
      lookup.release();
      return ERROR_TIMEOUT;
    }
    if (lookup->error != ERROR_SUCCESS) return lookup->error;
    WINHTTP_PROXY_RESULT result{};
    if (const DWORD error = result_(resolver.get(), &result); error != ERROR_SUCCESS) return error;
    proxies.clear();
    for (DWORD i = 0; i < result.cEntries; ++i) {
      const WINHTTP_PROXY_RESULT_ENTRY& entry = result.pEntries[i];
      if (!proxies.empty()) proxies += "; ";
      if (!entry.fProxy || !entry.pwszProxy) {
        proxies += "DIRECT";
        continue;
      }
      proxies += entry.ProxyScheme == INTERNET_SCHEME_SOCKS   ? "SOCKS "
                 : entry.ProxyScheme == INTERNET_SCHEME_HTTPS ? "HTTPS "
                                                               : "PROXY ";
      proxies += fromWide(CodePage::Ansi, entry.pwszProxy) + ":" + std::to_string(entry.ProxyPort);
    }
    free_(&result);
    return ERROR_SUCCESS;
  }

 private:
  static constexpr DWORD kAnswerWaitMs = 60000;
  struct Lookup {
    win32::UniqueHandle done;
    DWORD error = ERROR_SUCCESS;
  };
  static void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information, DWORD) {
    auto* lookup = reinterpret_cast<Lookup*>(context);
    if (!lookup) return;
    if (status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR)
      lookup->error = information ? static_cast<WINHTTP_ASYNC_RESULT*>(information)->dwError : ERROR_GEN_FAILURE;
    ::SetEvent(lookup->done.get());
  }

  DWORD(WINAPI* create_)(HINTERNET, HINTERNET*) = nullptr;
  DWORD(WINAPI* ask_)(HINTERNET, PCWSTR, WINHTTP_AUTOPROXY_OPTIONS*, DWORD_PTR) = nullptr;
  DWORD(WINAPI* result_)(HINTERNET, WINHTTP_PROXY_RESULT*) = nullptr;
  VOID(WINAPI* free_)(WINHTTP_PROXY_RESULT*) = nullptr;
};

// Errors of the script itself: the older call would meet them too.
bool scriptFailed(DWORD error) {
  return error == ERROR_WINHTTP_AUTODETECTION_FAILED || error == ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT ||
         error == ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT;
}

}  // namespace

AutoProxyAnswer autoProxyFor(const std::string& url, bool autoDetect, const std::string& autoConfigUrl) {
  const std::wstring scriptUrl = toWide(CodePage::Ansi, autoConfigUrl);
  const std::wstring wideUrl = toWide(CodePage::Ansi, url);
  static const std::optional<FullProxyAnswer> full = FullProxyAnswer::load();
  if (full) {
    std::string proxies;
    const DWORD error = full->ask(wideUrl, autoProxyOptions(autoDetect, scriptUrl), proxies);
    if (error == ERROR_SUCCESS) return AutoProxyAnswer{true, proxies, {}, {}};
    if (scriptFailed(error)) return AutoProxyAnswer{false, {}, {}, "WinHttpGetProxyForUrlEx " + std::to_string(error)};
    debugOutput("代理自动配置：WinHttpGetProxyForUrlEx 失败（" + std::to_string(error) + "），改用 WinHttpGetProxyForUrl");
  }
  // The older call: only the entries before the script's first DIRECT.
  const InternetHandle session(
      ::WinHttpOpen(L"VyrnLauncher", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return AutoProxyAnswer{false, {}, {}, errorText("WinHttpOpen")};
  WINHTTP_AUTOPROXY_OPTIONS options = autoProxyOptions(autoDetect, scriptUrl);
  WINHTTP_PROXY_INFO info{};
  if (!::WinHttpGetProxyForUrl(session.get(), wideUrl.c_str(), &options, &info))
    return AutoProxyAnswer{false, {}, {}, errorText("WinHttpGetProxyForUrl")};
  const GlobalString proxies(info.lpszProxy), bypass(info.lpszProxyBypass);
  if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NO_PROXY) return AutoProxyAnswer{true, {}, {}, {}};
  return AutoProxyAnswer{true, narrow(proxies), narrow(bypass), {}};
}

}  // namespace vyrn::platform
