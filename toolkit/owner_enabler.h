#pragma once
// Enables and disables the owner of a modal window, which may belong to
// another program (the game's window), without waiting on that program for
// long: EnableWindow sends the window WM_CANCELMODE or WM_ENABLE and waits
// until its thread has handled them, which a hung program never does. The
// calls on other threads' windows run in order on one worker, so the last
// request is the one that stays; the caller waits for its own up to a
// bound, answering what other threads send it meanwhile, and goes on
// without it after that.

#include <windows.h>

namespace vyrn::toolkit {

class OwnerEnabler {
 public:
  // A live program answers in a few milliseconds, a busy one within this.
  static constexpr DWORD kBoundMs = 500;

  // True once the window is enabled or disabled as asked; false when the
  // bound ran out first (the call then still comes, in its turn).
  static bool Enable(HWND window, bool enable, DWORD boundMs = kBoundMs);
};

}  // namespace vyrn::toolkit
