#pragma once
// Owner of one reference to a COM-style object (anything with AddRef and
// Release): Windows' own interfaces and the 7-Zip module's alike.

#include <utility>

namespace vyrn::platform {

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes a new reference on object.
  explicit ComPtr(T* object) : object_(object) {
    if (object_ != nullptr) object_->AddRef();
  }
  ~ComPtr() { reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // For out parameters that hand over a reference already taken.
  void** out() {
    reset();
    return reinterpret_cast<void**>(&object_);
  }
  // The same for calls that take a typed T**.
  T** put() {
    reset();
    return &object_;
  }
  void reset() {
    if (object_ != nullptr) std::exchange(object_, nullptr)->Release();
  }

 private:
  T* object_ = nullptr;
};

}  // namespace vyrn::platform
