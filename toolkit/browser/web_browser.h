#pragma once
// The web browser control: hosts the system's WebBrowser control, passes its
// events and host questions to one attached CWebBrowserEventHandler, answers
// script errors so pages keep running, and feeds it the keys a page needs.

#include <docobj.h>
#include <exdisp.h>
#include <mshtmhst.h>
#include <servprov.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "toolkit/browser/com_support.h"
#include "toolkit/browser/active_x.h"
#include "toolkit/translate_accelerator.h"
#include "toolkit/browser/web_browser_event_handler.h"

namespace vyrn::toolkit {

class CWebBrowserUI : public CActiveXUI,
                      public IDocHostUIHandler,
                      public IServiceProvider,
                      public IOleCommandTarget,
                      public IDispatch,
                      public ITranslateAccelerator {
 public:
  CWebBrowserUI();
  ~CWebBrowserUI() override;

  std::wstring GetClass() const override { return L"WebBrowser"; }
  // "WebBrowser" (without case) answers with the control, whatever derives from it.
  void* GetInterface(std::wstring_view name) override;

  // Replaces the attached handler only with a present, different one. Not owned.
  void SetWebBrowserEventHandler(CWebBrowserEventHandler* handler);
  // The attached handler; null while the toolkit's default answers.
  CWebBrowserEventHandler* GetWebBrowserEventHandler() const { return handler_; }
  // Navigate2 with the address as a BSTR variant; nothing without a browser.
  void Navigate2(const wchar_t* url);
  // The hosted browser, or null before creation.
  IWebBrowser2* GetWebBrowser2() const { return browser_.get(); }

  // IUnknown: the control tree owns the control; the counts only track use.
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IDispatch: the DWebBrowserEvents2 sink.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* argumentError) override;

  // IDocHostUIHandler: each question goes to the handler's slot of that name.
  STDMETHODIMP ShowContextMenu(DWORD id, POINT* point, IUnknown* target, IDispatch* object) override;
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override;
  STDMETHODIMP ShowUI(DWORD id, IOleInPlaceActiveObject* active, IOleCommandTarget* target,
                      IOleInPlaceFrame* frame, IOleInPlaceUIWindow* document) override;
  STDMETHODIMP HideUI() override;
  STDMETHODIMP UpdateUI() override;
  STDMETHODIMP EnableModeless(BOOL enable) override;
  STDMETHODIMP OnDocWindowActivate(BOOL activate) override;
  STDMETHODIMP OnFrameWindowActivate(BOOL activate) override;
  STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) override;
  STDMETHODIMP TranslateAccelerator(LPMSG message, const GUID* group, DWORD command) override;
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD reserved) override;
  STDMETHODIMP GetDropTarget(IDropTarget* target, IDropTarget** replacement) override;
  STDMETHODIMP GetExternal(IDispatch** external) override;
  STDMETHODIMP TranslateUrl(DWORD translate, LPWSTR url, LPWSTR* translated) override;
  STDMETHODIMP FilterDataObject(IDataObject* object, IDataObject** filtered) override;

  // IServiceProvider: no services of our own.
  STDMETHODIMP QueryService(REFGUID service, REFIID iid, void** object) override;

  // IOleCommandTarget: script errors on the page raise no dialog.
  STDMETHODIMP QueryStatus(const GUID* group, ULONG count, OLECMD* commands, OLECMDTEXT* text) override;
  STDMETHODIMP Exec(const GUID* group, DWORD command, DWORD options, VARIANT* in, VARIANT* out) override;

  // ITranslateAccelerator: keys for the page before the window sees them.
  LRESULT TranslateAccelerator(MSG* message) override;

 protected:
  void OnControlCreated() override;
  IUnknown* SiteExtension() override { return static_cast<IDocHostUIHandler*>(this); }
  CWebBrowserEventHandler& handler() { return handler_ ? *handler_ : defaultHandler_; }
  // The event dispatch behind Invoke, for controls that override Invoke.
  HRESULT DispatchBrowserEvent(DISPID id, REFIID iid, DISPPARAMS* params);

 private:
  void connectEvents();
  void disconnectEvents();
  void installUiHandler();
  bool isTopLevel(IDispatch* browser) const;

  LONG references_ = 0;
  CWebBrowserEventHandler* handler_ = nullptr;
  CWebBrowserEventHandler defaultHandler_;
  ComPtr<IWebBrowser2> browser_;
  ComPtr<IConnectionPoint> events_;
  DWORD eventsCookie_ = 0;
};

}  // namespace vyrn::toolkit
