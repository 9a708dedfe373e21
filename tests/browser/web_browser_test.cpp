// The browser host under Wine: a real WebBrowser control hosted in a layered
// window, its navigation reaching a loopback site, and the event table driven
// through the control's own IDispatch (Wine has no engine to raise the
// completion events itself).

#include "toolkit/browser/web_browser.h"

#include <exdispid.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "browser/browser_test_support.h"
#include "device/text_encoding.h"
#include "support/http_fetch.h"
#include "toolkit/paint_manager.h"
#include "ui/platform_pages.h"

namespace vyrn {
namespace {

using namespace std::chrono_literals;
using test::BrowserEvent;

// Records which slot ran, with the address it was given.
class RecordingHandler : public toolkit::CWebBrowserEventHandler {
 public:
  // One entry per slot call, in order: the slot's number, then its address or other arguments.
  std::vector<std::string> calls;

  // Gives "-" for a missing or non-BSTR address, so a record is never built from a null string.
  static std::string address(const VARIANT* url) {
    return url && url->vt == VT_BSTR ? wideToAnsi(url->bstrVal) : std::string("-");
  }
  void BeforeNavigate2(IDispatch*, VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT_BOOL*) override {
    calls.push_back("0 " + address(url));
  }
  void NavigateError(IDispatch*, VARIANT* url, VARIANT*, VARIANT*, VARIANT_BOOL*) override {
    calls.push_back("1 " + address(url));
  }
  void NavigateComplete2(IDispatch*, VARIANT* url) override { calls.push_back("2 " + address(url)); }
  void DocumentComplete(IDispatch*, VARIANT* url) override { calls.push_back("3 " + address(url)); }
  // Always cancels, so a test can see whether the cancel flag travels back to the caller.
  void NewWindow3(IDispatch**, VARIANT_BOOL* cancel, DWORD flags, BSTR, BSTR url) override {
    calls.push_back("5 " + wideToAnsi(url) + " " + std::to_string(flags));
    *cancel = VARIANT_TRUE;
  }
  void CommandStateChange(LONG command, VARIANT_BOOL enable) override {
    calls.push_back("6 " + std::to_string(command) + (enable ? " on" : " off"));
  }
  HRESULT ShowContextMenu(HWND, DWORD id, POINT*, IUnknown*, IDispatch*) override {
    calls.push_back("7 " + std::to_string(id));
    return S_OK;
  }
  // Returns E_NOTIMPL; the host test checks that the out pointer still comes back cleared.
  HRESULT GetDropTarget(IDropTarget*, IDropTarget**) override {
    calls.push_back("18");
    return E_NOTIMPL;
  }
};

class WebBrowserTest : public ::testing::Test {
 protected:
  // Order matters. The attribute is set before SetHost, and the browser is checked right after the
  // join that creates it. Position, placement and the handler come only once a browser exists.
  void SetUp() override {
    ASSERT_TRUE(browser_.SetAttribute("delaycreate", "false"));
    manager_.Init(window_.handle());
    browser_.SetHost(&manager_);  // joining the window creates the browser
    ASSERT_NE(browser_.GetWebBrowser2(), nullptr);
    // SetPos gives the client rectangle and place gives the window's screen origin, so the popup
    // lands at their sum, (100 + 320, 60 + 203) here.
    browser_.SetPos(kBrowserRect);
    place();
    browser_.SetWebBrowserEventHandler(&handler_);
  }
  // What the window's paint manager tells its controls when it moves or shows.
  void place() {
    // The client origin in screen coordinates, plus whether the window shows, meaning visible and
    // not minimised. Tests call this after each move or show, standing in for the paint manager.
    POINT origin{0, 0};
    ::ClientToScreen(window_.handle(), &origin);
    browser_.OnHostPlacement({window_.handle(), origin.x, origin.y,
                              ::IsWindowVisible(window_.handle()) && !::IsIconic(window_.handle())});
  }
  // The control itself acts as the event sink, so raising events on it runs its event table.
  IDispatch* sink() { return static_cast<IDispatch*>(&browser_); }

  // Left, top, right and bottom within the window's client area, 608 x 373 pixels.
  static constexpr toolkit::UiRect kBrowserRect{320, 203, 928, 576};
  static constexpr int kLeft = 100, kTop = 60;
  test::LayeredWindow window_{kLeft, kTop, 980, 648};
  toolkit::CPaintManagerUI manager_;
  toolkit::CWebBrowserUI browser_;
  RecordingHandler handler_;
};

TEST_F(WebBrowserTest, ShowsInAnOwnedPopupOverItsRectangleOfTheLayeredWindow) {
  const HWND popup = browser_.GetHostWindow();
  ASSERT_NE(popup, nullptr);
  // The popup is owned by the layered window but is not layered itself.
  EXPECT_EQ(::GetWindow(popup, GW_OWNER), window_.handle());
  EXPECT_EQ(::GetWindowLongW(popup, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  EXPECT_TRUE(::IsWindowVisible(popup));
  RECT onScreen{};
  ::GetWindowRect(popup, &onScreen);
  EXPECT_EQ(onScreen.left, kLeft + 320);
  EXPECT_EQ(onScreen.top, kTop + 203);
  EXPECT_EQ(onScreen.right, kLeft + 928);
  EXPECT_EQ(onScreen.bottom, kTop + 576);
  EXPECT_NE(::GetWindow(popup, GW_CHILD), nullptr) << "the browser's own window lives in the popup";

  // It follows the owner: moved with it, hidden while it is hidden.
  ::SetWindowPos(window_.handle(), nullptr, kLeft + 40, kTop + 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  // Moving the owner by (40, 30) moves the popup by the same amount once place reports the move.
  place();
  ::GetWindowRect(popup, &onScreen);
  EXPECT_EQ(onScreen.left, kLeft + 40 + 320);
  EXPECT_EQ(onScreen.top, kTop + 30 + 203);
  ::ShowWindow(window_.handle(), SW_MINIMIZE);
  // Minimised counts as hidden, as SW_HIDE does below.
  place();
  EXPECT_FALSE(::IsWindowVisible(popup));
  ::ShowWindow(window_.handle(), SW_RESTORE);
  place();
  EXPECT_TRUE(::IsWindowVisible(popup));
  ::ShowWindow(window_.handle(), SW_HIDE);
  place();
  EXPECT_FALSE(::IsWindowVisible(popup));
  ::ShowWindow(window_.handle(), SW_SHOW);
  place();
  EXPECT_TRUE(::IsWindowVisible(popup));

  // Pumps messages for the given milliseconds: the condition never holds, so the wait runs to its
  // end.
  if (const char* hold = std::getenv("VYRN_BROWSER_TEST_HOLD_MS"))  // for a screenshot
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(std::atoi(hold)));
}

TEST_F(WebBrowserTest, NavigationAsksTheHandlerAndReachesTheSite) {
  const std::string site = kLoginRedirectAddress;
  // Clears the site's request log first, so the list read later holds only this test's requests.
  test::httpFetch(site + "/_control/reset", &site, "platform site");
  browser_.Navigate2(L"about:blank");
  browser_.Navigate2(ansiToWide(kLoginPageAddress).c_str());

  const std::string expected = "0 " + std::string(kLoginPageAddress);
  // Waits up to 20 seconds for the handler to see BeforeNavigate2 with the exact login page
  // address.
  ASSERT_TRUE(test::pumpUntil(
      [&] {
        for (const auto& call : handler_.calls)
          if (call == expected) return true;
        return false;
      },
      20s))
      << "BeforeNavigate2 with the login page address";
  std::string requests;
  // Polls the site's request log until the OAuth request appears, then expects it to be the only
  // request.
  test::pumpUntil(
      [&] {
        requests = test::httpFetch(site + "/_control/requests", nullptr, "platform site");
        return requests.find("/oauth2/5717") != std::string::npos;
      },
      20s);
  EXPECT_EQ(requests, "[\"/oauth2/5717?redirectUri=" + site + "\"]");
}

TEST_F(WebBrowserTest, EventsGoToTheirSlotsAsTheTableSays) {
  IDispatch* top = browser_.GetWebBrowser2();
  IDispatch* frame = static_cast<IDispatch*>(&browser_);  // any other object: a frame's browser
  VARIANT_BOOL cancel = VARIANT_FALSE;
  IDispatch* newWindow = nullptr;

  // Asked with IID_IDispatch instead of the default, the call is refused with E_INVALIDARG and
  // reaches no handler.
  EXPECT_EQ(BrowserEvent().dispatch(top).urlByRef(L"http://a/").raise(sink(), DISPID_DOCUMENTCOMPLETE, IID_IDispatch),
            E_INVALIDARG);
  // A status text change is accepted but has no slot, so nothing is recorded.
  EXPECT_EQ(BrowserEvent().text(L"status").raise(sink(), DISPID_STATUSTEXTCHANGE), S_OK);
  EXPECT_EQ(BrowserEvent()
                .dispatch(top).urlByRef(L"http://before/").emptyByRef().emptyByRef().emptyByRef().emptyByRef()
                .boolOut(&cancel)
                .raise(sink(), DISPID_BEFORENAVIGATE2),
            S_OK);
  EXPECT_EQ(BrowserEvent()
                .dispatch(top).urlByRef(L"http://error/").emptyByRef().emptyByRef().boolOut(&cancel)
                .raise(sink(), DISPID_NAVIGATEERROR),
            S_OK);
  EXPECT_EQ(BrowserEvent().dispatch(top).urlByRef(L"http://nav/").raise(sink(), DISPID_NAVIGATECOMPLETE2), S_OK);
  EXPECT_EQ(BrowserEvent().dispatch(top).urlByRef(L"http://top/").raise(sink(), DISPID_DOCUMENTCOMPLETE), S_OK);
  EXPECT_EQ(BrowserEvent().dispatch(frame).urlByRef(L"http://frame/?code=1").raise(sink(), DISPID_DOCUMENTCOMPLETE),
            S_OK);
  // Arguments follow the slot's order: new-window out pointer, cancel, flags 6, context and new
  // URL. The record keeps the new URL and the flags.
  EXPECT_EQ(BrowserEvent()
                .dispatchOut(&newWindow).boolOut(&cancel).number(6).text(L"http://ctx/").text(L"http://new/")
                .raise(sink(), DISPID_NEWWINDOW3),
            S_OK);
  EXPECT_EQ(cancel, VARIANT_TRUE) << "the handler's cancel reaches the browser";
  EXPECT_EQ(BrowserEvent().number(2).boolean(VARIANT_TRUE).raise(sink(), DISPID_COMMANDSTATECHANGE), S_OK);
  // Events outside the table give DISP_E_MEMBERNOTFOUND.
  EXPECT_EQ(BrowserEvent().number(1).number(2).raise(sink(), DISPID_PROGRESSCHANGE), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(BrowserEvent().raise(sink(), DISPID_UNKNOWN), DISP_E_MEMBERNOTFOUND);

  // The leading numbers are RecordingHandler's slot numbers, and "6 2 on" is command 2 enabled.
  const std::vector<std::string> expected = {"0 http://before/", "1 http://error/", "2 http://nav/",
                                             "3 http://top/",    "5 http://new/ 6",  "6 2 on"};
  EXPECT_EQ(handler_.calls, expected);
}

TEST_F(WebBrowserTest, MalformedEventsReachNoHandler) {
  VARIANT_BOOL cancel = VARIANT_FALSE;
  // Too few arguments give DISP_E_BADPARAMCOUNT and wrong types give DISP_E_TYPEMISMATCH; in
  // neither case does a slot run.
  EXPECT_EQ(BrowserEvent().urlByRef(L"http://a/").raise(sink(), DISPID_DOCUMENTCOMPLETE), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(BrowserEvent().text(L"http://a/").text(L"x").raise(sink(), DISPID_DOCUMENTCOMPLETE),
            DISP_E_TYPEMISMATCH);
  // A number where the new-window out pointer belongs is refused, and cancel stays VARIANT_FALSE.
  EXPECT_EQ(BrowserEvent()
                .number(0).boolOut(&cancel).number(0).text(L"http://ctx/").text(L"javascript:x")
                .raise(sink(), DISPID_NEWWINDOW3),
            DISP_E_TYPEMISMATCH);
  // Zero arguments and no DISPPARAMS at all both count as a wrong argument count.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  EXPECT_EQ(sink()->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(sink()->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
            DISP_E_BADPARAMCOUNT);
  EXPECT_TRUE(handler_.calls.empty());
  EXPECT_EQ(cancel, VARIANT_FALSE);
}

TEST_F(WebBrowserTest, HostQuestionsGoToTheHandlerAndScriptErrorsKeepThePageRunning) {
  IDocHostUIHandler* host = &browser_;
  POINT point{1, 2};
  EXPECT_EQ(host->ShowContextMenu(CONTEXT_MENU_DEFAULT, &point, nullptr, nullptr), S_OK);
  // Out pointers start non-null so the test can see the host clear them to nullptr.
  IDropTarget* replacement = reinterpret_cast<IDropTarget*>(1);
  EXPECT_EQ(host->GetDropTarget(nullptr, &replacement), E_NOTIMPL);
  EXPECT_EQ(replacement, nullptr);
  // The default context menu id arrives as 0.
  EXPECT_EQ(handler_.calls, (std::vector<std::string>{"7 0", "18"}));

  // Slots the recorder keeps: the base handler's answers.
  EXPECT_EQ(host->ShowUI(0, nullptr, nullptr, nullptr, nullptr), S_FALSE);
  MSG message{};
  EXPECT_EQ(host->TranslateAccelerator(&message, nullptr, 0), S_FALSE);
  IDispatch* external = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(host->GetExternal(&external), E_NOTIMPL);
  EXPECT_EQ(external, nullptr);

  toolkit::UniqueVariant out;
  IOleCommandTarget* commands = &browser_;
  // The script-error command answers VT_BOOL true, while other commands of the group, such as
  // print, are unsupported.
  EXPECT_EQ(commands->Exec(&CGID_DocHostCommandHandler, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, out.get()), S_OK);
  EXPECT_EQ(out.get()->vt, VT_BOOL);
  EXPECT_EQ(out.get()->boolVal, VARIANT_TRUE);
  EXPECT_EQ(commands->Exec(&CGID_DocHostCommandHandler, OLECMDID_PRINT, 0, nullptr, nullptr),
            OLECMDERR_E_NOTSUPPORTED);
}

TEST_F(WebBrowserTest, AHandlerIsReplacedOnlyByAnotherPresentOne) {
  IDispatch* top = browser_.GetWebBrowser2();
  RecordingHandler other;
  // Setting nullptr leaves the current handler in place, so "one" still goes to handler_.
  browser_.SetWebBrowserEventHandler(nullptr);
  BrowserEvent().dispatch(top).urlByRef(L"http://one/").raise(sink(), DISPID_DOCUMENTCOMPLETE);
  browser_.SetWebBrowserEventHandler(&other);
  BrowserEvent().dispatch(top).urlByRef(L"http://two/").raise(sink(), DISPID_DOCUMENTCOMPLETE);
  // Setting the same handler again changes nothing, and its events are not recorded twice.
  browser_.SetWebBrowserEventHandler(&other);
  BrowserEvent().dispatch(top).urlByRef(L"http://three/").raise(sink(), DISPID_DOCUMENTCOMPLETE);
  EXPECT_EQ(handler_.calls, std::vector<std::string>{"3 http://one/"});
  EXPECT_EQ(other.calls, (std::vector<std::string>{"3 http://two/", "3 http://three/"}));
}

TEST(WebBrowserWithoutBrowser, NavigatingDoesNothing) {
  toolkit::CWebBrowserUI browser;  // never given a window: no browser is created
  // With no browser, navigating has no effect and creates neither a browser nor a host window.
  browser.Navigate2(L"http://127.0.0.1:1/");
  EXPECT_EQ(browser.GetWebBrowser2(), nullptr);
  EXPECT_EQ(browser.GetHostWindow(), nullptr);
}

}  // namespace
}  // namespace vyrn
