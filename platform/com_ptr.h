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
  void** putVoid() {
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
  // Hands the reference to the caller (an out parameter of ours).
  T* detach() { return std::exchange(object_, nullptr); }

  // The object's Other face, or none.
  template <typename Other, typename Iid>
  ComPtr<Other> as(const Iid& iid) const {
    ComPtr<Other> other;
    if (object_ != nullptr) object_->QueryInterface(iid, other.putVoid());
    return other;
  }

 private:
  T* object_ = nullptr;
};

}  // namespace vyrn::platform
