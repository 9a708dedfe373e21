#include "ui/pay_window_keeper.h"

#include <windows.h>

namespace vyrn {
namespace {

// The toolkit takes the caption bits off; the window is shown by its modal run.
constexpr DWORD kStyle = WS_POPUPWINDOW | WS_DLGFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

void destroy(const PayWindow& window) {
  if (::IsWindow(window.GetHWND())) ::DestroyWindow(window.GetHWND());
}

// A window that exists, or null.
HWND living(platform::WindowHandle window) {
  const HWND handle = static_cast<HWND>(window);
  return ::IsWindow(handle) ? handle : nullptr;
}

}  // namespace

PayWindowKeeper::PayWindowKeeper() = default;

PayWindowKeeper::~PayWindowKeeper() { discard(); }

std::unique_ptr<PayWindow> PayWindowKeeper::makeWindow(HWND owner) {
  auto window = std::make_unique<PayWindow>();
  // Owned from its creation when the game's window is known.
  if (!window->Create(owner, L"支付窗口", kStyle, WS_EX_WINDOWEDGE, PayWindow::kCentred, CW_USEDEFAULT,
                      CW_USEDEFAULT, CW_USEDEFAULT))
    return nullptr;
  window->m_PaintManager.ReserveLayeredSurface();
  return window;
}

void PayWindowKeeper::prepare(platform::WindowHandle owner) {
  // A game's window that goes takes (or leaves unowned) the window it owned.
  if (!showing_ && (!next_ || !::IsWindow(next_->GetHWND()))) next_ = makeWindow(living(owner));
}

void PayWindowKeeper::show(platform::WindowHandle owner, const std::string& qrText, const std::string& imagePath,
                           PayWindow::GameWatch watch) {
  // The game's window may have gone since it was found; a window cannot be
  // owned by a window that no longer exists, so it then opens on its own.
  const HWND ownerWindow = living(owner);
  prepare(ownerWindow);
  // Taken: the object goes when its modal run returns; nothing refers to it afterwards.
  const std::unique_ptr<PayWindow> window = std::move(next_);
  if (!window) return;
  showing_ = true;
  window->SetOwner(ownerWindow);
  window->showQrCode(qrText, imagePath);
  window->CenterWindow();
  window->watchGame(std::move(watch));
  window->ShowModal();
  showing_ = false;
  // A quit message ends the run with the window still open: close it before
  // the object goes.
  destroy(*window);
}

void PayWindowKeeper::discard() {
  if (next_) destroy(*next_);
  next_.reset();
}

}  // namespace vyrn
