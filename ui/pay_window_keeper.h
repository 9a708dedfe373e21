#pragma once
// The pay windows of one thread, which runs a message loop the whole time:
// the next one is made there ahead, hidden and undrawn, while the game plays,
// so that a payment waits only for its QR code and the window's picture. A
// hidden window on a thread that took no messages would hang every program
// that sends to all windows, so it is never kept on any other thread.
// Used on that thread only.

#include <memory>
#include <string>

#include <windows.h>

#include "platform/window_handle.h"
#include "ui/pay_window.h"

namespace vyrn {

class PayWindowKeeper {
 public:
  PayWindowKeeper();
  ~PayWindowKeeper();
  PayWindowKeeper(const PayWindowKeeper&) = delete;
  PayWindowKeeper& operator=(const PayWindowKeeper&) = delete;

  // Makes the next pay window, owned by owner when it is known (null: not
  // yet), unless one is waiting or showing.
  void prepare(platform::WindowHandle owner);
  // Shows a pay window owned by owner (null: no game window yet), centred
  // over it, with the QR code the game sent (Base64 PNG), written to
  // imagePath; runs it modally and returns once the player has closed it,
  // or once the watch closed it (PayWindow::watchGame). The next window is
  // made by a later prepare, once the game's side has its answer.
  void show(platform::WindowHandle owner, const std::string& qrText, const std::string& imagePath,
            PayWindow::GameWatch watch);
  // Destroys the waiting window (the launcher ends).
  void discard();

 private:
  static std::unique_ptr<PayWindow> makeWindow(HWND owner);

  std::unique_ptr<PayWindow> next_;
  // The modal run takes the thread's messages: a prepare among them must
  // not make a second window beside the one on the screen.
  bool showing_ = false;
};

}  // namespace vyrn
