/*
 * Provides the browser tests with a layered popup window painted one opaque colour, a top-down
 * 32-bit DIB helper, a message pump that waits on a condition, and BrowserEvent, which gathers
 * event arguments as VARIANTs and invokes an IDispatch sink with them. BrowserEvent's calls chain
 * in declared argument order, and raise reverses that order because DISPPARAMS lists the last
 * argument first. Every BSTR and heap VARIANT it allocates is released only by its destructor, so
 * a temporary event stays valid through a chained raise.
 */
#include "browser/browser_test_support.h"

#include <algorithm>

#include "toolkit/paint_manager.h"

namespace vyrn::test {
namespace {

constexpr wchar_t kClassName[] = L"VyrnLayeredTestWindow";

void registerClass() {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = ::DefWindowProcW;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClassName;
  ::RegisterClassExW(&windowClass);
}

// Fills the window's pixels with one opaque colour through UpdateLayeredWindow.
void drawLayered(HWND window, int width, int height) {
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  HDC memory = ::CreateCompatibleDC(screen);
  HBITMAP bitmap = createTopDownDib(screen, width, height, &bits);
  // Skipped when the DIB could not be made. The top byte 0xFF is the alpha, so each pixel is
  // opaque under the per-pixel blend below.
  if (bits) std::fill_n(static_cast<DWORD*>(bits), width * height, 0xFF203A5Cu);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  POINT source{0, 0};
  SIZE size{width, height};
  // A constant alpha of 255 leaves each pixel's own alpha unscaled.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ::UpdateLayeredWindow(window, screen, nullptr, &size, memory, &source, 0, &blend, ULW_ALPHA);
  ::SelectObject(memory, old);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
  ::ReleaseDC(nullptr, screen);
}

}  // namespace

HBITMAP createTopDownDib(HDC dc, int width, int height, void** bits) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the rows top-down, so the first row starts at *bits.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  return ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

LayeredWindow::LayeredWindow(int left, int top, int width, int height) {
  // Runs on every construction; a repeated RegisterClassExW on an existing class fails, and its
  // result is ignored, so every window uses the first registration.
  registerClass();
  window_ = ::CreateWindowExW(WS_EX_LAYERED, kClassName, L"Vyrn", WS_POPUP | WS_CLIPCHILDREN, left, top, width,
                              height, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
  // A layered window shows only what UpdateLayeredWindow gave it, so the pixels are set before the
  // window is shown.
  drawLayered(window_, width, height);
  ::ShowWindow(window_, SW_SHOW);
}

LayeredWindow::~LayeredWindow() {
  if (window_) ::DestroyWindow(window_);
}

bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // done() is checked before any wait, so a condition that already holds returns true at once.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // A message the toolkit handled is not translated or dispatched a second time.
      if (toolkit::CPaintManagerUI::TranslateMessage(&message)) continue;  // as the toolkit's loop does
      ::TranslateMessage(&message);
      ::DispatchMessageW(&message);
    }
  }
  return true;
}

BrowserEvent::~BrowserEvent() {
  for (VARIANT* value : referenced_) delete value;
  // This frees the BSTRs inside the referenced VARIANTs too, so those VARIANTs are deleted without
  // VariantClear and each string is freed exactly once.
  for (BSTR value : strings_) ::SysFreeString(value);
}

VARIANT& BrowserEvent::add(VARTYPE type) {
  VARIANT value;
  ::VariantInit(&value);
  value.vt = type;
  arguments_.push_back(value);
  // The reference lasts only until the next add, since push_back may reallocate; each caller sets
  // its field at once.
  return arguments_.back();
}

BrowserEvent& BrowserEvent::dispatch(IDispatch* object) {
  add(VT_DISPATCH).pdispVal = object;
  return *this;
}
BrowserEvent& BrowserEvent::dispatchOut(IDispatch** object) {
  add(VT_BYREF | VT_DISPATCH).ppdispVal = object;
  return *this;
}
BrowserEvent& BrowserEvent::urlByRef(const std::wstring& url) {
  auto* inner = new VARIANT;
  ::VariantInit(inner);
  inner->vt = VT_BSTR;
  inner->bstrVal = ::SysAllocString(url.c_str());
  strings_.push_back(inner->bstrVal);
  referenced_.push_back(inner);
  add(VT_BYREF | VT_VARIANT).pvarVal = inner;
  return *this;
}
BrowserEvent& BrowserEvent::emptyByRef() {
  auto* inner = new VARIANT;
  ::VariantInit(inner);
  referenced_.push_back(inner);
  add(VT_BYREF | VT_VARIANT).pvarVal = inner;
  return *this;
}
BrowserEvent& BrowserEvent::text(const std::wstring& value) {
  BSTR copy = ::SysAllocString(value.c_str());
  strings_.push_back(copy);
  add(VT_BSTR).bstrVal = copy;
  return *this;
}
BrowserEvent& BrowserEvent::number(LONG value) {
  add(VT_I4).lVal = value;
  return *this;
}
BrowserEvent& BrowserEvent::boolean(VARIANT_BOOL value) {
  add(VT_BOOL).boolVal = value;
  return *this;
}
BrowserEvent& BrowserEvent::boolOut(VARIANT_BOOL* value) {
  add(VT_BYREF | VT_BOOL).pboolVal = value;
  return *this;
}

HRESULT BrowserEvent::raise(IDispatch* sink, DISPID id, REFIID iid) {
  // A shallow reverse copy: dispatch(browser).urlByRef(url) becomes {url, browser}, the pointers
  // inside unchanged.
  std::vector<VARIANT> lastFirst(arguments_.rbegin(), arguments_.rend());
  // No named arguments; an empty event passes a null array with a count of 0.
  DISPPARAMS params{lastFirst.empty() ? nullptr : lastFirst.data(), nullptr, static_cast<UINT>(lastFirst.size()), 0};
  // No result or exception info is collected; the sink's HRESULT is returned as it is.
  return sink->Invoke(id, iid, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

}  // namespace vyrn::test
