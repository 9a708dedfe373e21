#include "toolkit/window_wnd.h"

#include <algorithm>
#include <utility>

#include "toolkit/owner_enabler.h"
#include "toolkit/paint_manager.h"
#include "toolkit/window_placement.h"

namespace vyrn::toolkit {
namespace {

// The one placement rule (centredPlacement) on the work area of the monitor
// that holds the owner (the primary one without an owner). Not the monitor of
// the placed window itself: a window made on the primary monitor would be
// kept there, away from a game on another one.
POINT centredOrigin(HWND owner, int width, int height) {
  if (owner && !::IsWindow(owner)) owner = nullptr;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(owner ? ::MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST)
                          : ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY),
                    &monitor);
  const UiRect work{monitor.rcWork.left, monitor.rcWork.top, monitor.rcWork.right, monitor.rcWork.bottom};
  RECT ownerRect{};
  UiRect over;
  const bool centredOverOwner = owner && !::IsIconic(owner) && ::GetWindowRect(owner, &ownerRect);
  if (centredOverOwner) over = {ownerRect.left, ownerRect.top, ownerRect.right, ownerRect.bottom};
  const UiRect placed = centredPlacement(centredOverOwner ? &over : nullptr, work, {width, height});
  return {placed.left, placed.top};
}

}  // namespace

bool CWindowWnd::RegisterWindowClass() {
  const std::wstring className = GetWindowClassName();
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = GetClassStyle();
  windowClass.lpfnWndProc = &CWindowWnd::WindowProc;
  windowClass.hInstance = CPaintManagerUI::GetInstance();
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = className.c_str();
  // Every window of a class after the first finds it registered.
  return ::RegisterClassExW(&windowClass) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CWindowWnd::Create(HWND parent, const wchar_t* name, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                        HMENU menu) {
  if (hwnd_ || !RegisterWindowClass()) return nullptr;
  const std::wstring className = GetWindowClassName();
  PrepareCreate(style, exStyle, cx, cy);
  if (x == kCentred && cx != CW_USEDEFAULT && cy != CW_USEDEFAULT) {
    const POINT origin = centredOrigin(parent, cx, cy);
    x = origin.x;
    y = origin.y;
  } else if (x == kCentred) {
    x = y = CW_USEDEFAULT;
  }
  ::CreateWindowExW(exStyle, className.c_str(), name, style, x, y, cx, cy, parent, menu,
                    CPaintManagerUI::GetInstance(), this);
  return hwnd_;  // set by WM_NCCREATE; null again if creation failed later
}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
  if (::IsWindow(hwnd_)) ::ShowWindow(hwnd_, show ? (takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

void CWindowWnd::Close(UINT result) {
  if (::IsWindow(hwnd_)) ::PostMessageW(hwnd_, WM_CLOSE, result, 0);
}

void CWindowWnd::CenterWindow() {
  if (!::IsWindow(hwnd_)) return;
  RECT window{};
  ::GetWindowRect(hwnd_, &window);
  const POINT origin =
      centredOrigin(::GetWindow(hwnd_, GW_OWNER), window.right - window.left, window.bottom - window.top);
  ::SetWindowPos(hwnd_, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

UINT CWindowWnd::ShowModal() {
  if (!::IsWindow(hwnd_)) return 0;
  const HWND window = hwnd_;
  const HWND owner = ::GetWindow(window, GW_OWNER);
  // Drawn before it is shown (a layered window shows its picture at once).
  // The owner is disabled right after: when it belongs to another process
  // (the game's window) that call waits for the other program, and the
  // player should not wait for it to see the window.
  CPaintManagerUI::PaintPendingFirstFrame(window);
  ::ShowWindow(window, SW_SHOWNORMAL);
  modalResult_ = 0;
  if (owner && ::IsWindow(owner)) {
    OwnerEnabler::Enable(owner, false);
    modalOwner_ = owner;
  }
  inModalRun_ = true;
  bool quit = false;
  WPARAM quitCode = 0;
  MSG message{};
  while (::IsWindow(window)) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      quit = true;
      quitCode = message.wParam;
      break;
    }
    if (got < 0) break;
    if (!CPaintManagerUI::TranslateMessage(&message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  inModalRun_ = false;
  // A quit leaves the window up; its owner takes input again all the same.
  ReleaseModalOwner();
  if (quit) ::PostQuitMessage(static_cast<int>(quitCode));
  return modalResult_;
}

// As a dialog's end does: the owner is enabled while this window still
// exists, so that the system, as it destroys this window, hands activation
// to the owner and not to nothing. Every way of closing (a posted close, a
// close sent by Alt+F4 or another program, a destroy from outside) passes
// here before the window goes.
void CWindowWnd::ReleaseModalOwner() {
  const HWND owner = std::exchange(modalOwner_, nullptr);
  if (!owner || !::IsWindow(owner)) return;
  OwnerEnabler::Enable(owner, true);
  // The player was at this window: the game is where they go back to.
  // Asked, not waited for: the system hands the activation over.
  if (::GetForegroundWindow() == hwnd_) ::SetForegroundWindow(owner);
}

namespace {

bool isTopmost(HWND window) { return (::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

}  // namespace

// The system keeps an owned window above its owner, but makes it topmost
// with a topmost owner only when the owner is given at creation: here it is
// made so, or a topmost game would keep the window behind it.
void CWindowWnd::SetOwner(HWND owner) {
  if (!::IsWindow(hwnd_)) return;
  if (owner && !::IsWindow(owner)) owner = nullptr;
  if (::GetWindow(hwnd_, GW_OWNER) != owner)
    ::SetWindowLongPtrW(hwnd_, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
  const bool topmost = owner && isTopmost(owner);
  if (topmost != isTopmost(hwnd_))
    ::SetWindowPos(hwnd_, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (!inModalRun_ || owner == modalOwner_) return;
  const HWND old = std::exchange(modalOwner_, nullptr);
  if (old && ::IsWindow(old)) OwnerEnabler::Enable(old, true);
  if (owner) {
    OwnerEnabler::Enable(owner, false);
    modalOwner_ = owner;
  }
}

LRESULT CWindowWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK CWindowWnd::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* window = nullptr;
  if (message == WM_NCCREATE) {
    window = static_cast<CWindowWnd*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    window->hwnd_ = hwnd;
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
  } else {
    window = reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  }
  if (!window) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  // Sent or posted, the close reaches the window here; the owner is let go
  // before the window's handler can destroy it (the system hides a window,
  // and moves activation, before WM_DESTROY).
  if (window->modalOwner_ && (message == WM_CLOSE || message == WM_DESTROY)) {
    if (message == WM_CLOSE) window->modalResult_ = static_cast<UINT>(wParam);
    window->ReleaseModalOwner();
  }
  if (message == WM_NCDESTROY) {
    // As a dialog's end does: a close sent from another thread or program is
    // handled inside the run's wait for a message, which returns only for a
    // posted one. Without this the run would wait for the next one to come.
    if (window->inModalRun_) ::PostMessageW(nullptr, WM_NULL, 0, 0);
    const LRESULT result = window->HandleMessage(message, wParam, lParam);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    window->hwnd_ = nullptr;
    window->OnFinalMessage(hwnd);
    return result;
  }
  return window->HandleMessage(message, wParam, lParam);
}

}  // namespace vyrn::toolkit
