#include "toolkit/window_wnd.h"

#include <algorithm>

#include "toolkit/paint_manager.h"

namespace vyrn::toolkit {
namespace {

// Over the owner when it has one that is not minimised, else over the
// monitor's work area; kept inside that work area.
POINT centredOrigin(HWND owner, HMONITOR monitorHandle, int width, int height) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(monitorHandle, &monitor);
  const RECT& work = monitor.rcWork;
  RECT centre = work;
  if (owner && ::IsWindow(owner) && !::IsIconic(owner)) ::GetWindowRect(owner, &centre);
  int left = (centre.left + centre.right - width) / 2;
  int top = (centre.top + centre.bottom - height) / 2;
  // A window larger than the work area keeps its top-left corner there.
  left = std::max<int>(work.left, std::min<int>(left, work.right - width));
  top = std::max<int>(work.top, std::min<int>(top, work.bottom - height));
  return {left, top};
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
    const HMONITOR monitor = parent ? ::MonitorFromWindow(parent, MONITOR_DEFAULTTONEAREST)
                                    : ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    const POINT origin = centredOrigin(parent, monitor, cx, cy);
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
  const POINT origin = centredOrigin(::GetWindow(hwnd_, GW_OWNER), ::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST),
                                     window.right - window.left, window.bottom - window.top);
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
  if (owner) ::EnableWindow(owner, FALSE);
  auto releaseOwner = [owner] {
    if (owner && ::IsWindow(owner)) {
      ::EnableWindow(owner, TRUE);
      ::SetFocus(owner);
    }
  };
  UINT result = 0;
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
    if (message.message == WM_CLOSE && message.hwnd == window) {
      result = static_cast<UINT>(message.wParam);
      releaseOwner();  // before the window goes, so the owner gets activated
    }
    if (!CPaintManagerUI::TranslateMessage(&message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  releaseOwner();
  if (quit) ::PostQuitMessage(static_cast<int>(quitCode));
  return result;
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
  if (message == WM_NCDESTROY) {
    const LRESULT result = window->HandleMessage(message, wParam, lParam);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    window->hwnd_ = nullptr;
    window->OnFinalMessage(hwnd);
    return result;
  }
  return window->HandleMessage(message, wParam, lParam);
}

}  // namespace vyrn::toolkit
