#include "toolkit/owner_enabler.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace vyrn::toolkit {
namespace {

struct Request {
  HWND window;
  bool enable;
};

// The calls still to make, and how many have been asked and made.
struct Queue {
  std::mutex lock;
  std::condition_variable made;
  std::deque<Request> pending;
  uint64_t asked = 0;
  uint64_t done = 0;
  bool working = false;
};

// Never freed: a worker held by a hung program may outlive everything else.
Queue& queue() {
  static Queue* const shared = new Queue;
  return *shared;
}

// Makes the calls in order, then ends; the next request starts another.
void work(Queue& calls) {
  std::unique_lock<std::mutex> hold(calls.lock);
  while (!calls.pending.empty()) {
    const Request next = calls.pending.front();
    calls.pending.pop_front();
    hold.unlock();
    ::EnableWindow(next.window, next.enable ? TRUE : FALSE);
    hold.lock();
    ++calls.done;
    calls.made.notify_all();
  }
  calls.working = false;
}

}  // namespace

bool OwnerEnabler::Enable(HWND window, bool enable, DWORD boundMs) {
  // A window of this thread answers at once, and a worker's call would
  // wait for this thread while this thread waits for the worker.
  if (::GetWindowThreadProcessId(window, nullptr) == ::GetCurrentThreadId()) {
    ::EnableWindow(window, enable ? TRUE : FALSE);
    return true;
  }
  Queue& calls = queue();
  std::unique_lock<std::mutex> hold(calls.lock);
  calls.pending.push_back({window, enable});
  const uint64_t ticket = ++calls.asked;
  if (!calls.working) {
    calls.working = true;
    std::thread([&calls] { work(calls); }).detach();
  }
  return calls.made.wait_for(hold, std::chrono::milliseconds(boundMs), [&] { return calls.done >= ticket; });
}

}  // namespace vyrn::toolkit
