/*
 * One COM object acts as client site, in-place site, in-place frame, control site and
 * ambient-property dispatch for a control hosted in one window. QueryInterface hands out the
 * matching base with an added reference and passes any other id to the extension given at
 * construction. The object counts its references and deletes itself at zero. setControl caches the
 * control's in-place object, which resize and OnPosRectChange use to set its rectangles. detach
 * drops the extension and the cached interfaces.
 */
#include "toolkit/browser/ole_site.h"

#include <olectl.h>

namespace vyrn::toolkit {
namespace {

// Adds the reference that the caller of QueryInterface owns before handing the pointer out.
template <typename Interface>
HRESULT handOut(Interface* face, void** object) {
  face->AddRef();
  *object = face;
  return S_OK;
}

// An all-zero rectangle when GetClientRect fails.
RECT clientRect(HWND window) {
  RECT rect{};
  ::GetClientRect(window, &rect);
  return rect;
}

}  // namespace

OleSite::OleSite(HWND window, IUnknown* extension) : window_(window), extension_(extension) {}

void OleSite::setControl(IUnknown* control) {
  // Reset first, so a control without an in-place object leaves none cached rather than a previous
  // one.
  inPlaceObject_.reset();
  if (control) control->QueryInterface(IID_IOleInPlaceObject, inPlaceObject_.putVoid());
}

void OleSite::detach() {
  // After this, ids the site does not answer itself get E_NOINTERFACE, and resizes do nothing.
  extension_ = nullptr;
  activeObject_.reset();
  inPlaceObject_.reset();
}

void OleSite::resize(int width, int height) {
  // Before setControl, or after detach, a resize is ignored.
  if (!inPlaceObject_) return;
  const RECT rect{0, 0, width, height};
  inPlaceObject_->SetObjectRects(&rect, &rect);
}

STDMETHODIMP OleSite::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // IUnknown always maps to the same base pointer, so every query for it gives one identity, as
  // COM requires.
  if (iid == IID_IUnknown || iid == IID_IOleClientSite) return handOut(static_cast<IOleClientSite*>(this), object);
  if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite)
    return handOut(static_cast<IOleInPlaceSite*>(this), object);
  if (iid == IID_IOleInPlaceUIWindow || iid == IID_IOleInPlaceFrame)
    return handOut(static_cast<IOleInPlaceFrame*>(this), object);
  if (iid == IID_IOleControlSite) return handOut(static_cast<IOleControlSite*>(this), object);
  if (iid == IID_IDispatch) return handOut(static_cast<IDispatch*>(this), object);
  return extension_ ? extension_->QueryInterface(iid, object) : E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) OleSite::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&references_)); }

STDMETHODIMP_(ULONG) OleSite::Release() {
  const LONG left = ::InterlockedDecrement(&references_);
  // The count is taken from the decrement, not the member, since this object may already be
  // deleted.
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

STDMETHODIMP OleSite::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP OleSite::GetContainer(IOleContainer** container) {
  if (container) *container = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP OleSite::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = window_;
  // E_FAIL with no window, though the out value is still written.
  return window_ ? S_OK : E_FAIL;
}

STDMETHODIMP OleSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                       LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) {
  if (!frame || !document || !position || !clip || !frameInfo) return E_POINTER;
  *frame = static_cast<IOleInPlaceFrame*>(this);
  AddRef();
  *document = nullptr;
  *position = *clip = clientRect(window_);
  frameInfo->fMDIApp = FALSE;
  frameInfo->hwndFrame = window_;
  frameInfo->haccel = nullptr;
  // No accelerator table is offered.
  frameInfo->cAccelEntries = 0;
  return S_OK;
}

STDMETHODIMP OleSite::OnUIDeactivate(BOOL) {
  // Drops the cached active object when the control leaves UI activation.
  activeObject_.reset();
  return S_OK;
}

STDMETHODIMP OleSite::OnPosRectChange(LPCRECT position) {
  if (!position) return E_POINTER;
  // The requested rectangle is applied as both position and clip; without a cached in-place object
  // the call still succeeds.
  return inPlaceObject_ ? inPlaceObject_->SetObjectRects(position, position) : S_OK;
}

STDMETHODIMP OleSite::SetActiveObject(IOleInPlaceActiveObject* active, LPCOLESTR) {
  activeObject_ = ComPtr<IOleInPlaceActiveObject>(active);
  return S_OK;
}

STDMETHODIMP OleSite::GetExtendedControl(IDispatch** control) {
  if (control) *control = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP OleSite::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

STDMETHODIMP OleSite::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP OleSite::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                             UINT*) {
  // IDispatch requires IID_NULL here; any other id is rejected as invalid.
  if (iid != IID_NULL) return E_INVALIDARG;
  // Only property reads with somewhere to put the result are answered.
  if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
  ::VariantInit(result);
  switch (id) {
    case DISPID_AMBIENT_USERMODE:  // run mode, not design mode
      result->vt = VT_BOOL;
      result->boolVal = VARIANT_TRUE;
      return S_OK;
    // Grab handles, hatching and a dead UI are all answered false.
    case DISPID_AMBIENT_SHOWGRABHANDLES:
    case DISPID_AMBIENT_SHOWHATCHING:
    case DISPID_AMBIENT_UIDEAD:
      result->vt = VT_BOOL;
      result->boolVal = VARIANT_FALSE;
      return S_OK;
    default:
      // Any other ambient property is reported as not found.
      return DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace vyrn::toolkit
