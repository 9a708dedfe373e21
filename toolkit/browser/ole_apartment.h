#pragma once
// OLE on the calling thread for as long as the owner lives: hosted controls
// need it (in-place activation, clipboard, drag and drop) on the thread that
// creates them, which for the login window is a worker thread.

#include <ole2.h>

namespace vyrn::toolkit {

class OleApartment {
 public:
  OleApartment() : initialised_(SUCCEEDED(::OleInitialize(nullptr))) {}
  ~OleApartment() {
    if (initialised_) ::OleUninitialize();
  }
  OleApartment(const OleApartment&) = delete;
  OleApartment& operator=(const OleApartment&) = delete;
  // False on a thread that is already a multithreaded apartment.
  bool ready() const { return initialised_; }

 private:
  bool initialised_;
};

}  // namespace vyrn::toolkit
