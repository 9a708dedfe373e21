#pragma once
// A skinned-window stand-in for the browser tests, and browser events built
// the way the WebBrowser control raises them.

#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/browser/com_support.h"

namespace vyrn::test {

// A layered top-level window drawn with UpdateLayeredWindow (one opaque
// colour), like the login window: child windows would not show in it.
class LayeredWindow {
 public:
  LayeredWindow(int left, int top, int width, int height);
  ~LayeredWindow();
  LayeredWindow(const LayeredWindow&) = delete;
  LayeredWindow& operator=(const LayeredWindow&) = delete;
  HWND handle() const { return window_; }

 private:
  HWND window_ = nullptr;
};

// A 32-bit top-down DIB section of the size, its pixels at *bits.
HBITMAP createTopDownDib(HDC dc, int width, int height, void** bits);

// Pumps the thread's messages until done() holds; false on time-out.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Arguments of one browser event in declared order; owns its strings.
class BrowserEvent {
 public:
  BrowserEvent() = default;
  BrowserEvent(const BrowserEvent&) = delete;
  BrowserEvent& operator=(const BrowserEvent&) = delete;
  ~BrowserEvent();

  BrowserEvent& dispatch(IDispatch* object);
  BrowserEvent& dispatchOut(IDispatch** object);
  BrowserEvent& urlByRef(const std::wstring& url);  // a VARIANT holding a BSTR, by reference
  BrowserEvent& emptyByRef();
  BrowserEvent& text(const std::wstring& value);  // a plain BSTR
  BrowserEvent& number(LONG value);
  BrowserEvent& boolean(VARIANT_BOOL value);
  BrowserEvent& boolOut(VARIANT_BOOL* value);

  HRESULT raise(IDispatch* sink, DISPID id, REFIID iid = IID_NULL);

 private:
  VARIANT& add(VARTYPE type);

  std::vector<VARIANT> arguments_;
  std::vector<VARIANT*> referenced_;  // heap variants the by-reference ones point at
  std::vector<BSTR> strings_;
};

}  // namespace vyrn::test
