#pragma once
// The browser host's COM helpers: the reference owner every layer shares,
// the identity test and an owner for variants, so every path releases what
// it was handed.

#include <oleauto.h>
#include <unknwn.h>

#include "platform/com_ptr.h"

namespace vyrn::toolkit {

using platform::ComPtr;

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
