#pragma once
// The base of every skinned window. A window names its class, its layout
// and where its skin comes from; before the native window is made the base
// builds the controls from the skin package, and on WM_CREATE it attaches
// them and calls OnLayoutLoaded. It drags the window by the layout's caption
// band, closes on Escape with result code 1, and handles clicks on
// closebtn, minbtn, maxbtn and restorebtn.

#include <windows.h>

#include <memory>
#include <string>

#include "toolkit/dialog_builder.h"
#include "toolkit/notify.h"
#include "toolkit/paint_manager.h"
#include "toolkit/window_wnd.h"

namespace vyrn::toolkit {

// Where a window's skin comes from (SkinSourceKind).
enum SkinSource : int {
  kSkinFromFiles = 1,        // layouts and images as files in the layout folder
  kSkinFromResourceZip = 4,  // a zip package in the program's resources, type "ZIPRES"
};

// A layout that cannot be read ends the program, after a box, with exit code
// kExitCodeUnreadableLayout, through the program's own end (ExitProcess
// unless the program sets another).
constexpr int kExitCodeUnreadableLayout = 1;
using ProgramEnd = void (*)(int exitCode);
void SetProgramEnd(ProgramEnd end);

class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback {
 public:
  WindowImplBase() = default;
  ~WindowImplBase() override = default;

  virtual std::wstring WindowClassName() const = 0;
  // After the layout's controls exist and the window is attached to them.
  virtual void OnLayoutLoaded() {}
  virtual std::wstring LayoutFolder() const { return {}; }
  virtual std::wstring LayoutFileName() const = 0;
  virtual int SkinSourceKind() const { return kSkinFromResourceZip; }
  virtual int SkinResourceId() const { return 0; }
  // True for a window that comes again and again: the pictures its skin
  // package gives it stay decoded for the next one (see ImageCache).
  virtual bool KeepsSkinImages() const { return false; }
  // True for a window made ahead, hidden, before it is needed: it decodes
  // and draws nothing until it is about to show (see
  // CPaintManagerUI::DeferFirstFrame and ReserveLayeredSurface).
  virtual bool DrawsOnlyWhenShown() const { return false; }
  // WM_CLOSE. Left unhandled, the window is destroyed.
  virtual LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);

  void Notify(TNotifyUI& msg) override;
  CControlUI* CreateCustomControl(const std::wstring& tagName) override { return nullptr; }
  LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

  CPaintManagerUI m_PaintManager;

 protected:
  std::wstring GetWindowClassName() const override { return WindowClassName(); }
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Reads the skin and builds the controls; the window is created layered,
  // without caption and of the layout's size.
  void PrepareCreate(DWORD& style, DWORD& exStyle, int& cx, int& cy) override;
  // The default click handling of the standard window buttons.
  virtual void OnClick(TNotifyUI& msg);

 private:
  void OnCreate();
  LRESULT OnNcHitTest(LPARAM lParam) const;
  void OnGetMinMaxInfo(MINMAXINFO* info) const;

  std::unique_ptr<CControlUI> layout_;  // built, not yet attached to the window
};

}  // namespace vyrn::toolkit
