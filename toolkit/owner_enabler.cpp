#include "toolkit/owner_enabler.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/win32/unique_handle.h"

namespace vyrn::toolkit {
namespace {

using platform::win32::UniqueHandle;

struct Request {
  HWND window;
  bool enable;
  std::shared_ptr<UniqueHandle> made;  // set once the call returned
};

// The calls still to make, for the one worker.
struct Queue {
  std::mutex lock;
  std::condition_variable asked;
  std::deque<Request> pending;
  bool started = false;
};

// Never freed: a worker held by a hung program may outlive everything else.
Queue& queue() {
  static Queue* const shared = new Queue;
  return *shared;
}

// Makes the calls in order, for the rest of the process: a thread made at
// every payment would cost the payment its start.
void work(Queue& calls) {
  std::unique_lock<std::mutex> hold(calls.lock);
  for (;;) {
    calls.asked.wait(hold, [&] { return !calls.pending.empty(); });
    const Request next = calls.pending.front();
    calls.pending.pop_front();
    hold.unlock();
    ::EnableWindow(next.window, next.enable ? TRUE : FALSE);
    ::SetEvent(next.made->get());
    hold.lock();
  }
}

}  // namespace

bool OwnerEnabler::Enable(HWND window, bool enable, DWORD boundMs) {
  // A window of this thread answers at once, and a worker's call would
  // wait for this thread while this thread waits for the worker.
  if (::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId()) {
    ::EnableWindow(window, enable ? TRUE : FALSE);
    return true;
  }
  const auto made = std::make_shared<UniqueHandle>(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!*made) {
    ::EnableWindow(window, enable ? TRUE : FALSE);
    return true;
  }
  Queue& calls = queue();
  {
    const std::lock_guard<std::mutex> hold(calls.lock);
    calls.pending.push_back({window, enable, made});
    if (!calls.started) {
      calls.started = true;
      std::thread([&calls] { work(calls); }).detach();
    }
  }
  calls.asked.notify_one();
  // Messages other threads send here are answered meanwhile, as SendMessage
  // does while it waits: the owner's program may be sending to this thread's
  // windows as it handles the call (its window going, say).
  const ULONGLONG deadline = ::GetTickCount64() + boundMs;
  for (;;) {
    const ULONGLONG now = ::GetTickCount64();
    const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    const HANDLE wait = made->get();
    const DWORD woken = ::MsgWaitForMultipleObjects(1, &wait, FALSE, left, QS_SENDMESSAGE);
    if (woken == WAIT_OBJECT_0) return true;
    if (woken != WAIT_OBJECT_0 + 1) return false;
    MSG message;
    ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

}  // namespace vyrn::toolkit
