/*
 * Hosts the system WebBrowser control and relays it to a CWebBrowserEventHandler. OnControlCreated
 * fetches IWebBrowser2, advises this object's IDispatch face as the DWebBrowserEvents2 sink and
 * registers it for key translation. The destructor undoes these in reverse before releasing the
 * control. Events enter through Invoke and DispatchBrowserEvent, where EventArguments checks each
 * argument's count and type before any handler slot runs. Host questions go straight to handler(),
 * which is the attached handler or the built-in default, and after every NavigateComplete2 the
 * object installs itself as the document's UI handler.
 */
#include "toolkit/browser/web_browser.h"

#include <exdispid.h>
#include <mshtml.h>

namespace vyrn::toolkit {
namespace {



// The event's arguments in their declared order (DISPPARAMS holds them last
// first), each checked for its type, so a malformed call reaches no handler.
class EventArguments {
 public:
  explicit EventArguments(DISPPARAMS* params) : params_(params) {}

  // False on a null params, a null argument array or any other count, so a mismatched event never
  // indexes rgvarg.
  bool count(UINT expected) const { return params_ && params_->cArgs == expected && params_->rgvarg; }
  // Stays true until a typed accessor meets a wrong type and is never set back, so one instance
  // serves one event.
  bool valid() const { return valid_; }

  // A VARIANT argument, given by reference or by value.
  VARIANT* variant(UINT index) {
    // Any type is accepted here, so this accessor never clears valid; a by-reference VARIANT is
    // unwrapped one level.
    VARIANT& argument = at(index);
    return argument.vt == (VT_BYREF | VT_VARIANT) ? argument.pvarVal : &argument;
  }
  IDispatch* dispatch(UINT index) { return expect(index, VT_DISPATCH) ? at(index).pdispVal : nullptr; }
  IDispatch** dispatchOut(UINT index) {
    return expect(index, VT_BYREF | VT_DISPATCH) ? at(index).ppdispVal : nullptr;
  }
  VARIANT_BOOL* boolOut(UINT index) { return expect(index, VT_BYREF | VT_BOOL) ? at(index).pboolVal : nullptr; }
  VARIANT_BOOL boolean(UINT index) { return expect(index, VT_BOOL) ? at(index).boolVal : VARIANT_FALSE; }
  BSTR text(UINT index) { return expect(index, VT_BSTR) ? at(index).bstrVal : nullptr; }
  // The four 32-bit integer types share storage in the union, so lVal reads each of them.
  LONG number(UINT index) {
    const VARTYPE type = at(index).vt;
    if (type == VT_I4 || type == VT_UI4 || type == VT_INT || type == VT_UINT) return at(index).lVal;
    valid_ = false;
    return 0;
  }

 private:
  // Maps declared order to storage: with cArgs 7, index 0 reads rgvarg[6] and index 6 reads
  // rgvarg[0]. There is no bounds check, so callers confirm the count first, as checked in
  // DispatchBrowserEvent does.
  VARIANT& at(UINT index) { return params_->rgvarg[params_->cArgs - 1 - index]; }
  // Exact match only: a VT_BSTR given by reference fails here, clears valid, and the accessor
  // returns its null or false fallback.
  bool expect(UINT index, VARTYPE type) {
    if (at(index).vt == type) return true;
    valid_ = false;
    return false;
  }

  DISPPARAMS* params_;
  bool valid_ = true;
};

}  // namespace

// Only the class id is set here; browser_, the event link and the key registration all wait for
// OnControlCreated.
CWebBrowserUI::CWebBrowserUI() { SetClsid(CLSID_WebBrowser); }

CWebBrowserUI::~CWebBrowserUI() {
  // Keys stop reaching the browser first, then the sink is unadvised while browser_ and events_
  // still exist, so no event arrives at an object being torn down.
  removeTranslateAccelerator(this);
  disconnectEvents();
  // A page still loading keeps its transfers, and the modules behind them,
  // alive after the control has gone.
  if (browser_) browser_->Stop();
  // Dropped before ReleaseControl so this object holds no browser reference while the control
  // closes.
  browser_.reset();
  ReleaseControl();  // the site forwards to this object: close while it is whole
}

void* CWebBrowserUI::GetInterface(std::wstring_view name) {
  return equalsNoCase(name, L"WebBrowser") ? this : CActiveXUI::GetInterface(name);
}

void CWebBrowserUI::SetWebBrowserEventHandler(CWebBrowserEventHandler* handler) {
  if (handler && handler != handler_) handler_ = handler;
}

void CWebBrowserUI::Navigate2(const wchar_t* url) {
  if (!browser_ || !url) return;
  // UniqueVariant frees the allocated BSTR when the call returns; the four VT_EMPTY variants fill
  // Navigate2's flags, target frame, post data and headers.
  UniqueVariant address;
  address.get()->vt = VT_BSTR;
  address.get()->bstrVal = ::SysAllocString(url);
  UniqueVariant none[4];
  browser_->Navigate2(address.get(), none[0].get(), none[1].get(), none[2].get(), none[3].get());
}

void CWebBrowserUI::OnControlCreated() {
  // putVoid releases any earlier browser first; if no IWebBrowser2 comes back, browser_ stays null
  // and connectEvents returns at once.
  GetControl(IID_IWebBrowser2, browser_.putVoid());
  connectEvents();
  addTranslateAccelerator(this);
}

void CWebBrowserUI::connectEvents() {
  if (!browser_) return;
  const auto container = browser_.as<IConnectionPointContainer>(IID_IConnectionPointContainer);
  if (!container || FAILED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, events_.put()))) return;
  // On a failed Advise events_ is dropped, so disconnectEvents never unadvises a cookie it was not
  // given.
  if (FAILED(events_->Advise(static_cast<IDispatch*>(this), &eventsCookie_))) events_.reset();
}

void CWebBrowserUI::disconnectEvents() {
  // A second call finds events_ empty and the cookie zero, and does nothing.
  if (events_) events_->Unadvise(eventsCookie_);
  events_.reset();
  eventsCookie_ = 0;
}

void CWebBrowserUI::installUiHandler() {
  if (!browser_) return;
  ComPtr<IDispatch> document;
  // A success that yields a null document also stops here.
  if (FAILED(browser_->get_Document(document.put())) || !document) return;
  if (const auto custom = document.as<ICustomDoc>(IID_ICustomDoc))
    custom->SetUIHandler(static_cast<IDocHostUIHandler*>(this));
}

bool CWebBrowserUI::isTopLevel(IDispatch* browser) const {
  // Compared by IUnknown identity, since the event's IDispatch and browser_ can be different
  // interface pointers on one object; a frame's own browser object compares unequal.
  return browser && browser_ && sameComObject(browser, browser_.get());
}

STDMETHODIMP CWebBrowserUI::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // IUnknown maps to the IDocHostUIHandler face, the same pointer SiteExtension hands out, so
  // identity checks across faces agree. DWebBrowserEvents2 maps to IDispatch so the connection
  // point's query for the sink succeeds.
  if (iid == IID_IUnknown || iid == IID_IDocHostUIHandler)
    *object = static_cast<IDocHostUIHandler*>(this);
  else if (iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2)
    *object = static_cast<IDispatch*>(this);
  else if (iid == IID_IServiceProvider)
    *object = static_cast<IServiceProvider*>(this);
  else if (iid == IID_IOleCommandTarget)
    *object = static_cast<IOleCommandTarget*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CWebBrowserUI::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&references_)); }
// A count reaching zero destroys nothing; the object ends only through its destructor.
STDMETHODIMP_(ULONG) CWebBrowserUI::Release() { return static_cast<ULONG>(::InterlockedDecrement(&references_)); }

STDMETHODIMP CWebBrowserUI::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

STDMETHODIMP CWebBrowserUI::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CWebBrowserUI::Invoke(DISPID id, REFIID iid, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                   UINT*) {
  // Flags and result are not used: each event reports back only through its by-reference
  // arguments.
  return DispatchBrowserEvent(id, iid, params);
}

HRESULT CWebBrowserUI::DispatchBrowserEvent(DISPID id, REFIID iid, DISPPARAMS* params) {
  // IDispatch requires IID_NULL here; anything else is refused before any argument is read.
  if (iid != IID_NULL) return E_INVALIDARG;
  EventArguments arguments(params);
  // A wrong count returns DISP_E_BADPARAMCOUNT without running the call; a type found wrong while
  // the call reads turns S_OK into DISP_E_TYPEMISMATCH.
  const auto checked = [&](UINT count, auto&& call) -> HRESULT {
    if (!arguments.count(count)) return DISP_E_BADPARAMCOUNT;
    call();
    return arguments.valid() ? S_OK : DISP_E_TYPEMISMATCH;
  };
  // Each call reads its arguments first and reaches the handler only when all are sound.
  switch (id) {
    // Acknowledged without reading arguments, so its count and types are never checked.
    case DISPID_STATUSTEXTCHANGE:
      return S_OK;
    case DISPID_BEFORENAVIGATE2:
      // Only the browser and the cancel flag are typed; the five middle arguments pass as VARIANTs
      // of any type. A cancel given by value as VT_BOOL fails boolOut, BeforeNavigate2 is skipped
      // and the result is DISP_E_TYPEMISMATCH.
      return checked(7, [&] {
        IDispatch* browser = arguments.dispatch(0);
        VARIANT_BOOL* cancel = arguments.boolOut(6);
        if (arguments.valid())
          handler().BeforeNavigate2(browser, arguments.variant(1), arguments.variant(2), arguments.variant(3),
                                    arguments.variant(4), arguments.variant(5), cancel);
      });
    case DISPID_NAVIGATEERROR:
      return checked(5, [&] {
        IDispatch* browser = arguments.dispatch(0);
        VARIANT_BOOL* cancel = arguments.boolOut(4);
        if (arguments.valid())
          handler().NavigateError(browser, arguments.variant(1), arguments.variant(2), arguments.variant(3), cancel);
      });
    case DISPID_NEWWINDOW3:
      return checked(5, [&] {
        // The new window's browser comes by reference so the handler can fill it; a by-value
        // VT_DISPATCH fails here and no handler runs.
        IDispatch** browser = arguments.dispatchOut(0);
        VARIANT_BOOL* cancel = arguments.boolOut(1);
        // Any 32-bit integer type is taken; the flags reach the handler cast to DWORD.
        const LONG flags = arguments.number(2);
        BSTR context = arguments.text(3);
        BSTR url = arguments.text(4);
        if (arguments.valid()) handler().NewWindow3(browser, cancel, static_cast<DWORD>(flags), context, url);
      });
    case DISPID_COMMANDSTATECHANGE:
      return checked(2, [&] {
        const LONG command = arguments.number(0);
        const VARIANT_BOOL enable = arguments.boolean(1);
        if (arguments.valid()) handler().CommandStateChange(command, enable);
      });
    case DISPID_NAVIGATECOMPLETE2:
      return checked(2, [&] {
        IDispatch* browser = arguments.dispatch(0);
        if (!arguments.valid()) return;
        installUiHandler();  // each new document starts with the browser's own host answers
        handler().NavigateComplete2(browser, arguments.variant(1));
      });
    case DISPID_DOCUMENTCOMPLETE:
      return checked(2, [&] {
        IDispatch* browser = arguments.dispatch(0);
        // Only the top-level document's completion is passed on; a frame's completion still
        // returns S_OK.
        if (arguments.valid() && isTopLevel(browser)) handler().DocumentComplete(browser, arguments.variant(1));
      });
    default:
      // Events with no case, progress included, answer DISP_E_MEMBERNOTFOUND and reach no handler
      // slot.
      return DISP_E_MEMBERNOTFOUND;
  }
}

STDMETHODIMP CWebBrowserUI::ShowContextMenu(DWORD id, POINT* point, IUnknown* target, IDispatch* object) {
  // The host window is added so the handler can place its own menu; the default handler's S_OK
  // shows none.
  return handler().ShowContextMenu(GetHostWindow(), id, point, target, object);
}

STDMETHODIMP CWebBrowserUI::GetHostInfo(DOCHOSTUIINFO* info) {
  if (!info) return E_POINTER;
  // Only the flags and double-click fields are offered; the rest of DOCHOSTUIINFO stays as the
  // browser passed it.
  return handler().GetHostInfo(&info->dwFlags, &info->dwDoubleClick);
}

STDMETHODIMP CWebBrowserUI::ShowUI(DWORD id, IOleInPlaceActiveObject* active, IOleCommandTarget* target,
                                   IOleInPlaceFrame* frame, IOleInPlaceUIWindow* document) {
  return handler().ShowUI(id, active, target, frame, document);
}

STDMETHODIMP CWebBrowserUI::HideUI() { return handler().HideUI(); }
STDMETHODIMP CWebBrowserUI::UpdateUI() { return handler().UpdateUI(); }
STDMETHODIMP CWebBrowserUI::EnableModeless(BOOL enable) { return handler().EnableModeless(enable); }
STDMETHODIMP CWebBrowserUI::OnDocWindowActivate(BOOL activate) { return handler().OnDocWindowActivate(activate); }
STDMETHODIMP CWebBrowserUI::OnFrameWindowActivate(BOOL activate) {
  return handler().OnFrameWindowActivate(activate);
}
STDMETHODIMP CWebBrowserUI::ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) {
  return handler().ResizeBorder(border, window, frameWindow);
}
STDMETHODIMP CWebBrowserUI::TranslateAccelerator(LPMSG message, const GUID* group, DWORD command) {
  return handler().TranslateAccelerator(message, group, command);
}
STDMETHODIMP CWebBrowserUI::GetOptionKeyPath(LPOLESTR* key, DWORD reserved) {
  // Out parameters are nulled before forwarding, here and below, so a handler returning without
  // writing leaves null rather than stale memory.
  if (key) *key = nullptr;
  return handler().GetOptionKeyPath(key, reserved);
}
STDMETHODIMP CWebBrowserUI::GetDropTarget(IDropTarget* target, IDropTarget** replacement) {
  if (replacement) *replacement = nullptr;
  return handler().GetDropTarget(target, replacement);
}
STDMETHODIMP CWebBrowserUI::GetExternal(IDispatch** external) {
  if (external) *external = nullptr;
  return handler().GetExternal(external);
}
STDMETHODIMP CWebBrowserUI::TranslateUrl(DWORD translate, LPWSTR url, LPWSTR* translated) {
  if (translated) *translated = nullptr;
  return handler().TranslateUrl(translate, url, translated);
}
STDMETHODIMP CWebBrowserUI::FilterDataObject(IDataObject* object, IDataObject** filtered) {
  if (filtered) *filtered = nullptr;
  return handler().FilterDataObject(object, filtered);
}

STDMETHODIMP CWebBrowserUI::QueryService(REFGUID, REFIID, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP CWebBrowserUI::QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) {
  return OLECMDERR_E_NOTSUPPORTED;
}

STDMETHODIMP CWebBrowserUI::Exec(const GUID* group, DWORD command, DWORD, VARIANT*, VARIANT* out) {
  // Only the script-error command in the DocHostCommandHandler group is handled; VariantClear
  // first frees whatever out held.
  if (group && *group == CGID_DocHostCommandHandler && command == OLECMDID_SHOWSCRIPTERROR) {
    if (out) {  // "go on running the page's scripts", and no dialog
      ::VariantClear(out);
      out->vt = VT_BOOL;
      out->boolVal = VARIANT_TRUE;
    }
    return S_OK;
  }
  // A null group gets NOTSUPPORTED; any group other than DocHostCommandHandler gets UNKNOWNGROUP.
  if (group && *group != CGID_DocHostCommandHandler) return OLECMDERR_E_UNKNOWNGROUP;
  return OLECMDERR_E_NOTSUPPORTED;
}

LRESULT CWebBrowserUI::TranslateAccelerator(MSG* message) {
  // Only keyboard messages are considered; anything else returns S_FALSE.
  if (!message || message->message < WM_KEYFIRST || message->message > WM_KEYLAST) return S_FALSE;
  const HWND host = GetHostWindow();
  // IsChild takes in the browser's nested windows under the host, so keys typed into the page pass
  // too.
  if (!host || (message->hwnd != host && !::IsChild(host, message->hwnd))) return S_FALSE;
  // The browser is its own active object once in place: Tab, the clipboard keys.
  const auto active = browser_.as<IOleInPlaceActiveObject>(IID_IOleInPlaceActiveObject);
  if (active && active->TranslateAccelerator(message) == S_OK) return S_OK;
  // Every key in the browser is the page's, delivered here so the window's
  // filters cannot swallow it: Enter submits the login form, Escape closes
  // the page's own dialogs. Alt+F4 reaches the popup as the system close,
  // which the popup hands to its owner.
  ::TranslateMessage(message);
  ::DispatchMessageW(message);
  // S_OK here means the message has already been translated and dispatched above.
  return S_OK;
}

}  // namespace vyrn::toolkit
