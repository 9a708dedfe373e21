#pragma once
// One per skinned window: owns the control tree, lays it out, turns control
// changes into repaints of the layered window, hit-tests the mouse into
// clicks, and carries the window's notifiers and message filters. The
// static side holds the module instance and the per-thread message loop.

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/build_times.h"
#include "toolkit/dialog_builder.h"
#include "toolkit/gdi_canvas.h"
#include "toolkit/image_loader.h"
#include "toolkit/notify.h"

namespace vyrn::toolkit {

class CPaintManagerUI : public IControlHost {
 public:
  CPaintManagerUI() = default;
  ~CPaintManagerUI() override;
  CPaintManagerUI(const CPaintManagerUI&) = delete;
  CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

  // The module whose resources hold the skin (the program by default).
  static void SetInstance(HINSTANCE instance);
  static HINSTANCE GetInstance();
  static void SetResourcePath(std::wstring path);
  static std::wstring GetResourcePath();

  // Runs this thread's loop until WM_QUIT; each message is offered to
  // TranslateMessage first.
  static void MessageLoop();
  // The same, ending as well once the window is gone: a thread that exists
  // for one window ends with it.
  static void MessageLoop(HWND window);
  // The pre-filters of the window a message is for (or of the skinned
  // window that owns it); true when one consumed it.
  static bool TranslateMessage(const MSG* message);
  // Lays out and paints a window of this thread now when its first paint
  // is still to come.
  static void PaintPendingFirstFrame(HWND window);

  void Init(HWND window);
  HWND GetPaintWindow() const { return window_; }

  void SetWindowAttributes(const WindowAttributes& attributes);
  const WindowAttributes& GetWindowAttributes() const { return attributes_; }
  // Takes the tree; the first layout, its paint and "windowinit" follow from
  // the message loop, once the creator has placed and shown the window.
  void AttachDialog(std::unique_ptr<CControlUI> root);
  // For a window made ahead of its time, before AttachDialog: it is laid out
  // and drawn only as it is about to show, and holds no picture until then.
  void DeferFirstFrame() { firstFrameDeferred_ = true; }
  // Has the system make the layered window's own surface now, while nobody
  // waits for it, from one transparent pixel: drawing and showing it later
  // then costs only its picture.
  void ReserveLayeredSurface();
  CControlUI* GetRoot() const { return root_.get(); }
  CControlUI* FindControl(std::wstring_view name) const;
  CControlUI* FindControl(POINT client) const;

  void AddNotifier(INotifyUI* notifier);
  void AddPreMessageFilter(IMessageFilterUI* filter);
  void SendNotify(CControlUI* sender, const std::wstring& type, WPARAM wParam = 0, LPARAM lParam = 0);

  // The messages the manager handles for its window; true when handled.
  bool MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

  // What the window shows for file: pixels decoded elsewhere, not the file,
  // for the window's life (kept when it hides).
  void AddImage(const std::wstring& file, std::shared_ptr<const Bitmap> picture) {
    images_.put(file, std::move(picture));
  }
  // See ImageCache::prefetch (here of the window's layered image) and ImageCache::keepSkinImages.
  void PrefetchLayeredImage() { images_.prefetch(attributes_.layeredImage); }
  void KeepSkinImages(bool keep) { images_.keepSkinImages(keep); }

  void invalidate(const UiRect& rect) override;
  // Draws what changed and hands the whole surface to the layered window.
  void Render();
  // What the window shows, and how often it was drawn (tests, benchmarks).
  PixelView GetSurface() const { return {surface_.pixels(), surface_.width(), surface_.height()}; }
  unsigned GetRenderCount() const { return renderCount_; }
  // Where this window's way to the screen went (benchmarks); the skin's
  // part is noted by the window as it builds itself.
  void NoteSkinTimes(double packageMs, double layoutMs);
  const WindowBuildTimes& GetBuildTimes() const { return buildTimes_; }

 private:
  void PaintFirstFrame();
  void LayoutRoot();
  void PlaceHostedWindows(bool visible);
  void OnHidden();
  void OnShowing();
  void ReleaseDrawing();
  void OnMouse(UINT message, LPARAM lParam);

  HWND window_ = nullptr;
  WindowAttributes attributes_;
  std::unique_ptr<CControlUI> root_;
  std::vector<INotifyUI*> notifiers_;
  std::vector<IMessageFilterUI*> preFilters_;
  ImageCache images_;
  TextRenderer text_;
  DibSurface surface_;
  UiRect dirty_;
  bool repaintPosted_ = false;
  unsigned renderCount_ = 0;
  bool initialised_ = false;  // "windowinit" sent
  bool firstFrameDeferred_ = false;
  CControlUI* pressed_ = nullptr;
  bool layeredWhileHidden_ = false;
  WindowBuildTimes buildTimes_;
};

}  // namespace vyrn::toolkit
