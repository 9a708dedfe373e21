/*
 * Reads the current user's Internet Options proxy settings and answers the automatic proxy
 * configuration for one address through WinHTTP. readSystemProxyConfig converts WinHTTP's
 * allocated strings to ANSI and frees them on return. autoProxyFor first tries FullProxyAnswer,
 * which loads the newer resolver calls at run time, asks on an asynchronous session and waits for
 * a callback. Script errors end the call there; other failures fall back to WinHttpGetProxyForUrl.
 * All callers share two function-local statics: the loaded calls, and a flag that turns the newer
 * path off for good.
 */
#include <windows.h>
#include <winhttp.h>

#include <atomic>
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
  // Null marks no string, so the owner frees nothing for a field WinHTTP left unset.
  static LPWSTR invalid() { return nullptr; }
  static void close(LPWSTR text) { ::GlobalFree(text); }
};
using GlobalString = win32::UniqueResource<LPWSTR, GlobalStringTraits>;

// Owns session and resolver handles, closed with WinHttpCloseHandle.
struct InternetTraits {
  static HINTERNET invalid() { return nullptr; }
  static void close(HINTERNET handle) { ::WinHttpCloseHandle(handle); }
};
using InternetHandle = win32::UniqueResource<HINTERNET, InternetTraits>;

// A null string gives empty text; any other goes through the ANSI code page.
std::string narrow(const GlobalString& text) {
  return text ? fromWide(CodePage::Ansi, text.get()) : std::string();
}

// Must run right after the failing call, before another call replaces GetLastError's value.
std::string errorText(const char* what) { return std::string(what) + " " + std::to_string(::GetLastError()); }

}  // namespace

std::optional<SystemProxyConfig> readSystemProxyConfig() {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!::WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
  // Any of the three may be null; owning them here frees each one WinHTTP allocated.
  const GlobalString autoConfigUrl(config.lpszAutoConfigUrl), proxy(config.lpszProxy), bypass(config.lpszProxyBypass);
  return SystemProxyConfig{config.fAutoDetect != FALSE, narrow(autoConfigUrl), narrow(proxy), narrow(bypass)};
}

namespace {

// The returned options point into scriptUrl's buffer, so scriptUrl must outlive every use of them.
// With neither a script nor detection, no source flag is set.
WINHTTP_AUTOPROXY_OPTIONS autoProxyOptions(bool autoDetect, const std::wstring& scriptUrl) {
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (!scriptUrl.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = scriptUrl.c_str();
  }
  if (autoDetect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    // Detection tries both DHCP and DNS.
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
    // GetModuleHandleW only finds a module already loaded and adds no reference, so nothing is
    // freed.
    const HMODULE winhttp = ::GetModuleHandleW(L"winhttp.dll");
    if (!winhttp) return std::nullopt;
    FullProxyAnswer calls;
    procedure(winhttp, "WinHttpCreateProxyResolver", calls.create_);
    procedure(winhttp, "WinHttpGetProxyForUrlEx", calls.ask_);
    procedure(winhttp, "WinHttpGetProxyResult", calls.result_);
    procedure(winhttp, "WinHttpFreeProxyResult", calls.free_);
    // All four calls must be found; if any one is missing, only the older call is used.
    if (!calls.create_ || !calls.ask_ || !calls.result_ || !calls.free_) return std::nullopt;
    return calls;
  }

  // ERROR_SUCCESS with the answer, or the call's error; `noResolver` when
  // WinHTTP could make no resolver (Wine's has none), which no later call changes.
  DWORD ask(const std::wstring& url, WINHTTP_AUTOPROXY_OPTIONS options, std::string& proxies, bool& noResolver) const {
    // The answer comes on a WinHTTP thread. Declared first, the lookup
    // outlives the handles; one that outlives its wait is left alive, so a
    // late callback never finds it freed.
    auto lookup = std::make_unique<Lookup>(result_, free_);
    // Manual reset and unset at first; the callback sets it once, whichever status arrives.
    lookup->done.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!lookup->done) return ::GetLastError();
    // The resolver answers through callbacks, which need an asynchronous session.
    const InternetHandle session(::WinHttpOpen(L"VyrnLauncher", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                               WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
    if (!session) return ::GetLastError();
    HINTERNET created = nullptr;
    // A failed resolver creation sets noResolver, which tells the caller to stop trying this path.
    if (const DWORD error = create_(session.get(), &created); error != ERROR_SUCCESS) {
      noResolver = true;
      return error;
    }
    InternetHandle resolver(created);
    // Only the error and completion notifications reach onStatus.
    if (::WinHttpSetStatusCallback(resolver.get(), &FullProxyAnswer::onStatus,
                                   WINHTTP_CALLBACK_FLAG_REQUEST_ERROR | WINHTTP_CALLBACK_FLAG_GETPROXYFORURL_COMPLETE,
                                   0) == WINHTTP_INVALID_STATUS_CALLBACK)
      return ::GetLastError();
    // The lookup's address is passed as the context that onStatus gets back.
    const DWORD asked = ask_(resolver.get(), url.c_str(), &options, reinterpret_cast<DWORD_PTR>(lookup.get()));
    // Only a pending call leaves the result to the callback. An immediate success has filled
    // nothing, so it is reported as ERROR_INVALID_STATE.
    if (asked != ERROR_IO_PENDING) return asked == ERROR_SUCCESS ? ERROR_INVALID_STATE : asked;
    if (::WaitForSingleObject(lookup->done.get(), kAnswerWaitMs) != WAIT_OBJECT_0) {
      resolver.reset();
      lookup.release();
      return ERROR_TIMEOUT;
    }
    // This is the error the callback stored: the request's error or the result fetch's.
    if (lookup->error != ERROR_SUCCESS) return lookup->error;
    proxies.clear();
    // Entries keep their order, and an entry that is direct or has no host becomes DIRECT. A SOCKS
    // entry a:1080 followed by a direct one gives "SOCKS a:1080; DIRECT".
    for (DWORD i = 0; i < lookup->result.cEntries; ++i) {
      const WINHTTP_PROXY_RESULT_ENTRY& entry = lookup->result.pEntries[i];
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
    return ERROR_SUCCESS;
  }

 private:
  using GetResult = DWORD(WINAPI*)(HINTERNET, WINHTTP_PROXY_RESULT*);
  using FreeResult = VOID(WINAPI*)(WINHTTP_PROXY_RESULT*);
  // One minute for the script to be fetched and run.
  static constexpr DWORD kAnswerWaitMs = 60000;
  template <typename Function>
  static void procedure(HMODULE module, const char* name, Function& to) {
    // GetProcAddress returns a generic procedure pointer, so it is converted through void*; a
    // missing name leaves the pointer null.
    to = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
  }
  // One question's answer, and the owner of the entries WinHTTP allocated for it.
  struct Lookup {
    // Keeps the fetch and free calls, so the callback and the destructor need no FullProxyAnswer.
    Lookup(GetResult get, FreeResult free) : get(get), free(free) {}
    ~Lookup() {
      // Only a result fetched without error holds entries to free.
      if (answered) free(&result);
    }
    Lookup(const Lookup&) = delete;
    Lookup& operator=(const Lookup&) = delete;
    GetResult get;
    FreeResult free;
    win32::UniqueHandle done;
    DWORD error = ERROR_SUCCESS;
    WINHTTP_PROXY_RESULT result{};
    bool answered = false;
  };
  // Runs on a WinHTTP thread; a callback without a context is ignored.
  static void CALLBACK onStatus(HINTERNET resolver, DWORD_PTR context, DWORD status, LPVOID information, DWORD) {
    auto* lookup = reinterpret_cast<Lookup*>(context);
    if (!lookup) return;
    if (status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) {
      // Missing information still fails the lookup, with a general error.
      lookup->error = information ? static_cast<WINHTTP_ASYNC_RESULT*>(information)->dwError : ERROR_GEN_FAILURE;
    } else if (status == WINHTTP_CALLBACK_STATUS_GETPROXYFORURL_COMPLETE) {
      // The result is fetched here, inside the callback, and answered marks it for freeing. Either
      // status then sets the event that ask waits on.
      lookup->error = lookup->get(resolver, &lookup->result);
      lookup->answered = lookup->error == ERROR_SUCCESS;
    }
    ::SetEvent(lookup->done.get());
  }

  // All four stay null until load finds them; load returns no object unless every one is set.
  DWORD(WINAPI* create_)(HINTERNET, HINTERNET*) = nullptr;
  DWORD(WINAPI* ask_)(HINTERNET, PCWSTR, WINHTTP_AUTOPROXY_OPTIONS*, DWORD_PTR) = nullptr;
  GetResult result_ = nullptr;
  FreeResult free_ = nullptr;
};

// Errors of the script itself: the older call would meet them too.
bool scriptFailed(DWORD error) {
  // Any of these ends autoProxyFor with no fallback.
  return error == ERROR_WINHTTP_AUTODETECTION_FAILED || error == ERROR_WINHTTP_UNABLE_TO_DOWNLOAD_SCRIPT ||
         error == ERROR_WINHTTP_BAD_AUTO_PROXY_SCRIPT;
}

}  // namespace

AutoProxyAnswer autoProxyFor(const std::string& url, bool autoDetect, const std::string& autoConfigUrl) {
  // Both strings are widened through the ANSI code page, the reverse of narrow.
  const std::wstring scriptUrl = toWide(CodePage::Ansi, autoConfigUrl);
  const std::wstring wideUrl = toWide(CodePage::Ansi, url);
  // Loaded once, on the first call; initialising the static is thread-safe.
  static const std::optional<FullProxyAnswer> full = FullProxyAnswer::load();
  // Shared by all calls; once it is false, the newer path is skipped for the rest of the process.
  static std::atomic<bool> fullUsable{true};
  // exchange(false) lets only the first call that finds the calls missing write the debug line.
  if (!full && fullUsable.exchange(false)) debugOutput("代理自动配置：系统没有 WinHttpGetProxyForUrlEx，改用 WinHttpGetProxyForUrl");
  if (full && fullUsable) {
    std::string proxies;
    bool noResolver = false;
    const DWORD error = full->ask(wideUrl, autoProxyOptions(autoDetect, scriptUrl), proxies, noResolver);
    // The bypass list stays empty, because the full answer already names DIRECT where the script
    // put it.
    if (error == ERROR_SUCCESS) return AutoProxyAnswer{true, proxies, {}, {}};
    if (scriptFailed(error)) return AutoProxyAnswer{false, {}, {}, "WinHttpGetProxyForUrlEx " + std::to_string(error)};
    // Only a missing resolver turns the newer path off for good; after any other failure the next
    // call tries it again.
    if (noResolver) fullUsable = false;
    debugOutput("代理自动配置：WinHttpGetProxyForUrlEx 失败（" + std::to_string(error) + "），改用 WinHttpGetProxyForUrl");
  }
  // The older call: only the entries before the script's first DIRECT.
  const InternetHandle session(
      ::WinHttpOpen(L"VyrnLauncher", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  // This session is synchronous, unlike the newer path's.
  if (!session) return AutoProxyAnswer{false, {}, {}, errorText("WinHttpOpen")};
  WINHTTP_AUTOPROXY_OPTIONS options = autoProxyOptions(autoDetect, scriptUrl);
  WINHTTP_PROXY_INFO info{};
  if (!::WinHttpGetProxyForUrl(session.get(), wideUrl.c_str(), &options, &info))
    return AutoProxyAnswer{false, {}, {}, errorText("WinHttpGetProxyForUrl")};
  // WinHTTP allocated both strings; owning them here frees them on either return.
  const GlobalString proxies(info.lpszProxy), bypass(info.lpszProxyBypass);
  // No proxy means the script chose DIRECT, which an empty list stands for.
  if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NO_PROXY) return AutoProxyAnswer{true, {}, {}, {}};
  return AutoProxyAnswer{true, narrow(proxies), narrow(bypass), {}};
}

}  // namespace vyrn::platform
