#pragma once
// One drawing surface left by a window that comes again (the pay window) for
// the next window of its size. Fresh memory costs a page fault at each page's
// first touch: some 6 ms for a 900 x 535 surface on a virtual machine, as much
// as the rest of such a window's first paint. The surface is kept for a while
// only (a payment tried again comes within seconds), so a launcher that waits
// beside the game goes back to its idle memory.

#include <windows.h>

#include <mutex>

#include "toolkit/gdi_objects.h"

namespace vyrn::toolkit {

class SpareSurface {
 public:
  static constexpr DWORD kKeptMs = 30000;

  SpareSurface() = default;
  ~SpareSurface();
  SpareSurface(const SpareSurface&) = delete;
  SpareSurface& operator=(const SpareSurface&) = delete;

  // Takes the surface (leaving it empty) and keeps it for kKeptMs.
  void leave(DibSurface& surface);
  // Hands the kept surface over when it has that size; surface must be empty.
  void takeInto(DibSurface& surface, int width, int height);

  // The process's one spare.
  static SpareSurface& instance();

 private:
  static void CALLBACK onExpired(PTP_CALLBACK_INSTANCE, void* context, PTP_TIMER);

  std::mutex mutex_;
  DibSurface spare_;
  PTP_TIMER timer_ = nullptr;  // made at the first leave(); closed after its last callback
};

}  // namespace vyrn::toolkit
