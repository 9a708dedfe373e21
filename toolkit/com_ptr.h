#pragma once
// Owners for COM references and variants, so every path releases what it
// was handed.

#include <oleauto.h>
#include <unknwn.h>

#include <utility>

namespace vyrn::toolkit {

template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes a reference of its own on object.
  explicit ComPtr(Interface* object) : object_(object) {
    if (object_) object_->AddRef();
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

  Interface* get() const { return object_; }
  Interface* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // For calls that hand out a reference already taken.
  Interface** put() {
    reset();
    return &object_;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }
  void reset() {
    if (object_) std::exchange(object_, nullptr)->Release();
  }
  // Hands the reference to the caller (an out parameter of ours).
  Interface* detach() { return std::exchange(object_, nullptr); }

  // The object's Other face, or none.
  template <typename Other>
  ComPtr<Other> as(REFIID iid) const {
    ComPtr<Other> other;
    if (object_) object_->QueryInterface(iid, other.putVoid());
    return other;
  }

 private:
  Interface* object_ = nullptr;
};

// True when both pointers lead to the same COM object (same IUnknown).
inline bool sameComObject(IUnknown* first, IUnknown* second) {
  if (!first || !second) return first == second;
  ComPtr<IUnknown> a, b;
  first->QueryInterface(IID_IUnknown, a.putVoid());
  second->QueryInterface(IID_IUnknown, b.putVoid());
  return a && a.get() == b.get();
}

class UniqueVariant {
 public:
  UniqueVariant() { ::VariantInit(&value_); }
  ~UniqueVariant() { ::VariantClear(&value_); }
  UniqueVariant(const UniqueVariant&) = delete;
  UniqueVariant& operator=(const UniqueVariant&) = delete;
  VARIANT* get() { return &value_; }

 private:
  VARIANT value_;
};

}  // namespace vyrn::toolkit
