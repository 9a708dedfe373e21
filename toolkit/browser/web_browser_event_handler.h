#pragma once
// What a browser control's owner hears from the page: the browser's events
// (slots 0 to 6) and its host questions (7 to 22). Every slot has a default
// that leaves the page alone; a window overrides the ones it cares about.

#include <docobj.h>
#include <mshtmhst.h>
#include <oaidl.h>
#include <urlmon.h>
#include <windows.h>

namespace vyrn::toolkit {

class CWebBrowserEventHandler {
 public:
  CWebBrowserEventHandler() = default;
  virtual ~CWebBrowserEventHandler() = default;
  CWebBrowserEventHandler(const CWebBrowserEventHandler&) = delete;
  CWebBrowserEventHandler& operator=(const CWebBrowserEventHandler&) = delete;

  // Browser events, arguments as DWebBrowserEvents2 gives them.
  virtual void BeforeNavigate2(IDispatch* /*browser*/, VARIANT* /*url*/, VARIANT* /*flags*/,
                               VARIANT* /*targetFrameName*/, VARIANT* /*postData*/, VARIANT* /*headers*/,
                               VARIANT_BOOL* /*cancel*/) {}
  virtual void NavigateError(IDispatch* /*browser*/, VARIANT* /*url*/, VARIANT* /*frame*/,
                             VARIANT* /*statusCode*/, VARIANT_BOOL* /*cancel*/) {}
  virtual void NavigateComplete2(IDispatch* /*browser*/, VARIANT* /*url*/) {}
  virtual void DocumentComplete(IDispatch* /*browser*/, VARIANT* /*url*/) {}
  virtual void ProgressChange(LONG /*progress*/, LONG /*progressMax*/) {}
  virtual void NewWindow3(IDispatch** /*browser*/, VARIANT_BOOL* /*cancel*/, DWORD /*flags*/,
                          BSTR /*urlContext*/, BSTR /*url*/) {}
  virtual void CommandStateChange(LONG /*command*/, VARIANT_BOOL /*enable*/) {}

  // Host questions, as IDocHostUIHandler and the download manager ask them.
  virtual HRESULT ShowContextMenu(HWND /*window*/, DWORD /*id*/, POINT* /*point*/, IUnknown* /*target*/,
                                  IDispatch* /*object*/) {
    return S_OK;  // no context menu in the page
  }
  virtual HRESULT GetHostInfo(DWORD* /*flags*/, DWORD* /*doubleClick*/) { return S_OK; }
  virtual HRESULT ShowUI(DWORD /*id*/, IOleInPlaceActiveObject* /*active*/, IOleCommandTarget* /*target*/,
                         IOleInPlaceFrame* /*frame*/, IOleInPlaceUIWindow* /*document*/) {
    return S_FALSE;
  }
  virtual HRESULT HideUI() { return S_OK; }
  virtual HRESULT UpdateUI() { return S_OK; }
  virtual HRESULT EnableModeless(BOOL /*enable*/) { return S_OK; }
  virtual HRESULT OnDocWindowActivate(BOOL /*activate*/) { return S_OK; }
  virtual HRESULT OnFrameWindowActivate(BOOL /*activate*/) { return S_OK; }
  virtual HRESULT ResizeBorder(LPCRECT /*border*/, IOleInPlaceUIWindow* /*window*/, BOOL /*frameWindow*/) {
    return S_OK;
  }
  virtual HRESULT TranslateAccelerator(LPMSG /*message*/, const GUID* /*group*/, DWORD /*command*/) {
    return S_FALSE;  // the browser handles its keys itself
  }
  virtual HRESULT GetOptionKeyPath(LPOLESTR* /*key*/, DWORD /*reserved*/) { return S_OK; }
  virtual HRESULT GetDropTarget(IDropTarget* /*target*/, IDropTarget** /*replacement*/) { return E_NOTIMPL; }
  virtual HRESULT GetExternal(IDispatch** /*external*/) { return E_NOTIMPL; }
  virtual HRESULT TranslateUrl(DWORD /*translate*/, LPWSTR /*url*/, LPWSTR* /*translated*/) { return S_OK; }
  virtual HRESULT FilterDataObject(IDataObject* /*object*/, IDataObject** /*filtered*/) { return S_OK; }
  virtual HRESULT Download(IMoniker* /*moniker*/, IBindCtx* /*context*/, DWORD /*bindVerb*/, LONG /*grfBINDF*/,
                           BINDINFO* /*bindInfo*/, LPCOLESTR /*headers*/, LPCOLESTR /*redirect*/, UINT /*codePage*/) {
    return S_OK;
  }
};

}  // namespace vyrn::toolkit
