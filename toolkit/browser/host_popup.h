#pragma once
// The native window a hosted control lives in. A skinned window is drawn
// with UpdateLayeredWindow, which shows none of its child windows, so the
// control gets a plain popup owned by the skinned window instead: it sits over
// the control's rectangle on the screen and follows the owner when it moves,
// hides, shows or is minimised (owned windows hide with a minimised owner).
// A close asked of the popup (Alt+F4 in the page) goes to the owner.

#include <windows.h>

#include <functional>

namespace vyrn::toolkit {

class HostPopup {
 public:
  HostPopup() = default;
  ~HostPopup();
  HostPopup(const HostPopup&) = delete;
  HostPopup& operator=(const HostPopup&) = delete;

  // Creates the hidden popup, owned by owner. False when it cannot be made.
  bool create(HWND owner);
  HWND handle() const { return window_; }

  // Places the popup over rect (the owner's client coordinates) and shows it
  // when visible is set, without taking the activation from the owner.
  void place(const RECT& clientRect, bool visible);

  // Called with the new client size whenever the popup is resized.
  void setResizeHandler(std::function<void(int width, int height)> handler) { onResize_ = std::move(handler); }

 private:
  // Directly above the owner in the z-order, where a shown owned window
  // belongs (Wine can leave it under an owner that was stacked later).
  // Checked when it appears and on a timer.
  void keepAboveOwner();
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HWND window_ = nullptr;
  HWND owner_ = nullptr;
  std::function<void(int, int)> onResize_;
};

}  // namespace vyrn::toolkit
