// The login window from the shipped skin package under Wine: its browser in
// a popup over the layout's rectangle, the navigation to the login page, the
// close paths and the login result.

#include "ui/login_window.h"

#include <exdispid.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "browser/browser_test_support.h"
#include "device/text_encoding.h"
#include "platform/com_ptr.h"
#include "support/debug_capture.h"
#include "support/http_fetch.h"
#include "ui/login_seam.h"
#include "ui/platform_pages.h"

namespace vyrn {
namespace {

using namespace std::chrono_literals;

class LoginWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.mCloseCallback = [this] { ++closes_; };
    window_.mLoginCallback = [this](std::string result) { results_.push_back(std::move(result)); };
    ASSERT_NE(window_.Create(nullptr, L"Vyrn启动器", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, 0), nullptr);
    window_.CenterWindow();
    ::ShowWindow(window_.GetHWND(), SW_SHOW);
    ASSERT_NE(window_.mBrowser, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return ::IsWindowVisible(window_.mBrowser->GetHostWindow()) != FALSE; }, 10s));
  }
  void TearDown() override {
    if (::IsWindow(window_.GetHWND())) ::DestroyWindow(window_.GetHWND());
  }
  // A left click at a point of the window's client area, as the mouse gives it.
  void click(int x, int y) {
    const LPARAM at = MAKELPARAM(x, y);
    ::PostMessageW(window_.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    ::PostMessageW(window_.GetHWND(), WM_LBUTTONUP, 0, at);
  }
  bool closed() {
    return test::pumpUntil([&] { return !::IsWindow(window_.GetHWND()); }, 10s);
  }

  test::DebugCapture capture_;
  LoginWindow window_{kLoginPageAddress, "0f8fad5b-d9cb-469f-a165-70867728950e"};
  int closes_ = 0;
  std::vector<std::string> results_;
};

TEST_F(LoginWindowTest, ShowsTheLoginPageInItsBrowserRectangle) {
  const HWND popup = window_.mBrowser->GetHostWindow();

  RECT client{};
  ::GetWindowRect(popup, &client);
  POINT origin{0, 0};
  ::ClientToScreen(window_.GetHWND(), &origin);
  EXPECT_EQ(client.left - origin.x, 320);
  EXPECT_EQ(client.top - origin.y, 203);
  EXPECT_EQ(client.right - origin.x, 928);
  EXPECT_EQ(client.bottom - origin.y, 576);
  // Above its owner in the z-order, so the skin does not cover the page.
  const auto ownerIsBelow = [&] {
    for (HWND below = ::GetWindow(popup, GW_HWNDNEXT); below; below = ::GetWindow(below, GW_HWNDNEXT))
      if (below == window_.GetHWND()) return true;
    return false;
  };
  EXPECT_TRUE(test::pumpUntil(ownerIsBelow, 5s));

  ASSERT_TRUE(capture_.waitForLine(kLoginPageAddress, 20s));
  const auto lines = capture_.narrowLines();
  const std::vector<std::string> navigations = {"BeforeNavigate2", "about:blank", "BeforeNavigate2", kLoginPageAddress};
  std::vector<std::string> seen;
  for (const auto& line : lines)
    if (line == "BeforeNavigate2" || line == "about:blank" || line == kLoginPageAddress) seen.push_back(line);
  EXPECT_EQ(seen, navigations);
  EXPECT_EQ(::GetWindowLongW(window_.GetHWND(), GWL_STYLE) & (WS_THICKFRAME | WS_MAXIMIZEBOX), 0);

  if (const char* hold = std::getenv("VYRN_BROWSER_TEST_HOLD_MS"))  // for a screenshot
    test::pumpUntil([] { return false; }, std::chrono::milliseconds(std::atoi(hold)));
}

TEST_F(LoginWindowTest, TheCloseButtonClosesOnceAndRunsTheCallbackOnce) {
  click(945, 74);
  ASSERT_TRUE(closed());
  EXPECT_EQ(closes_, 1);
  int appCloseLines = 0;
  for (const auto& line : capture_.narrowLines()) appCloseLines += line == "LoginWindow, AppClose";
  EXPECT_EQ(appCloseLines, 1);
}

TEST_F(LoginWindowTest, EscapeEndsTheLauncherToo) {
  ::PostMessageW(window_.GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_TRUE(closed());
  EXPECT_EQ(closes_, 1);
}

TEST_F(LoginWindowTest, TheSystemCloseEndsTheLauncherToo) {
  ::PostMessageW(window_.GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0);  // Alt+F4, the taskbar's close
  ASSERT_TRUE(closed());
  EXPECT_EQ(closes_, 1);
}

// The page asks its host before it shows a context menu: the browser takes
// the host's IDocHostUIHandler from its client site, and a handler that
// answers S_OK has shown the menu itself, so the browser shows none. Wine's
// browser has no page engine to ask; the test asks the way it would.
TEST_F(LoginWindowTest, ThePagesContextMenuIsRefusedByTheLoginWindowsHandler) {
  platform::ComPtr<IOleObject> browser;
  ASSERT_EQ(window_.mBrowser->GetControl(IID_IOleObject, browser.putVoid()), S_OK);
  platform::ComPtr<IOleClientSite> site;
  ASSERT_EQ(browser->GetClientSite(site.put()), S_OK);
  ASSERT_NE(site.get(), nullptr);
  platform::ComPtr<IDocHostUIHandler> host;
  ASSERT_EQ(site->QueryInterface(IID_IDocHostUIHandler, host.putVoid()), S_OK);
  ASSERT_NE(host.get(), nullptr);
  // The login window's own handler answers for the browser, not the toolkit's default.
  EXPECT_NE(dynamic_cast<CCustomWebEventHandler*>(window_.mBrowser->GetWebBrowserEventHandler()), nullptr);
  POINT point{100, 100};
  for (const DWORD menu : {DWORD{CONTEXT_MENU_DEFAULT}, DWORD{CONTEXT_MENU_ANCHOR}, DWORD{CONTEXT_MENU_CONTROL}}) {
    SCOPED_TRACE(menu);
    EXPECT_EQ(host->ShowContextMenu(menu, &point, nullptr, nullptr), S_OK);
  }
  EXPECT_TRUE(::IsWindow(window_.GetHWND()));
}

TEST_F(LoginWindowTest, MinimiseButtonMinimisesAndHidesTheBrowser) {
  click(924, 74);
  ASSERT_TRUE(test::pumpUntil([&] { return ::IsIconic(window_.GetHWND()) != FALSE; }, 10s));
  EXPECT_FALSE(::IsWindowVisible(window_.mBrowser->GetHostWindow()));
  ::ShowWindow(window_.GetHWND(), SW_RESTORE);
  EXPECT_TRUE(test::pumpUntil([&] { return ::IsWindowVisible(window_.mBrowser->GetHostWindow()) != FALSE; }, 10s));
  EXPECT_EQ(closes_, 0);
}

TEST_F(LoginWindowTest, TheLoginResultGoesOutAndTheMainWindowsCloseRunsNoCallback) {
  const std::string result = std::string(kLoginRedirectAddress) + "/?code=abc&hnTag=7&state=s1";
  EXPECT_EQ(test::BrowserEvent()
                .dispatch(window_.mBrowser->GetWebBrowser2()).urlByRef(ansiToWide(result))
                .raise(window_.mBrowser, DISPID_DOCUMENTCOMPLETE),
            S_OK);
  EXPECT_EQ(results_, std::vector<std::string>{result});
  EXPECT_TRUE(capture_.hasLine("LoginWindow, AppLogin, param: " + result));
  const HWND popup = window_.mBrowser->GetHostWindow();
  window_.closeForGame();  // what the main window does with a result that starts the game
  EXPECT_FALSE(::IsWindowVisible(window_.GetHWND()));
  ASSERT_TRUE(closed());
  EXPECT_EQ(closes_, 0);
  // The window object lives on; its browser went with the window.
  EXPECT_FALSE(::IsWindow(popup));
  EXPECT_EQ(window_.m_PaintManager.GetRoot(), nullptr);
}

// The test build's door for a login under Wine: only its own tag, and the
// address goes through the browser's sink like a completed page.
TEST_F(LoginWindowTest, TheLoginSeamCompletesThePageItIsHanded) {
  const auto hand = [&](ULONG_PTR tag, const std::wstring& address) {
    COPYDATASTRUCT data{tag, static_cast<DWORD>(address.size() * sizeof(wchar_t)),
                        const_cast<wchar_t*>(address.data())};
    return ::SendMessageW(window_.GetHWND(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
  };
  const std::string result = std::string(kLoginRedirectAddress) + "/?code=abc&hnTag=7&state=s1";
  EXPECT_EQ(hand(kLoginSeamTag + 1, ansiToWide(result)), FALSE);
  EXPECT_EQ(hand(kLoginSeamTag, ansiToWide(kLoginPageAddress)), TRUE);  // completes, but is no login
  EXPECT_TRUE(results_.empty());

  EXPECT_EQ(hand(kLoginSeamTag, ansiToWide(result)), TRUE);
  EXPECT_EQ(results_, std::vector<std::string>{result});
  EXPECT_TRUE(capture_.hasLine("LoginWindow, AppLogin, param: " + result));
}

}  // namespace
}  // namespace vyrn
