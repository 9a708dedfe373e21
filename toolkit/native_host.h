#pragma once
// A control that keeps a native, non-layered popup window over its
// rectangle. Child windows do not show inside a window drawn with
// UpdateLayeredWindow, so native content (such as a hosted ActiveX control)
// lives in this popup, owned by the skinned window, which moves, hides and
// minimises with it.

#include <windows.h>

#include <string>

#include "platform/win32/unique_handle.h"
#include "toolkit/control.h"

namespace vyrn::toolkit {

struct WindowTraits {
  static HWND invalid() { return nullptr; }
  static void close(HWND window) { ::DestroyWindow(window); }
};
using UniqueWindow = platform::win32::UniqueResource<HWND, WindowTraits>;

class CNativeHostUI : public CControlUI {
 public:
  std::wstring GetClass() const override { return L"NativeHost"; }
  // The popup; null until the skinned window is first laid out.
  HWND GetHostWindow() const { return popup_.get(); }
  void OnHostPlacement(const HostPlacement& placement) override;

 protected:
  // The popup exists: the place to create the native content inside it.
  virtual void OnHostWindowCreated(HWND popup) {}

 private:
  UniqueWindow popup_;  // released, not destroyed, when its owner takes it down
};

}  // namespace vyrn::toolkit
