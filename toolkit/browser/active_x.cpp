/*
 * Hosts an ActiveX control inside a popup owned by the window its paint manager draws into. The
 * hosted control is created when the control joins such a window, or later through CreateControl.
 * It is given an OleSite and activated in place inside the popup. placePopup keeps the popup over
 * the control whenever the position, the owner's placement or the hosted object changes, and
 * ReleaseControl undoes creation.
 */
#include "toolkit/browser/active_x.h"

#include "platform/debug_output.h"
#include "toolkit/paint_manager.h"

namespace vyrn::toolkit {
namespace {

// Logs why creation stopped, with the HRESULT as eight hex digits, and returns false so
// CreateControl can return its result directly.
bool fail(const char* why, HRESULT result) {
  char code[16];
  wsprintfA(code, "%08lX", static_cast<unsigned long>(result));
  platform::debugOutput(std::string("ActiveX control not created: ") + why + " (" + code + ")");
  return false;
}

}  // namespace

CActiveXUI::CActiveXUI() = default;

CActiveXUI::~CActiveXUI() { ReleaseControl(); }

void* CActiveXUI::GetInterface(std::wstring_view name) {
  return equalsNoCase(name, L"ActiveX") ? this : CControlUI::GetInterface(name);
}

bool CActiveXUI::SetAttribute(std::string_view name, std::string_view value) {
  if (name == "delaycreate") {
    delayCreate_ = parseBool(value);
    return true;
  }
  if (name == "clsid") {
    // Each byte is widened to one wide character as it stands, so only ASCII text reads as
    // intended.
    const std::wstring text(value.begin(), value.end());
    return SUCCEEDED(::CLSIDFromString(text.c_str(), &clsid_));
  }
  return CControlUI::SetAttribute(name, value);
}

void CActiveXUI::OnHostChanged() {
  // Only a host that is a paint manager gives an owner window; any other host, or none, leaves
  // owner_ null and creation impossible.
  const auto* manager = dynamic_cast<const CPaintManagerUI*>(GetHost());
  owner_ = manager ? manager->GetPaintWindow() : nullptr;
  if (owner_ && !delayCreate_) CreateControl();
}

void CActiveXUI::SetPos(const UiRect& pos) {
  CControlUI::SetPos(pos);
  placePopup();
}

void CActiveXUI::OnHostPlacement(const HostPlacement& placement) {
  // Remembered so that later moves of the control alone still respect whether the owner is shown.
  ownerShown_ = placement.visible;
  placePopup();
}

void CActiveXUI::placePopup() {
  const UiRect& pos = GetPos();
  // Not shown before it has a size: an empty window shown first may never appear.
  popup_.place({pos.left, pos.top, pos.right, pos.bottom}, ownerShown_ && IsVisible() && object_ && !pos.empty());
}

bool CActiveXUI::CreateControl() {
  // Already created: nothing to do, and no second site or object.
  if (object_) return true;
  if (!apartment_.ready()) return fail("OLE is not available on this thread", RPC_E_CHANGED_MODE);
  if (!owner_ || !popup_.create(owner_)) return fail("no host window", HRESULT_FROM_WIN32(::GetLastError()));

  ComPtr<IOleObject> object;
  // Only an in-process server is asked for.
  HRESULT result = ::CoCreateInstance(clsid_, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, object.putVoid());
  if (FAILED(result)) return fail("class not available", result);

  site_ = new OleSite(popup_.handle(), SiteExtension());
  site_->setControl(object.get());
  DWORD misc = 0;
  object->GetMiscStatus(DVASPECT_CONTENT, &misc);
  // Exactly one of the two SetClientSite calls runs: before InitNew when the control asks for its
  // site first, after it otherwise.
  if (misc & OLEMISC_SETCLIENTSITEFIRST) object->SetClientSite(site_);
  if (auto persist = object.as<IPersistStreamInit>(IID_IPersistStreamInit)) persist->InitNew();
  if (!(misc & OLEMISC_SETCLIENTSITEFIRST)) object->SetClientSite(site_);
  object_ = std::move(object);
  // Later size changes of the popup reach the hosted control through the site.
  popup_.setResizeHandler([this](int width, int height) {
    if (site_) site_->resize(width, height);
  });

  // object_ is set by now, so this sizes and shows the popup before activation.
  placePopup();
  // The activation rectangle is the control's own size at the popup's origin, in the popup's
  // client coordinates.
  RECT inside{0, 0, GetPos().width(), GetPos().height()};
  result = object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, popup_.handle(), &inside);
  if (FAILED(result)) {
    // Undoes the site and object so a later CreateControl starts afresh; the popup stays.
    ReleaseControl();
    return fail("in-place activation refused", result);
  }
  OnControlCreated();
  return true;
}

HRESULT CActiveXUI::GetControl(REFIID iid, void** object) const {
  if (!object) return E_POINTER;
  *object = nullptr;
  // The out pointer is nulled first so callers see null on every failure.
  return object_ ? object_->QueryInterface(iid, object) : E_PENDING;
}

void CActiveXUI::ReleaseControl() {
  // Dropped first so a resize while the control closes does not reach a site being torn down.
  popup_.setResizeHandler(nullptr);
  if (object_) {
    object_->Close(OLECLOSE_NOSAVE);
    // The control lets go of the site before the site itself is detached and released.
    object_->SetClientSite(nullptr);
  }
  if (site_) {
    site_->detach();
    // exchange nulls site_ before the release, so a second call skips this block.
    std::exchange(site_, nullptr)->Release();
  }
  object_.reset();
}

}  // namespace vyrn::toolkit
