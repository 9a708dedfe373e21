#include "toolkit/browser/active_x.h"

#include <cwctype>

#include "platform/debug_output.h"

namespace vyrn::toolkit {
namespace {

bool equalNoCase(std::wstring_view first, std::wstring_view second) {
  if (first.size() != second.size()) return false;
  for (size_t i = 0; i < first.size(); ++i)
    if (std::towlower(first[i]) != std::towlower(second[i])) return false;
  return true;
}

bool fail(const char* why, HRESULT result) {
  char code[16];
  wsprintfA(code, "%08lX", static_cast<unsigned long>(result));
  platform::debugOutput(std::string("ActiveX control not created: ") + why + " (" + code + ")");
  return false;
}

}  // namespace

CActiveXUI::CActiveXUI() = default;

CActiveXUI::~CActiveXUI() { ReleaseControl(); }

void* CActiveXUI::GetInterface(std::wstring_view name) { return equalNoCase(name, L"ActiveX") ? this : nullptr; }

void CActiveXUI::SetOwnerWindow(HWND owner) {
  owner_ = owner;
  if (!delayCreate_ && !object_) CreateControl();
  placePopup();
}

void CActiveXUI::SetPos(const RECT& rect) {
  rect_ = rect;
  placePopup();
}

void CActiveXUI::SetVisible(bool visible) {
  visible_ = visible;
  placePopup();
}

void CActiveXUI::placePopup() { popup_.place(rect_, visible_ && object_ && owner_ && ::IsWindowVisible(owner_)); }

bool CActiveXUI::CreateControl() {
  if (object_) return true;
  if (!apartment_.ready()) return fail("OLE is not available on this thread", RPC_E_CHANGED_MODE);
  if (!owner_ || !popup_.create(owner_)) return fail("no host window", HRESULT_FROM_WIN32(::GetLastError()));

  platform::win32::ComPtr<IOleObject> object;
  HRESULT result = ::CoCreateInstance(clsid_, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, object.putVoid());
  if (FAILED(result)) return fail("class not available", result);

  site_ = new OleSite(popup_.handle(), SiteExtension());
  site_->setControl(object.get());
  DWORD misc = 0;
  object->GetMiscStatus(DVASPECT_CONTENT, &misc);
  if (misc & OLEMISC_SETCLIENTSITEFIRST) object->SetClientSite(site_);
  if (auto persist = object.as<IPersistStreamInit>(IID_IPersistStreamInit)) persist->InitNew();
  if (!(misc & OLEMISC_SETCLIENTSITEFIRST)) object->SetClientSite(site_);
  object_ = std::move(object);
  popup_.setResizeHandler([this](int width, int height) {
    if (site_) site_->resize(width, height);
  });

  placePopup();
  RECT inside{0, 0, rect_.right - rect_.left, rect_.bottom - rect_.top};
  result = object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_, 0, popup_.handle(), &inside);
  if (FAILED(result)) {
    ReleaseControl();
    return fail("in-place activation refused", result);
  }
  OnControlCreated();
  return true;
}

HRESULT CActiveXUI::GetControl(REFIID iid, void** object) const {
  if (!object) return E_POINTER;
  *object = nullptr;
  return object_ ? object_->QueryInterface(iid, object) : E_PENDING;
}

void CActiveXUI::ReleaseControl() {
  popup_.setResizeHandler(nullptr);
  if (object_) {
    object_->Close(OLECLOSE_NOSAVE);
    object_->SetClientSite(nullptr);
  }
  if (site_) {
    site_->detach();
    std::exchange(site_, nullptr)->Release();
  }
  object_.reset();
}

}  // namespace vyrn::toolkit
