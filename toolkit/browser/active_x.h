#pragma once
// A control that hosts an ActiveX control in place. The hosted control lives
// in a host popup over the control's rectangle (see host_popup.h), with our
// OLE site as its container.

#include <oleidl.h>
#include <windows.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/win32/com_ptr.h"
#include "toolkit/browser/host_popup.h"
#include "toolkit/browser/ole_apartment.h"
#include "toolkit/browser/ole_site.h"

namespace vyrn::toolkit {

class CActiveXUI {
 public:
  CActiveXUI();
  virtual ~CActiveXUI();
  CActiveXUI(const CActiveXUI&) = delete;
  CActiveXUI& operator=(const CActiveXUI&) = delete;

  virtual std::wstring GetClass() const { return L"ActiveXUI"; }
  // The control when it answers to name ("ActiveX", without case), else null.
  virtual void* GetInterface(std::wstring_view name);

  // The skinned window the control belongs to; with delaycreate off the
  // hosted control is created as soon as the window is known.
  void SetOwnerWindow(HWND owner);
  void SetDelayCreate(bool delay) { delayCreate_ = delay; }
  void SetClsid(const CLSID& clsid) { clsid_ = clsid; }
  // The control's rectangle in the owner's client area.
  void SetPos(const RECT& rect);
  // Shown only while the owner is shown and not minimised.
  void SetVisible(bool visible);

  // Creates the hosted control now. False, with a debug line, when COM, the
  // popup or the control cannot be made.
  bool CreateControl();
  // The hosted control's interface iid, or E_NOINTERFACE/E_PENDING.
  HRESULT GetControl(REFIID iid, void** object) const;
  // The popup the hosted control lives in; null before creation.
  HWND GetHostWindow() const { return popup_.handle(); }

 protected:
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
  RECT rect_{};
  bool visible_ = true;
  bool delayCreate_ = true;
  HostPopup popup_;
  OleSite* site_ = nullptr;  // our own reference, released in ReleaseControl
  platform::win32::ComPtr<IOleObject> object_;
};

}  // namespace vyrn::toolkit
