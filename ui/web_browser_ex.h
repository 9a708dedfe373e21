#pragma once
// The login layout's browser ("WebBrowserEx"): the toolkit's browser that
// offers itself to the page as window.external. Its name lookup assigns no
// ids and its calls go to the browser event dispatch, so no script call from
// the page reaches the launcher; the login result travels only through the
// completed page's address.

#include <functional>
#include <string>

#include "toolkit/browser/web_browser.h"

namespace vyrn {

class CWebBrowserExUI : public toolkit::CWebBrowserUI {
 public:
  CWebBrowserExUI() = default;
  ~CWebBrowserExUI() override = default;

  std::function<void()> mAppCloseCallback;
  std::function<void(std::string)> mAppLoginCallback;
  std::string mDeviceId;

  std::wstring GetClass() const override { return L"WebBrowserExUI"; }
  void* GetInterface(std::wstring_view name) override;

  STDMETHODIMP GetExternal(IDispatch** external) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* argumentError) override;
};

}  // namespace vyrn
