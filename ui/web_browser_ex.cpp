#include "ui/web_browser_ex.h"

namespace vyrn {

void* CWebBrowserExUI::GetInterface(std::wstring_view name) {
  return toolkit::equalsNoCase(name, L"WebBrowserEx") ? this : CActiveXUI::GetInterface(name);
}

STDMETHODIMP CWebBrowserExUI::GetExternal(IDispatch** external) {
  if (!external) return E_POINTER;
  *external = static_cast<IDispatch*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP CWebBrowserExUI::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) {
  // Every name is "found" but gets the unknown id, which no event answers:
  // a script can never land on a browser event's id by chance.
  for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
  return S_OK;
}

STDMETHODIMP CWebBrowserExUI::Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* exception, UINT* argumentError) {
  return CWebBrowserUI::Invoke(id, iid, locale, flags, params, result, exception, argumentError);
}

}  // namespace vyrn
