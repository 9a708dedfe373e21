#pragma once
// COM (a single-threaded apartment) on the calling thread for as long as the
// owner lives. Every successful initialisation is undone, so a thread that
// ends leaves no apartment behind and the apartment's in-process servers are
// unloaded with it.

#include <objbase.h>

namespace vyrn::platform {

class ComApartment {
 public:
  ComApartment() : ok_(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~ComApartment() { release(); }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  // False on a thread that is already a multithreaded apartment.
  bool ok() const { return ok_; }
  void release() {
    if (ok_) ::CoUninitialize();
    ok_ = false;
  }

 private:
  bool ok_;
};

}  // namespace vyrn::platform
