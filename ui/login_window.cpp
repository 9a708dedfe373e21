/*
 * Hosts the platform's login page: CreateCustomControl makes the browser control, and
 * OnLayoutLoaded wires it, the event handler and the two link buttons, then starts the navigation.
 * A login result from either the handler or the browser reaches mLoginCallback through AppLogin;
 * AppClose and OnClose run mCloseCallback at most once between them, and a close asked for by
 * closeForGame runs it not at all.
 */
#include "ui/login_window.h"

#include <shellapi.h>

#include "device/text_encoding.h"
#include "platform/debug_output.h"
#include "ui/browser_emulation.h"
#ifdef VYRN_LOGIN_SEAM
#include "ui/login_seam.h"
#endif
#include "ui/platform_pages.h"

namespace vyrn {
namespace {

void openInDefaultBrowser(const char* address) {
  ::ShellExecuteW(nullptr, L"open", ansiToWide(address).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace

LoginWindow::LoginWindow(std::string url, std::string deviceId)
    : mUrl(std::move(url)), mDeviceId(std::move(deviceId)) {}

LoginWindow::~LoginWindow() = default;

toolkit::CControlUI* LoginWindow::CreateCustomControl(const std::wstring& tagName) {
  if (!toolkit::equalsNoCase(tagName, L"WebBrowserEx")) return nullptr;
  // Runs for each browser tag; after the first, the entry already holds the mode and is left as it
  // is. A failure is ignored and the page opens in the old mode.
  useCurrentBrowserMode();  // before the browser engine first loads
  return new CWebBrowserExUI();
}

void LoginWindow::OnLayoutLoaded() {
  // Clearing the thick frame and maximise box once the layout has loaded leaves the window without
  // a sizing border or a maximise button.
  const HWND window = GetHWND();
  ::SetWindowLongPtrW(window, GWL_STYLE,
                      ::GetWindowLongPtrW(window, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_THICKFRAME | WS_MAXIMIZEBOX));

  toolkit::CControlUI* browser = m_PaintManager.FindControl(L"browser");
  mBrowser = browser ? static_cast<CWebBrowserExUI*>(browser->GetInterface(L"WebBrowserEx")) : nullptr;
  mServiceBtn = m_PaintManager.FindControl(L"service_btn");
  mSiteBtn = m_PaintManager.FindControl(L"site_btn");

  // The handler is made even when the layout has no browser; both it and the browser's own login
  // callback lead to AppLogin. The window owns the handler, and the browser is given only its
  // pointer.
  mHandler = std::make_unique<CCustomWebEventHandler>();
  mHandler->mLoginCallback = [this](std::string result) { AppLogin(std::move(result)); };
  if (!mBrowser) {
    platform::debugOutput("LoginWindow: the layout has no browser named \"browser\"");
    return;
  }
  mBrowser->mDeviceId = mDeviceId;
  mBrowser->mAppCloseCallback = [this] { AppClose(); };
  mBrowser->mAppLoginCallback = [this](std::string param) { AppLogin(std::move(param)); };
  mBrowser->SetWebBrowserEventHandler(mHandler.get());

  mBrowser->Navigate2(L"about:blank");
  mBrowser->Navigate2(oemToWideBuffer(mUrl).get());
}

void LoginWindow::Notify(toolkit::TNotifyUI& msg) {
  platform::debugOutput("LoginWindow Notify...");
  if (msg.sType != L"click" || !msg.pSender) return;
  if (msg.pSender->GetName() == L"closebtn") {
    AppClose();
  } else if (msg.pSender == mServiceBtn) {
    openInDefaultBrowser(kServiceFaqAddress);
  } else if (msg.pSender == mSiteBtn) {
    openInDefaultBrowser(kOfficialSiteAddress);
  } else {
    WindowImplBase::Notify(msg);
  }
}

void LoginWindow::AppLogin(std::string param) {
  platform::debugOutput("LoginWindow, AppLogin, param: " + param);
  if (mLoginCallback) mLoginCallback(param);
}

void LoginWindow::AppClose() {
  platform::debugOutput("LoginWindow, AppClose");
  // Close only posts WM_CLOSE, so the callback runs here first; when OnClose later handles the
  // message, mCloseReported is already set and the callback does not run twice.
  Close(1);
  runCloseCallbackOnce();
}

void LoginWindow::closeForGame() {
  // Set before the close is posted, so OnClose, which runs later, skips mCloseCallback.
  mClosingForGame = true;
  // The close itself is posted; the game starts before it is handled.
  ::ShowWindow(GetHWND(), SW_HIDE);
  Close(1);
}

LRESULT LoginWindow::OnClose(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) {
  if (!mClosingForGame) runCloseCallbackOnce();
  return WindowImplBase::OnClose(message, wParam, lParam, handled);
}

#ifdef VYRN_LOGIN_SEAM
LRESULT LoginWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) return deliverLoginSeamMessage(mBrowser, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
  return WindowImplBase::HandleMessage(message, wParam, lParam);
}
#endif

void LoginWindow::runCloseCallbackOnce() {
  if (mCloseReported) return;
  mCloseReported = true;
  if (mCloseCallback) mCloseCallback();
}

}  // namespace vyrn
