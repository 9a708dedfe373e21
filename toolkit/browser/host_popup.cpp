#include "toolkit/browser/host_popup.h"

namespace vyrn::toolkit {
namespace {

constexpr wchar_t kClassName[] = L"VyrnControlHost";
constexpr UINT kKeepAboveOwner = WM_APP + 0x3E00;
// Wine can restack the owner over the popup without telling either window,
// so the popup looks at its place now and then.
constexpr UINT_PTR kKeepAboveTimer = 1;
constexpr UINT kKeepAboveIntervalMs = 250;

HINSTANCE ownModule() {
  HMODULE module = nullptr;
  ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ownModule), &module);
  return module;
}

bool registerClass(HINSTANCE module, WNDPROC procedure) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (::GetClassInfoExW(module, kClassName, &existing)) return true;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = module;
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = kClassName;
  return ::RegisterClassExW(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Under Wine the device contexts the hosted page drew through stay cached
// with the popup's picture from before it was last hidden, and hold that
// (most of a megabyte of shared memory) for the rest of the process: taking
// every cached one once more lets it go. Elsewhere this costs nothing.
void recycleCachedDeviceContexts() {
  constexpr int kCached = 16;
  HDC taken[kCached];
  for (HDC& dc : taken) dc = ::GetDC(nullptr);
  for (HDC dc : taken)
    if (dc) ::ReleaseDC(nullptr, dc);
}

}  // namespace

HostPopup::~HostPopup() {
  if (window_) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
    recycleCachedDeviceContexts();
  }
}

bool HostPopup::create(HWND owner) {
  if (window_) return true;
  const HINSTANCE module = ownModule();
  if (!registerClass(module, &HostPopup::windowProc)) return false;
  // No taskbar button and no caption: only the owner appears to the player.
  window_ = ::CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOPARENTNOTIFY, kClassName, L"",
                              WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0, owner, nullptr, module,
                              nullptr);
  if (!window_) return false;
  owner_ = owner;
  ::SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (owner_) ::SetTimer(window_, kKeepAboveTimer, kKeepAboveIntervalMs, nullptr);
  return true;
}

void HostPopup::place(const RECT& clientRect, bool visible) {
  if (!window_) return;
  POINT origin{0, 0};
  if (owner_) ::ClientToScreen(owner_, &origin);
  const bool appearing = visible && !::IsWindowVisible(window_);
  ::SetWindowPos(window_, nullptr, origin.x + clientRect.left, origin.y + clientRect.top,
                 clientRect.right - clientRect.left, clientRect.bottom - clientRect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER | (visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  // Once the owner has painted its first surface, which may stack it anew.
  if (appearing) ::PostMessageW(window_, kKeepAboveOwner, 0, 0);
}

void HostPopup::keepAboveOwner() {
  if (!owner_ || !::IsWindowVisible(window_)) return;
  const HWND above = ::GetWindow(owner_, GW_HWNDPREV);
  if (above == window_) return;
  ::SetWindowPos(window_, above ? above : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

LRESULT CALLBACK HostPopup::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<HostPopup*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case kKeepAboveOwner:
    case WM_TIMER:
      if (self) self->keepAboveOwner();
      return 0;
    case WM_CLOSE:
      // The popup is part of its owner on the screen: a close (Alt+F4 with
      // the focus in the page) is the owner's, never a hole in it.
      if (self && self->owner_ && ::IsWindow(self->owner_))
        ::PostMessageW(self->owner_, WM_SYSCOMMAND, SC_CLOSE, 0);
      return 0;
    case WM_SIZE:
      if (self && self->onResize_) self->onResize_(LOWORD(lParam), HIWORD(lParam));
      return 0;
    default:
      return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace vyrn::toolkit
