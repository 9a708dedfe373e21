#pragma once
// A control that hosts an ActiveX control in place. A skinned window is
// drawn with UpdateLayeredWindow, which shows none of its child windows, so
// the hosted control lives in a host popup (see host_popup.h) kept over the
// control's rectangle, with our OLE site as its container.

#include <oleidl.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "toolkit/browser/com_support.h"
#include "toolkit/browser/host_popup.h"
#include "toolkit/browser/ole_apartment.h"
#include "toolkit/browser/ole_site.h"
#include "toolkit/control.h"

namespace vyrn::toolkit {

class CActiveXUI : public CControlUI {
 public:
  CActiveXUI();
  ~CActiveXUI() override;

  std::wstring GetClass() const override { return L"ActiveX"; }
  // "ActiveX" (without case) answers with the control, whatever derives from it.
  void* GetInterface(std::wstring_view name) override;
  // "clsid" ({...} form) and "delaycreate" besides the common attributes.
  bool SetAttribute(std::string_view name, std::string_view value) override;
  void SetPos(const UiRect& pos) override;
  void OnHostPlacement(const HostPlacement& placement) override;

  void SetDelayCreate(bool delay) { delayCreate_ = delay; }
  void SetClsid(const CLSID& clsid) { clsid_ = clsid; }
  // Creates the hosted control now; the window must be known (the control is
  // in a window's tree). False, with a debug line, when COM, the popup or the
  // control cannot be made.
  bool CreateControl();
  // The hosted control's interface iid; E_PENDING before creation.
  HRESULT GetControl(REFIID iid, void** object) const;
  // The popup the hosted control lives in; null before creation.
  HWND GetHostWindow() const { return popup_.handle(); }

 protected:
  // With delaycreate off the hosted control is made as soon as the control
  // joins a window, so the window's OnLayoutLoaded can already use it.
  void OnHostChanged() override;
  // After creation, for derived controls to connect to the hosted control.
  virtual void OnControlCreated() {}
  // Interfaces the hosted control may ask its site for beyond the site's own
  // (document host interfaces); null for none. Must live until ReleaseControl.
  virtual IUnknown* SiteExtension() { return nullptr; }
  // Closes and lets go of the hosted control; safe to call twice. A derived
  // class whose SiteExtension answers calls it in its own destructor.
  void ReleaseControl();

 private:
  void placePopup();

  OleApartment apartment_;  // first in, last out
  CLSID clsid_ = CLSID_NULL;
  HWND owner_ = nullptr;
  bool ownerShown_ = false;
  bool delayCreate_ = true;
  HostPopup popup_;
  OleSite* site_ = nullptr;  // our own reference, released in ReleaseControl
  ComPtr<IOleObject> object_;
};

}  // namespace vyrn::toolkit
