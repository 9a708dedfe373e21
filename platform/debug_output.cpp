/*
 * Sends each line to the native debug output, then to the log file, then to a test observer when
 * one is set.
 */
#include "platform/debug_output.h"

#include <atomic>
#include <mutex>

#include "platform/log_file.h"

namespace vyrn::platform {

void writeDebugLineNative(const std::string& line);
void writeDebugLineNativeWide(const std::wstring& line);

namespace {
std::mutex& observerMutex() {
  static std::mutex mutex;
  return mutex;
}
// Function-local statics exist on first use, whatever the order of static initialisation.
DebugObserver& observerSlot() {
  static DebugObserver observer;
  return observer;
}
// Lines are many (speed notices among them) and observers are for tests:
// without one, a line takes no lock.
std::atomic<bool> gObserved{false};

void notifyObserver(const DebugLine& line) {
  std::lock_guard<std::mutex> lock(observerMutex());
  if (observerSlot()) observerSlot()(line);
}
}  // namespace

void setDebugObserver(DebugObserver observer) {
  std::lock_guard<std::mutex> lock(observerMutex());
  observerSlot() = std::move(observer);
  // Stored under the lock after the slot changes; a line that reads a stale true still finds the
  // slot empty in notifyObserver, which checks it again.
  gObserved.store(static_cast<bool>(observerSlot()), std::memory_order_release);
}

void debugOutput(const std::string& line) {
  writeDebugLineNative(line);
  logFileLine(line);
  if (gObserved.load(std::memory_order_acquire)) notifyObserver(DebugLine{false, line, {}});
}

void debugOutputWide(const std::wstring& line) {
  writeDebugLineNativeWide(line);
  logFileLineWide(line);
  if (gObserved.load(std::memory_order_acquire)) notifyObserver(DebugLine{true, {}, line});
}

}  // namespace vyrn::platform
