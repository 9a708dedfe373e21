/*
 * Drives a frameless, layered, skinned window. PrepareCreate runs first: it fixes the style, reads
 * the layout from a zip resource or from files, builds the controls into layout_ and takes the
 * window size from the layout. On WM_CREATE, OnCreate hands layout_ to the paint manager and calls
 * OnLayoutLoaded. HandleMessage answers the non-client messages itself, so the client area is the
 * whole window and the caption band drags it, and passes every other message to the paint manager
 * and then to CWindowWnd.
 */
#include "toolkit/window_impl_base.h"

#include <windowsx.h>

#include <memory>
#include <optional>

#include "platform/debug_output.h"
#include "platform/resources.h"
#include "toolkit/disk_file.h"
#include "toolkit/skin_package.h"
#include "platform/code_page.h"

namespace vyrn::toolkit {
namespace {

constexpr wchar_t kSkinResourceType[] = L"ZIPRES";

std::wstring moduleFolder(HINSTANCE instance) {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = ::GetModuleFileNameW(instance, path, MAX_PATH);
  std::wstring folder(path, length);
  const size_t separator = folder.find_last_of(L"\\/");
  // The trailing separator is kept: "C:\App\game.exe" gives "C:\App\". A failed lookup returns
  // length 0 and so an empty folder.
  return separator == std::wstring::npos ? std::wstring() : folder.substr(0, separator + 1);
}


[[noreturn]] void endWithExitProcess(int exitCode) { ::ExitProcess(static_cast<UINT>(exitCode)); }

ProgramEnd programEnd = &endWithExitProcess;

[[noreturn]] void failUnreadableLayout(const std::string& reason) {
  platform::debugOutput("layout cannot be read: " + reason);
  ::MessageBoxW(nullptr, L"加载资源文件失败", L"Duilib", MB_OK | MB_ICONERROR);
  programEnd(kExitCodeUnreadableLayout);
  // ProgramEnd is not [[noreturn]], so ExitProcess here keeps this function's promise.
  endWithExitProcess(kExitCodeUnreadableLayout);  // a program's end that returned
}

}  // namespace

void SetProgramEnd(ProgramEnd end) { programEnd = end ? end : &endWithExitProcess; }

// The layout is read before the native window exists, so the window is made
// layered, captionless and of the layout's size in one step: under Wine each
// later restyle or resize is another round of messages and X requests.
void WindowImplBase::PrepareCreate(DWORD& style, DWORD& exStyle, int& cx, int& cy) {
  style = (style & ~WS_CAPTION) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  // The resource path is set only while it is empty, so the first window's module folder and
  // LayoutFolder stay in force for later windows.
  if (CPaintManagerUI::GetResourcePath().empty())
    CPaintManagerUI::SetResourcePath(moduleFolder(CPaintManagerUI::GetInstance()) + LayoutFolder());

  const Stopwatch reading;
  std::optional<std::string> layout;
  if (SkinSourceKind() == kSkinFromResourceZip) {
    const platform::ResourceData resource = platform::findOwnResource(kSkinResourceType, SkinResourceId());
    if (resource.status != platform::ResourceStatus::Found) {
      platform::debugOutput("skin package resource " + std::to_string(SkinResourceId()) +
                            " is missing or empty: the window has no controls");
      // This returns before exStyle gains WS_EX_LAYERED and before layout_ is set, so OnCreate
      // attaches nothing and OnLayoutLoaded is never called.
      return;
    }
    // Unpacked once: every later window of the process takes it as it is.
    std::string error;
    auto package = SkinPackage::fromLastingBytes(resource.data, resource.size, error);
    // A damaged package, or one without the layout file, ends the program before the window is
    // made.
    if (!package) failUnreadableLayout("skin package: " + error);
    setCurrentSkinPackage(package);
    layout = package->read(LayoutFileName());
  } else if (SkinSourceKind() == kSkinFromFiles) {
    layout = readDiskFile(CPaintManagerUI::GetResourcePath() + LayoutFileName());
  } else {
    platform::debugOutput("skin source kind " + std::to_string(SkinSourceKind()) + " is not supported");
    return;
  }
  if (!layout) failUnreadableLayout("no layout file named " + platform::fromWide(platform::CodePage::Ansi, LayoutFileName()));

  const double packageMs = reading.elapsedMs();
  const Stopwatch parsing;
  LayoutResult built = buildLayout(*layout, this);
  if (!built.root) failUnreadableLayout(built.error);
  m_PaintManager.NoteSkinTimes(packageMs, parsing.elapsedMs());

  m_PaintManager.SetWindowAttributes(built.window);
  m_PaintManager.KeepSkinImages(KeepsSkinImages());
  // A window that draws only when shown starts no decoding here.
  if (DrawsOnlyWhenShown())
    m_PaintManager.DeferFirstFrame();
  else  // the big picture decodes while the window is made and placed
    m_PaintManager.PrefetchLayeredImage();
  exStyle |= WS_EX_LAYERED;
  // A layout without both a positive width and a positive height leaves the caller's cx and cy as
  // given.
  if (built.window.size.cx > 0 && built.window.size.cy > 0) {
    cx = built.window.size.cx;
    cy = built.window.size.cy;
  }
  layout_ = std::move(built.root);
}

void WindowImplBase::OnCreate() {
  const HWND window = GetHWND();
  // The system gives an overlapped window a caption whatever it was asked for.
  const LONG_PTR style = ::GetWindowLongPtrW(window, GWL_STYLE);
  // SWP_FRAMECHANGED makes the system recompute the non-client area once the caption bit is gone.
  if (style & WS_CAPTION) {
    ::SetWindowLongPtrW(window, GWL_STYLE, style & ~WS_CAPTION);
    ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                   SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  m_PaintManager.Init(window);
  m_PaintManager.AddPreMessageFilter(this);
  // The pre-message filter is registered even without a layout; the notifier and OnLayoutLoaded
  // are not.
  if (!layout_) return;
  m_PaintManager.AttachDialog(std::move(layout_));
  m_PaintManager.AddNotifier(this);
  OnLayoutLoaded();
}

LRESULT WindowImplBase::OnNcHitTest(LPARAM lParam) const {
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ::ScreenToClient(GetHWND(), &point);
  RECT client{};
  ::GetClientRect(GetHWND(), &client);
  const UiRect& caption = m_PaintManager.GetWindowAttributes().caption;
  // caption.left and caption.right are margins from the side edges, while top and bottom mark an
  // absolute band. With client width 900 and caption {10,0,10,32}, x 5 and x 895 are client; at
  // (100,20) a background control drags the window, while a Button, Option or Text stays
  // clickable.
  if (point.x < caption.left || point.x > client.right - caption.right) return HTCLIENT;
  if (point.y >= caption.top && point.y < caption.bottom) {
    CControlUI* control = m_PaintManager.FindControl(point);
    if (!control) return HTCLIENT;
    const std::wstring kind = control->GetClass();
    if (kind == L"Button" || kind == L"Option" || kind == L"Text") return HTCLIENT;
    return HTCAPTION;
  }
  return HTCLIENT;
}

void WindowImplBase::OnGetMinMaxInfo(MINMAXINFO* info) const {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(GetHWND(), MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& work = monitor.rcWork;
  // Positions are relative to the monitor: on a 1920 x 1080 monitor with a 40-pixel taskbar at the
  // bottom, the window maximises to 0,0 at 1920 x 1040.
  info->ptMaxPosition = {work.left - monitor.rcMonitor.left, work.top - monitor.rcMonitor.top};
  info->ptMaxTrackSize = {work.right - work.left, work.bottom - work.top};
  const UiSize& minimum = m_PaintManager.GetWindowAttributes().minInfo;
  if (minimum.cx > 0) info->ptMinTrackSize.x = minimum.cx;
  if (minimum.cy > 0) info->ptMinTrackSize.y = minimum.cy;
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& handled) {
  handled = FALSE;
  // Left unhandled, WM_CLOSE goes on to the paint manager and CWindowWnd.
  return 0;
}

void WindowImplBase::Notify(TNotifyUI& msg) {
  // The pump's own handlers go first; only clicks they leave reach OnClick.
  if (LoopDispatch(msg)) return;
  if (msg.sType == L"click") OnClick(msg);
}

void WindowImplBase::OnClick(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const std::wstring& name = msg.pSender->GetName();
  // The minimise, maximise and restore buttons send WM_SYSCOMMAND to the window itself, taking the
  // same path as the system menu.
  if (name == L"closebtn") {
    Close(1);
  } else if (name == L"minbtn") {
    ::SendMessageW(GetHWND(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name == L"maxbtn") {
    ::SendMessageW(GetHWND(), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (name == L"restorebtn") {
    ::SendMessageW(GetHWND(), WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

LRESULT WindowImplBase::MessageHandler(UINT message, WPARAM wParam, LPARAM, bool& handled) {
  if (message != WM_KEYDOWN) return 0;
  // Other keys leave handled as the caller set it.
  if (wParam == VK_ESCAPE) {
    Close(1);
    handled = true;
  } else if (wParam == VK_RETURN) {
    handled = true;  // Enter does nothing in these windows
  }
  return 0;
}

LRESULT WindowImplBase::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      OnCreate();
      return 0;
    case WM_CLOSE: {
      // handled starts TRUE, so an override that never touches it consumes WM_CLOSE.
      BOOL handled = TRUE;
      const LRESULT result = OnClose(message, wParam, lParam, handled);
      if (handled) return result;
      break;
    }
    case WM_NCCALCSIZE:  // no frame: the client area is the whole window
      return 0;
    case WM_NCPAINT:
      return 0;
    case WM_NCACTIVATE:
      if (::IsIconic(GetHWND())) break;
      // Returning TRUE when deactivating lets the change go ahead without the default drawing of
      // an inactive frame; a minimised window gets the default handling.
      return wParam == 0 ? TRUE : FALSE;
    case WM_NCHITTEST:
      return OnNcHitTest(lParam);
    case WM_GETMINMAXINFO:
      OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam));
      return 0;
    default:
      break;
  }
  LRESULT result = 0;
  if (m_PaintManager.MessageHandler(message, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(message, wParam, lParam);
}

}  // namespace vyrn::toolkit
