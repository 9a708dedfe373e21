#pragma once
// The login window: the platform's login page in an embedded browser, two
// link buttons to the platform's pages, and its own minimise and close
// buttons (layout login.xml from the skin package). The page at which the
// login ends goes, as the login result, to mLoginCallback.

#include <functional>
#include <memory>
#include <string>

#include "toolkit/window_impl_base.h"
#include "ui/custom_web_event_handler.h"
#include "ui/web_browser_ex.h"

namespace vyrn {

class LoginWindow : public toolkit::WindowImplBase {
 public:
  LoginWindow(std::string url, std::string deviceId);
  ~LoginWindow() override;

  std::wstring WindowClassName() const override { return L"LoginWindow"; }
  void OnLayoutLoaded() override;
  std::wstring LayoutFolder() const override { return {}; }
  std::wstring LayoutFileName() const override { return L"login.xml"; }
  int SkinSourceKind() const override { return toolkit::kSkinFromResourceZip; }
  int SkinResourceId() const override { return 102; }

  void Notify(toolkit::TNotifyUI& msg) override;
  toolkit::CControlUI* CreateCustomControl(const std::wstring& tagName) override;

  // The login result: logged, then handed to mLoginCallback.
  void AppLogin(std::string param);
  // Closes the window (result code 1) and runs mCloseCallback.
  void AppClose();
  // The main window's close once a login has started the game: the window
  // leaves the screen at once and goes without running mCloseCallback.
  void closeForGame();

  CWebBrowserExUI* mBrowser = nullptr;
  std::string mUrl;
  std::string mDeviceId;
  toolkit::CControlUI* mServiceBtn = nullptr;
  toolkit::CControlUI* mSiteBtn = nullptr;
  std::function<void()> mCloseCallback;
  std::function<void(std::string)> mLoginCallback;

 protected:
  // Escape and the system close (Alt+F4, also from the browser's popup) end
  // the launcher like the close button does, unless closeForGame asked for
  // the close. A login result that starts nothing leaves them as they were.
  LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
#ifdef VYRN_LOGIN_SEAM
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
#endif

 private:
  void runCloseCallbackOnce();

  std::unique_ptr<CCustomWebEventHandler> mHandler;
  bool mClosingForGame = false;
  bool mCloseReported = false;
};

}  // namespace vyrn
