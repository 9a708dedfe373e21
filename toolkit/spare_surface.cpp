#include "toolkit/spare_surface.h"

namespace vyrn::toolkit {

SpareSurface::~SpareSurface() {
  if (!timer_) return;
  ::SetThreadpoolTimer(timer_, nullptr, 0, 0);
  ::WaitForThreadpoolTimerCallbacks(timer_, TRUE);
  ::CloseThreadpoolTimer(timer_);
}

SpareSurface& SpareSurface::instance() {
  static SpareSurface spare;
  return spare;
}

void SpareSurface::leave(DibSurface& surface) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Made by the first surface kept: under Wine a timer costs a thread, which
  // a process that never keeps one should not pay.
  if (!timer_) timer_ = ::CreateThreadpoolTimer(&SpareSurface::onExpired, this, nullptr);
  // Without a timer nothing would give the memory back: the surface goes.
  if (!timer_) {
    surface.release();
    return;
  }
  spare_.swap(surface);
  surface.release();
  ULARGE_INTEGER due{};
  due.QuadPart = static_cast<ULONGLONG>(-static_cast<LONGLONG>(kKeptMs) * 10000);  // relative, in 100 ns
  FILETIME dueTime{due.LowPart, due.HighPart};
  ::SetThreadpoolTimer(timer_, &dueTime, 0, 1000);
}

void SpareSurface::takeInto(DibSurface& surface, int width, int height) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (spare_.width() == width && spare_.height() == height) surface.swap(spare_);
}

void CALLBACK SpareSurface::onExpired(PTP_CALLBACK_INSTANCE, void* context, PTP_TIMER) {
  auto* self = static_cast<SpareSurface*>(context);
  const std::lock_guard<std::mutex> lock(self->mutex_);
  self->spare_.release();
}

}  // namespace vyrn::toolkit
