#pragma once
// The login window's browser handler: logs the navigations, cancels script
// pop-ups, and hands the address of a completed page at the redirect address
// with a login code to the login callback.

#include <functional>
#include <string>

#include "toolkit/browser/web_browser_event_handler.h"

namespace vyrn {

class CCustomWebEventHandler : public toolkit::CWebBrowserEventHandler {
 public:
  std::function<void(std::string)> mLoginCallback;

  void BeforeNavigate2(IDispatch* browser, VARIANT* url, VARIANT* flags, VARIANT* targetFrameName,
                       VARIANT* postData, VARIANT* headers, VARIANT_BOOL* cancel) override;
  void NavigateError(IDispatch*, VARIANT*, VARIANT*, VARIANT*, VARIANT_BOOL*) override {}
  void NavigateComplete2(IDispatch*, VARIANT*) override {}
  void DocumentComplete(IDispatch* browser, VARIANT* url) override;
  void ProgressChange(LONG, LONG) override {}
  void NewWindow3(IDispatch** browser, VARIANT_BOOL* cancel, DWORD flags, BSTR urlContext, BSTR url) override;
  void CommandStateChange(LONG, VARIANT_BOOL) override {}
};

}  // namespace vyrn
