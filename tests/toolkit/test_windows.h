#pragma once
// Small skinned windows over the packages the toolkit tests carry:
// ZIPRES 102 is the launcher's skin package, ZIPRES 901 a package of broken
// layouts; 902 does not exist.

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>

#include "toolkit/window_impl_base.h"

namespace vyrn::test {

class TestWindow : public toolkit::WindowImplBase {
 public:
  TestWindow(std::wstring layout, int resourceId = 102) : layout_(std::move(layout)), resourceId_(resourceId) {}

  std::wstring WindowClassName() const override { return L"VyrnToolkitTestWindow"; }
  std::wstring LayoutFileName() const override { return layout_; }
  int SkinResourceId() const override { return resourceId_; }
  void OnLayoutLoaded() override { ++layoutLoaded; }
  bool DrawsOnlyWhenShown() const override { return madeAhead; }
  void Notify(toolkit::TNotifyUI& msg) override {
    if (msg.sType == L"windowinit") ++windowInits;
    if (msg.sType == L"click") lastClick = msg.pSender ? msg.pSender->GetName() : L"?";
    WindowImplBase::Notify(msg);
  }
  LRESULT OnClose(UINT, WPARAM wParam, LPARAM, BOOL& handled) override {
    ++closes;
    closeCode = static_cast<int>(wParam);
    handled = destroyOnClose ? FALSE : TRUE;
    return 0;
  }

  // Posted to a window, makes it note whether its owner is enabled.
  static constexpr UINT kCheckOwner = WM_APP + 0x100;

  int layoutLoaded = 0;
  int windowInits = 0;
  int closes = 0;
  int closeCode = -1;
  bool ownerEnabled = true;
  bool destroyOnClose = false;
  bool madeAhead = false;  // set before Create
  std::wstring lastClick;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kCheckOwner) {
      const HWND owner = ::GetWindow(GetHWND(), GW_OWNER);
      ownerEnabled = owner ? ::IsWindowEnabled(owner) != FALSE : true;
      return 0;
    }
    return WindowImplBase::HandleMessage(message, wParam, lParam);
  }

 private:
  std::wstring layout_;
  int resourceId_;
};

// Pumps this thread's messages through the toolkit until done() or time-out.
inline bool pumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (!toolkit::CPaintManagerUI::TranslateMessage(&message)) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
      }
    }
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

}  // namespace vyrn::test
