#pragma once
// A native window bound to an object: class registration, creation, closing
// with a result code, centring, and the modal run.

#include <windows.h>

#include <string>

namespace vyrn::toolkit {

class CWindowWnd {
 public:
  CWindowWnd() = default;
  virtual ~CWindowWnd() = default;
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;

  HWND GetHWND() const { return hwnd_; }
  operator HWND() const { return hwnd_; }

  // As x (y is then ignored): made where CenterWindow would place it, once
  // the window knows its size, so it is not moved after it is made.
  static constexpr int kCentred = CW_USEDEFAULT + 1;

  // Registers the class on first use. Null when the window cannot be made.
  HWND Create(HWND parent, const wchar_t* name, DWORD style, DWORD exStyle, int x = CW_USEDEFAULT,
              int y = CW_USEDEFAULT, int cx = CW_USEDEFAULT, int cy = CW_USEDEFAULT, HMENU menu = nullptr);
  void ShowWindow(bool show = true, bool takeFocus = true);
  // Shows the window and pumps this thread's messages until it is destroyed
  // (or a quit message arrives, which is posted again); the owner is
  // disabled meanwhile and enabled again by whatever closes the window (its
  // button, Escape, Alt+F4, a close sent from outside, its destruction).
  // The owner's enable and disable wait on its program only so long
  // (OwnerEnabler). Returns the result code of the close request.
  UINT ShowModal();
  // Gives the window another owner (null: none), topmost with a topmost
  // one; during a modal run the new owner is disabled in the old one's
  // place, and a living old one enabled.
  void SetOwner(HWND owner);
  // Posts WM_CLOSE carrying result as its wParam, while the window exists.
  void Close(UINT result = IDOK);
  // Over the owner when it has one that is not minimised, else in the middle
  // of the work area; kept inside the work area of the owner's monitor (the
  // primary one without an owner). Create with kCentred places the same way.
  void CenterWindow();

 protected:
  virtual std::wstring GetWindowClassName() const = 0;
  virtual UINT GetClassStyle() const { return CS_DBLCLKS; }
  // Before the native window is made: a window that knows its own style and
  // size by then is created with them, and the system has nothing to redo.
  virtual void PrepareCreate(DWORD& style, DWORD& exStyle, int& cx, int& cy) {}
  virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // After WM_NCDESTROY; the handle is already gone.
  virtual void OnFinalMessage(HWND hwnd) {}

 private:
  bool RegisterWindowClass();
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // Enables the owner a modal run disabled and, when this window is the
  // player's, activates it; once.
  void ReleaseModalOwner();

  HWND hwnd_ = nullptr;
  HWND modalOwner_ = nullptr;  // disabled by the modal run under way
  bool inModalRun_ = false;
  UINT modalResult_ = 0;
};

}  // namespace vyrn::toolkit
