#include "toolkit/browser/host_popup.h"

namespace vyrn::toolkit {
namespace {

constexpr wchar_t kClassName[] = L"VyrnControlHost";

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

}  // namespace

HostPopup::~HostPopup() {
  if (window_) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    ::DestroyWindow(window_);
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
  return true;
}

void HostPopup::place(const RECT& clientRect, bool visible) {
  if (!window_) return;
  POINT origin{0, 0};
  if (owner_) ::ClientToScreen(owner_, &origin);
  const UINT show = visible ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
  ::SetWindowPos(window_, nullptr, origin.x + clientRect.left, origin.y + clientRect.top,
                 clientRect.right - clientRect.left, clientRect.bottom - clientRect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER | show);
}

LRESULT CALLBACK HostPopup::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<HostPopup*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  switch (message) {
    case WM_SIZE:
      if (self && self->onResize_) self->onResize_(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the hosted control paints all of it
    default:
      return ::DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace vyrn::toolkit
