// The login window's browser pieces under Wine: the login detection of its
// handler on completed pages, script pop-ups, window.external, and the
// per-user browser mode entry.

#include <exdispid.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/browser_test_support.h"
#include "device/text_encoding.h"
#include "platform/win32/unique_handle.h"
#include "support/debug_capture.h"
#include "toolkit/paint_manager.h"
#include "ui/browser_emulation.h"
#include "ui/custom_web_event_handler.h"
#include "ui/platform_pages.h"
#include "ui/web_browser_ex.h"

namespace vyrn {
namespace {

using test::BrowserEvent;

// Members are built in declared order, so window_ exists before SetUp passes its handle to
// manager_, and they are destroyed in reverse order.
class LoginBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each reported login result is kept in order, so tests can compare the exact sequence,
    // duplicates included.
    handler_.mLoginCallback = [this](std::string result) { results_.push_back(std::move(result)); };
    browser_.SetAttribute("delaycreate", "false");
    manager_.Init(window_.handle());
    browser_.SetHost(&manager_);
    browser_.SetWebBrowserEventHandler(&handler_);
    // The rest of the fixture raises events on this object, so a missing one fails setup instead
    // of each test.
    ASSERT_NE(browser_.GetWebBrowser2(), nullptr);
  }
  // Raises DocumentComplete with its two arguments, the browser object and the address as a
  // by-reference VARIANT, with browser_ as the sink.
  HRESULT complete(IDispatch* browser, const std::string& url) {
    return BrowserEvent().dispatch(browser).urlByRef(ansiToWide(url)).raise(&browser_, DISPID_DOCUMENTCOMPLETE);
  }

  test::LayeredWindow window_{100, 60, 980, 648};
  toolkit::CPaintManagerUI manager_;
  CWebBrowserExUI browser_;
  CCustomWebEventHandler handler_;
  std::vector<std::string> results_;
};

// Each event below misses one condition (address, code or top-level object) and must report
// nothing.
TEST_F(LoginBrowserTest, OnlyATopLevelPageAtTheRedirectWithACodeIsTheLoginResult) {
  const std::string redirect = kLoginRedirectAddress;
  const std::string result = redirect + "/?code=abc&hnTag=7&state=s1";
  IDispatch* top = browser_.GetWebBrowser2();
  test::DebugCapture capture;

  EXPECT_EQ(complete(top, "about:blank"), S_OK);
  EXPECT_EQ(complete(top, kLoginPageAddress), S_OK);
  EXPECT_EQ(complete(top, "http://127.0.0.1:1/?code=abc"), S_OK);  // a code, but not at the redirect
  EXPECT_EQ(complete(top, redirect + "/?state=s1"), S_OK);          // the redirect, but no code
  // The control itself stands in for a frame: it is not the object GetWebBrowser2 returned.
  EXPECT_EQ(complete(&browser_, result), S_OK);                     // a frame
  EXPECT_TRUE(results_.empty());

  EXPECT_EQ(complete(top, result), S_OK);
  // Repeats are not filtered: two completions at the redirect give two results.
  EXPECT_EQ(complete(top, result), S_OK);  // a reload reports again
  EXPECT_EQ(results_, (std::vector<std::string>{result, result}));

  // Each event writes its name, then its address, to the debug output, so the first lines come
  // from about:blank and the last is the result.
  const auto lines = capture.narrowLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "DocumentComplete");
  EXPECT_EQ(lines[1], "about:blank");
  EXPECT_EQ(lines.back(), result);
}

TEST_F(LoginBrowserTest, AnAbsentAddressCountsAsEmptyText) {
  test::DebugCapture capture;
  // An empty VARIANT stands where the address would be; the handler logs it as an empty line and
  // reports nothing.
  EXPECT_EQ(BrowserEvent().dispatch(browser_.GetWebBrowser2()).emptyByRef().raise(&browser_, DISPID_DOCUMENTCOMPLETE),
            S_OK);
  EXPECT_EQ(capture.narrowLines(), (std::vector<std::string>{"DocumentComplete", ""}));
  EXPECT_TRUE(results_.empty());
}

TEST_F(LoginBrowserTest, ScriptPopUpsAreCancelledAndNavigationsLogged) {
  struct Case {
    const wchar_t* url;
    VARIANT_BOOL cancel;
  };
  // Only the lower-case javascript: address is expected to be cancelled.
  const Case cases[] = {{L"javascript:void(0)", VARIANT_TRUE},
                        {L"JAVASCRIPT:void(0)", VARIANT_FALSE},
                        {L"https://example.invalid/page", VARIANT_FALSE}};
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToAnsi(c.url));
    test::DebugCapture capture;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    IDispatch* newWindow = nullptr;
    // NewWindow3's arguments in declared order: the new-window out pointer, cancel, flags, context
    // address and address.
    EXPECT_EQ(BrowserEvent()
                  .dispatchOut(&newWindow).boolOut(&cancel).number(0).text(L"about:blank").text(c.url)
                  .raise(&browser_, DISPID_NEWWINDOW3),
              S_OK);
    EXPECT_EQ(cancel, c.cancel);
    EXPECT_EQ(capture.narrowLines(), (std::vector<std::string>{"NewWindow3", wideToAnsi(c.url)}));
  }

  test::DebugCapture capture;
  VARIANT_BOOL cancel = VARIANT_FALSE;
  // BeforeNavigate2's seven arguments: browser, address, four empty ones and cancel last.
  EXPECT_EQ(BrowserEvent()
                .dispatch(browser_.GetWebBrowser2()).urlByRef(L"http://127.0.0.1/a").emptyByRef().emptyByRef()
                .emptyByRef().emptyByRef().boolOut(&cancel)
                .raise(&browser_, DISPID_BEFORENAVIGATE2),
            S_OK);
  // A plain http address is not cancelled.
  EXPECT_EQ(cancel, VARIANT_FALSE);
  EXPECT_EQ(capture.narrowLines(), (std::vector<std::string>{"BeforeNavigate2", "http://127.0.0.1/a"}));
}

TEST_F(LoginBrowserTest, ThePageSeesTheControlAsExternalButReachesNothingThroughIt) {
  EXPECT_EQ(browser_.GetInterface(L"webbrowserex"), static_cast<void*>(&browser_));
  EXPECT_EQ(browser_.GetInterface(L"ActiveX"), static_cast<void*>(static_cast<toolkit::CActiveXUI*>(&browser_)));
  EXPECT_EQ(browser_.GetInterface(L"Button"), nullptr);
  EXPECT_EQ(browser_.GetClass(), L"WebBrowserExUI");

  // GetExternal must return the control itself, so the page's window.external is this object.
  toolkit::ComPtr<IDispatch> external;
  ASSERT_EQ(static_cast<IDocHostUIHandler&>(browser_).GetExternal(external.put()), S_OK);
  ASSERT_EQ(external.get(), static_cast<IDispatch*>(&browser_));

  bool called = false;
  browser_.mAppLoginCallback = [&](std::string) { called = true; };
  browser_.mAppCloseCallback = [&] { called = true; };
  wchar_t name[] = L"AppLogin";
  LPOLESTR names[] = {name};
  // Set to 42 first to show that GetIDsOfNames overwrites it with DISPID_UNKNOWN even though it
  // returns S_OK.
  DISPID id = 42;
  EXPECT_EQ(external->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
  EXPECT_EQ(id, DISPID_UNKNOWN);
  // Invoking that id fails before either callback is reached.
  EXPECT_EQ(BrowserEvent().text(L"code=1").raise(external.get(), id), DISP_E_MEMBERNOTFOUND);
  EXPECT_FALSE(called);
}

TEST(BrowserEmulation, ThisProgramOptsIntoTheCurrentModeForItsUserOnly) {
  const std::wstring name = browserEmulationEntryName();
  ASSERT_EQ(name, L"browser_tests.exe");
  // True only when the value exists and is a REG_DWORD.
  const auto readMode = [&](DWORD& mode) {
    DWORD size = sizeof mode;
    DWORD type = 0;
    return ::RegGetValueW(HKEY_CURRENT_USER, kBrowserEmulationKey, name.c_str(), RRF_RT_ANY, &type, &mode,
                          &size) == ERROR_SUCCESS &&
           type == REG_DWORD;
  };
  ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kBrowserEmulationKey, name.c_str());

  // The value was deleted just above, so this call must create it.
  ASSERT_TRUE(useCurrentBrowserMode());
  DWORD mode = 0;
  ASSERT_TRUE(readMode(mode));
  EXPECT_EQ(mode, 11001u);

  // A stale value is corrected; the machine-wide key is never touched.
  const DWORD stale = 7000;
  ::RegSetKeyValueW(HKEY_CURRENT_USER, kBrowserEmulationKey, name.c_str(), REG_DWORD, &stale, sizeof stale);
  // A value already present but different is overwritten with the same expected mode.
  ASSERT_TRUE(useCurrentBrowserMode());
  ASSERT_TRUE(readMode(mode));
  EXPECT_EQ(mode, 11001u);
  DWORD machine = 0;
  DWORD size = sizeof machine;
  // The machine-wide key must not hold the value at all.
  EXPECT_NE(::RegGetValueW(HKEY_LOCAL_MACHINE, kBrowserEmulationKey, name.c_str(), RRF_RT_ANY, nullptr, &machine,
                           &size),
            ERROR_SUCCESS);
  ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kBrowserEmulationKey, name.c_str());
}

}  // namespace
}  // namespace vyrn
