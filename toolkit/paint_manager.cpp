#include "toolkit/paint_manager.h"

#include <windowsx.h>

#include <algorithm>
#include <mutex>

#include "toolkit/translate_accelerator.h"

namespace vyrn::toolkit {
namespace {

// Repaints and the first layout wait for the loop, so a burst of changes
// costs one paint and the creator can place the window first.
constexpr UINT kRepaintMessage = WM_APP + 0x3F00;
constexpr UINT kFirstLayoutMessage = WM_APP + 0x3F01;

HINSTANCE moduleInstance = nullptr;
std::mutex resourcePathMutex;
std::wstring resourcePath;

// The skinned windows of this thread, for pre-translation.
thread_local std::vector<CPaintManagerUI*> threadManagers;

CPaintManagerUI* managerOf(HWND window) {
  for (CPaintManagerUI* manager : threadManagers)
    if (manager->GetPaintWindow() == window) return manager;
  return nullptr;
}

// The skinned window a message belongs to: its own top-level window, or the
// nearest one up the chain of owners (a popup a control keeps).
CPaintManagerUI* nearestManager(HWND target) {
  for (HWND walk = ::GetAncestor(target, GA_ROOT); walk; walk = ::GetWindow(walk, GW_OWNER))
    if (CPaintManagerUI* manager = managerOf(walk)) return manager;
  return nullptr;
}

}  // namespace

CPaintManagerUI::~CPaintManagerUI() {
  threadManagers.erase(std::remove(threadManagers.begin(), threadManagers.end(), this), threadManagers.end());
}

void CPaintManagerUI::SetInstance(HINSTANCE instance) { moduleInstance = instance; }

HINSTANCE CPaintManagerUI::GetInstance() {
  return moduleInstance ? moduleInstance : ::GetModuleHandleW(nullptr);
}

void CPaintManagerUI::SetResourcePath(std::wstring path) {
  std::lock_guard<std::mutex> lock(resourcePathMutex);
  resourcePath = std::move(path);
}

std::wstring CPaintManagerUI::GetResourcePath() {
  std::lock_guard<std::mutex> lock(resourcePathMutex);
  return resourcePath;
}

void CPaintManagerUI::MessageLoop() { MessageLoop(nullptr); }

void CPaintManagerUI::MessageLoop(HWND window) {
  MSG message{};
  // A window is destroyed by its own thread, inside a dispatch of this loop.
  while ((!window || ::IsWindow(window)) && ::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (!TranslateMessage(&message)) {
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
}

bool CPaintManagerUI::TranslateMessage(const MSG* message) {
  if (!message->hwnd) return false;
  // Hosted controls (a web page) see their keys before the window's filters.
  if (translateAccelerator(const_cast<MSG*>(message))) return true;
  CPaintManagerUI* manager = nearestManager(message->hwnd);
  if (!manager) return false;
  // A filter may close its window, which may end its manager: walk a copy.
  const std::vector<IMessageFilterUI*> filters = manager->preFilters_;
  for (IMessageFilterUI* filter : filters) {
    bool handled = false;
    filter->MessageHandler(message->message, message->wParam, message->lParam, handled);
    if (handled) return true;
  }
  return false;
}

void CPaintManagerUI::PaintPendingFirstFrame(HWND window) {
  if (CPaintManagerUI* manager = managerOf(window)) manager->PaintFirstFrame();
}

void CPaintManagerUI::Init(HWND window) {
  window_ = window;
  threadManagers.push_back(this);
}

void CPaintManagerUI::SetWindowAttributes(const WindowAttributes& attributes) {
  attributes_ = attributes;
  if (attributes_.hasDefaultFont) text_.setFont(attributes_.defaultFont);
}

void CPaintManagerUI::AttachDialog(std::unique_ptr<CControlUI> root) {
  root_ = std::move(root);
  if (!root_) return;
  root_->SetHost(this);
  if (!firstFrameDeferred_) ::PostMessageW(window_, kFirstLayoutMessage, 0, 0);
}

void CPaintManagerUI::ReserveLayeredSurface() {
  RECT client{};
  ::GetClientRect(window_, &client);
  // Never drawn: its pages are not even touched, only one pixel is read.
  DibSurface transparent;
  if (transparent.resize(client.right, client.bottom))
    updateLayeredWindow(window_, transparent, RECT{0, 0, 1, 1}, 255);
}

CControlUI* CPaintManagerUI::FindControl(std::wstring_view name) const {
  return root_ ? root_->FindControl(name) : nullptr;
}

CControlUI* CPaintManagerUI::FindControl(POINT client) const {
  return root_ ? root_->FindControlAt(client.x, client.y) : nullptr;
}

void CPaintManagerUI::NoteSkinTimes(double packageMs, double layoutMs) {
  buildTimes_.packageMs = packageMs;
  buildTimes_.layoutMs = layoutMs;
}

void CPaintManagerUI::AddNotifier(INotifyUI* notifier) { notifiers_.push_back(notifier); }

void CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) { preFilters_.push_back(filter); }

void CPaintManagerUI::SendNotify(CControlUI* sender, const std::wstring& type, WPARAM wParam, LPARAM lParam) {
  TNotifyUI msg{type, sender, wParam, lParam};
  for (INotifyUI* notifier : notifiers_) notifier->Notify(msg);
}

void CPaintManagerUI::invalidate(const UiRect& rect) {
  dirty_ = dirty_.unite(rect);
  if (!repaintPosted_ && window_ && initialised_) repaintPosted_ = ::PostMessageW(window_, kRepaintMessage, 0, 0);
}

void CPaintManagerUI::PaintFirstFrame() {
  if (initialised_ || !root_) return;
  initialised_ = true;
  const Stopwatch painting;
  const double decodedBefore = images_.decodeMs();
  LayoutRoot();
  dirty_ = {0, 0, 1 << 20, 1 << 20};
  Render();
  buildTimes_.imagesMs = images_.decodeMs();
  buildTimes_.firstPaintMs = painting.elapsedMs() - (images_.decodeMs() - decodedBefore);
  PlaceHostedWindows(::IsWindowVisible(window_));
  SendNotify(root_.get(), L"windowinit");
}

void CPaintManagerUI::LayoutRoot() {
  if (!root_) return;
  RECT client{};
  ::GetClientRect(window_, &client);
  root_->SetPos({0, 0, client.right, client.bottom});
}

void CPaintManagerUI::Render() {
  repaintPosted_ = false;
  RECT client{};
  ::GetClientRect(window_, &client);
  if (!root_ || client.right <= 0 || client.bottom <= 0) return;
  if (surface_.width() != client.right || surface_.height() != client.bottom) {
    if (!surface_.resize(client.right, client.bottom)) return;
    dirty_ = {0, 0, client.right, client.bottom};
  }
  if (dirty_.empty()) return;
  GdiCanvas canvas({surface_.pixels(), surface_.width(), surface_.height()}, images_, text_);
  canvas.setClip(dirty_);
  dirty_ = {};
  canvas.clear();
  ++renderCount_;
  const UiRect whole{0, 0, surface_.width(), surface_.height()};
  if (!attributes_.layeredImage.empty()) canvas.drawBackground(attributes_.layeredImage, whole);
  root_->DoPaint(canvas, canvas.clip());

  // Only the changed part needs to travel to the screen.
  const UiRect& changed = canvas.clip();
  const RECT dirty{changed.left, changed.top, changed.right, changed.bottom};
  updateLayeredWindow(window_, surface_, dirty, static_cast<BYTE>(attributes_.layeredOpacity));
}

// A hidden window (the launcher's, for the whole game) keeps no pictures,
// and no layered surface either: the system keeps one per layered window,
// shown or not.
void CPaintManagerUI::OnHidden() {
  ReleaseDrawing();
  const LONG_PTR style = ::GetWindowLongPtrW(window_, GWL_EXSTYLE);
  if (style & WS_EX_LAYERED) {
    ::SetWindowLongPtrW(window_, GWL_EXSTYLE, style & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
    layeredWhileHidden_ = true;
  }
}

// Layered again and drawn anew before the window appears.
void CPaintManagerUI::OnShowing() {
  if (layeredWhileHidden_) {
    ::SetWindowLongPtrW(window_, GWL_EXSTYLE, ::GetWindowLongPtrW(window_, GWL_EXSTYLE) | WS_EX_LAYERED);
    layeredWhileHidden_ = false;
  }
  if (firstFrameDeferred_) PaintFirstFrame();
  if (initialised_ && !surface_.pixels()) Render();
}

void CPaintManagerUI::ReleaseDrawing() {
  surface_.release();
  images_.clear();
}

void CPaintManagerUI::PlaceHostedWindows(bool visible) {
  if (!root_) return;
  POINT origin{0, 0};
  ::ClientToScreen(window_, &origin);
  HostPlacement placement{window_, origin.x, origin.y, visible && !::IsIconic(window_)};
  root_->OnHostPlacement(placement);
}

void CPaintManagerUI::OnMouse(UINT message, LPARAM lParam) {
  const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) {
    CControlUI* control = FindControl(point);
    if (control && (control->GetClass() == L"Button" || control->GetClass() == L"Option")) {
      pressed_ = control;
      ::SetCapture(window_);
    }
    return;
  }
  // Button up: a click only when it ends over the button it began on.
  CControlUI* pressed = std::exchange(pressed_, nullptr);
  if (!pressed) return;
  ::ReleaseCapture();
  if (pressed->IsVisible() && pressed->GetPos().contains(point.x, point.y)) SendNotify(pressed, L"click");
}

bool CPaintManagerUI::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  result = 0;
  switch (message) {
    case kFirstLayoutMessage:
      PaintFirstFrame();
      return true;
    case kRepaintMessage:
      Render();
      return true;
    case WM_PAINT: {
      // The layered surface is the picture; nothing to paint here.
      PAINTSTRUCT paint;
      ::BeginPaint(window_, &paint);
      ::EndPaint(window_, &paint);
      return true;
    }
    case WM_SIZE:
      if (initialised_ && wParam != SIZE_MINIMIZED) LayoutRoot();
      PlaceHostedWindows(::IsWindowVisible(window_));
      return false;
    case WM_WINDOWPOSCHANGED:
      PlaceHostedWindows(::IsWindowVisible(window_));
      if (reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_HIDEWINDOW) OnHidden();
      return false;
    case WM_SHOWWINDOW:  // sent before the window's visibility changes
      PlaceHostedWindows(wParam != 0);
      if (wParam != 0) OnShowing();
      return false;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
      OnMouse(message, lParam);
      return false;
    case WM_NCDESTROY:  // the handle may be reused: this manager no longer answers for it
      threadManagers.erase(std::remove(threadManagers.begin(), threadManagers.end(), this), threadManagers.end());
      // The controls go with their window, hosted ones (a browser) included,
      // even when the window's object lives on.
      pressed_ = nullptr;
      root_.reset();
      ReleaseDrawing();
      images_.forgetGiven();
      return false;
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lParam) != window_) pressed_ = nullptr;
      return false;
    default:
      return false;
  }
}

}  // namespace vyrn::toolkit
