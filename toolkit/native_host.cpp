/*
 * Keeps a popup window of the host class over the control's rectangle, in screen coordinates. The
 * popup is made on the first placement that has an owner and a non-empty rectangle. The address of
 * popup_ goes into the popup's user data, so the window procedure can release the member when the
 * system destroys the popup. Each placement then moves the popup and shows or hides it.
 */
#include "toolkit/native_host.h"

#include <mutex>

#include "toolkit/paint_manager.h"

namespace vyrn::toolkit {
namespace {

constexpr wchar_t kHostClassName[] = L"VyrnNativeHost";

// The system destroys the popup with its owner; the control must then
// forget it rather than destroy a handle that may be reused.
LRESULT CALLBACK hostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCDESTROY) {
    if (auto* forget = reinterpret_cast<UniqueWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA))) forget->release();
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

bool registerHostClass() {
  static std::once_flag once;
  static bool registered = false;
  // call_once makes one registration attempt per process; a failure is remembered and not retried.
  std::call_once(once, [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = hostWindowProc;
    windowClass.hInstance = CPaintManagerUI::GetInstance();
    windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = kHostClassName;
    // A class that is already registered counts as success.
    registered = ::RegisterClassExW(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  });
  return registered;
}

}  // namespace

void CNativeHostUI::OnHostPlacement(const HostPlacement& placement) {
  const UiRect& pos = GetPos();
  const bool visible = placement.visible && IsVisible() && !pos.empty();
  if (!popup_) {
    // With no owner or with an empty rectangle nothing is made, and a later placement tries again.
    if (!placement.window || pos.empty() || !registerHostClass()) return;
    // A client origin of (100, 50) and a control at (10, 20) place the popup at (110, 70).
    popup_.reset(::CreateWindowExW(0, kHostClassName, L"", WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                                   placement.screenLeft + pos.left, placement.screenTop + pos.top, pos.width(),
                                   pos.height(), static_cast<HWND>(placement.window), nullptr,
                                   CPaintManagerUI::GetInstance(), nullptr));
    if (!popup_) return;
    ::SetWindowLongPtrW(popup_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&popup_));
    OnHostWindowCreated(popup_.get());
  }
  ::SetWindowPos(popup_.get(), nullptr, placement.screenLeft + pos.left, placement.screenTop + pos.top, pos.width(),
                 pos.height(), SWP_NOACTIVATE | SWP_NOZORDER | (visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
}

}  // namespace vyrn::toolkit
