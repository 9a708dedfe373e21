// Start-up and repaint figures of the skinned main window.
//   startup_bench bare PNG                   a bare program: one 980 x 520 layered window painted once from PNG
//   startup_bench drive LAUNCHER PNG ROUNDS  starts the launcher and the bare program in turn; prints the
//                                            milliseconds until each shows its window's pixels on the screen
//   startup_bench repaint ROUNDS             median cost of one progress repaint of the main layout, and of
//                                            the system's own update of the same rectangle
//   startup_bench breakdown LAYOUT ROUNDS [QR_PNG]
//                                            ROUNDS windows of a layout of the skin package, one after the
//                                            other in this process, as the launcher makes them: where the
//                                            first and the later ones spend their time on the way to the
//                                            screen (skin package, layout, images, first paint); with QR_PNG
//                                            the label "qrcode" shows that file, as a pay window does

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_clock.h"
#include "toolkit/disk_file.h"
#include "toolkit/gdi_objects.h"
#include "toolkit/image_loader.h"
#include "toolkit/window_impl_base.h"

namespace {

using namespace vyrn::toolkit;
using vyrn::bench::median;
using vyrn::bench::nowMs;

int bare(const wchar_t* png) {
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = ::DefWindowProcW;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"VyrnBareLayered";
  ::RegisterClassExW(&windowClass);
  HWND window = ::CreateWindowExW(WS_EX_LAYERED, L"VyrnBareLayered", L"bare", WS_POPUP, 150, 140, 980, 520, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
  auto bytes = readDiskFile(png);
  auto image = bytes ? decodeImage(bytes->data(), bytes->size()) : std::nullopt;
  if (!window || !image) return 1;
  DibSurface surface;
  surface.resize(image->width, image->height);
  std::copy(image->pixels.begin(), image->pixels.end(), surface.pixels());
  ::ShowWindow(window, SW_SHOW);
  updateLayeredWindow(window, surface, RECT{0, 0, image->width, image->height}, 255);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
  return 0;
}

// Milliseconds from the start of the program until the screen shows an
// opaque pixel of its window (the middle of it, where both are opaque).
double timeToFirstPaint(std::wstring commandLine, const wchar_t* className) {
  HDC screen = ::GetDC(nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const double start = nowMs();
  if (!::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return -1;
  double result = -1;
  COLORREF desktop = CLR_INVALID;
  while (nowMs() - start < 30000) {
    HWND window = ::FindWindowW(className, nullptr);
    RECT rect{};
    if (window && ::IsWindowVisible(window) && ::GetWindowRect(window, &rect) && rect.right - rect.left == 980) {
      const int x = (rect.left + rect.right) / 2;
      const int y = rect.top + 100;
      const COLORREF pixel = ::GetPixel(screen, x, y);
      if (desktop == CLR_INVALID) desktop = ::GetPixel(screen, 2, 2);
      if (pixel != desktop && pixel != CLR_INVALID) {
        result = nowMs() - start;
        break;
      }
    }
    ::Sleep(1);
  }
  ::TerminateProcess(process.hProcess, 0);
  ::WaitForSingleObject(process.hProcess, 10000);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  ::ReleaseDC(nullptr, screen);
  ::Sleep(300);  // the desktop repaints where the window was
  return result;
}

int drive(const wchar_t* launcher, const wchar_t* png, int rounds) {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::vector<double> ours, theirs;
  for (int i = 0; i < rounds; ++i) {
    ours.push_back(timeToFirstPaint(L"\"" + std::wstring(launcher) + L"\"", L"VyrnGameLauncherHarrowen"));
    theirs.push_back(timeToFirstPaint(L"\"" + std::wstring(self) + L"\" bare \"" + png + L"\"", L"VyrnBareLayered"));
    std::printf("round %d: launcher %.1f ms, bare %.1f ms\n", i + 1, ours.back(), theirs.back());
  }
  const double o = median(ours), t = median(theirs);
  std::printf("startup: launcher %.1f ms, bare layered window %.1f ms, ratio %.2f (launcher/bare, target <= 1.3)\n", o, t,
              o / t);
  return 0;
}

class MainLayout : public WindowImplBase {
 public:
  std::wstring WindowClassName() const override { return L"VyrnRepaintBench"; }
  std::wstring LayoutFileName() const override { return L"skin.xml"; }
  int SkinResourceId() const override { return 102; }
};

int repaint(int rounds) {
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  auto* window = new MainLayout;
  if (!window->Create(nullptr, L"bench", 0x10CF0000, 0, 0, 0, 0, 0)) return 1;
  MSG message;
  while (!window->m_PaintManager.GetRenderCount() && ::GetMessageW(&message, nullptr, 0, 0) > 0)
    ::DispatchMessageW(&message);
  auto* label = dynamic_cast<CLabelUI*>(window->m_PaintManager.FindControl(L"progress_lbl"));
  auto* bar = dynamic_cast<CProgressUI*>(window->m_PaintManager.FindControl(L"Progress"));
  if (!label || !bar) return 1;
  std::vector<double> costs;
  for (int i = 0; i < rounds; ++i) {
    const int percent = i % 101;
    const double start = nowMs();
    label->SetText(L"\u6B63\u5728\u4E0B\u8F7D \u8BF7\u8010\u5FC3\u7B49\u5F85[" + std::to_wstring(percent) + L"/100]");
    bar->SetValue(percent);
    window->m_PaintManager.Render();
    costs.push_back(nowMs() - start);
  }
  // The reference: the system alone putting the same changed rectangle of a
  // 980 x 520 picture on the same window (under Wine most of a repaint).
  const UiRect changed = label->GetPos().unite(bar->GetPos());
  const PixelView shown = window->m_PaintManager.GetSurface();
  DibSurface copy;
  if (!copy.resize(shown.width, shown.height)) return 1;
  std::copy(shown.pixels, shown.pixels + shown.width * shown.height, copy.pixels());
  const RECT dirty{changed.left, changed.top, changed.right, changed.bottom};
  std::vector<double> floor;
  for (int i = 0; i < rounds; ++i) {
    const double start = nowMs();
    updateLayeredWindow(window->GetHWND(), copy, dirty, 255);
    floor.push_back(nowMs() - start);
  }
  std::printf("progress repaint at 980 x 520: median %.3f ms over %d (target <= 2 ms); "
              "the system's own update of that rectangle %.3f ms\n",
              median(costs), rounds, median(floor));
  return 0;
}

// The launcher makes its pay windows ahead, hidden, before their payment;
// it keeps their pictures, since one comes at every payment.
bool madeAhead(const std::wstring& layout) { return layout == L"pay.xml"; }

// A window of any layout of the skin package, built as the launcher's are.
class LayoutWindow : public WindowImplBase {
 public:
  LayoutWindow(std::wstring layout, std::wstring qr) : layout_(std::move(layout)), qr_(std::move(qr)) {}
  std::wstring WindowClassName() const override { return L"VyrnBreakdownBench"; }
  std::wstring LayoutFileName() const override { return layout_; }
  int SkinResourceId() const override { return 102; }
  bool KeepsSkinImages() const override { return madeAhead(layout_); }
  bool DrawsOnlyWhenShown() const override { return madeAhead(layout_); }
  void showQrCode() {
    if (CControlUI* label = m_PaintManager.FindControl(L"qrcode"); label && !qr_.empty())
      label->SetText(L"<i file='" + qr_ + L"'>");
  }

 private:
  std::wstring layout_;
  std::wstring qr_;
};

struct Breakdown {
  WindowBuildTimes build;
  double shownMs = 0;  // showing a window made ahead, its first paint and images aside
};

void printTimes(const std::wstring& layout, const char* which, const Breakdown& b, bool ahead) {
  const WindowBuildTimes& t = b.build;
  if (!ahead) {
    std::printf("breakdown %ls, %s: skin package %.1f ms, layout %.1f ms, images %.1f ms, first paint %.1f ms; "
                "sum %.1f ms\n",
                layout.c_str(), which, t.packageMs, t.layoutMs, t.imagesMs, t.firstPaintMs,
                t.packageMs + t.layoutMs + t.imagesMs + t.firstPaintMs);
    return;
  }
  std::printf("breakdown %ls, %s, made ahead: skin package %.1f ms, layout %.1f ms before the request; "
              "images %.1f ms, first paint %.1f ms, showing %.1f ms at it; sum at the request %.1f ms\n",
              layout.c_str(), which, t.packageMs, t.layoutMs, t.imagesMs, t.firstPaintMs, b.shownMs,
              t.imagesMs + t.firstPaintMs + b.shownMs);
}

Breakdown buildOne(const std::wstring& layout, const std::wstring& qr) {
  LayoutWindow window(layout, qr);
  Breakdown result;
  MSG message;
  if (madeAhead(layout)) {
    if (!window.Create(nullptr, L"bench", WS_POPUP, 0, LayoutWindow::kCentred, 0, 0, 0)) return result;
    window.m_PaintManager.ReserveLayeredSurface();
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&message);
    // The request: the QR code, then the window shown, drawn as it shows.
    const double start = nowMs();
    window.showQrCode();
    ::ShowWindow(window.GetHWND(), SW_SHOW);
    result.build = window.m_PaintManager.GetBuildTimes();
    result.shownMs = nowMs() - start - result.build.imagesMs - result.build.firstPaintMs;
  } else {
    if (!window.Create(nullptr, L"bench", 0x10CF0000, 0, LayoutWindow::kCentred, 0, 0, 0)) return result;
    window.showQrCode();
    ::ShowWindow(window.GetHWND(), SW_SHOW);
    while (!window.m_PaintManager.GetRenderCount() && ::GetMessageW(&message, nullptr, 0, 0) > 0)
      ::DispatchMessageW(&message);
    result.build = window.m_PaintManager.GetBuildTimes();
  }
  ::DestroyWindow(window.GetHWND());
  return result;
}

int breakdown(const std::wstring& layout, int rounds, const std::wstring& qr) {
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  std::vector<Breakdown> times;
  for (int i = 0; i < rounds; ++i) times.push_back(buildOne(layout, qr));
  if (times.empty()) return 1;
  printTimes(layout, "first window", times.front(), madeAhead(layout));
  if (times.size() < 2) return 0;
  const auto middle = [&](auto part) {
    std::vector<double> values;
    for (size_t i = 1; i < times.size(); ++i) values.push_back(part(times[i]));
    return median(values);
  };
  Breakdown later;
  later.build.packageMs = middle([](const Breakdown& b) { return b.build.packageMs; });
  later.build.layoutMs = middle([](const Breakdown& b) { return b.build.layoutMs; });
  later.build.imagesMs = middle([](const Breakdown& b) { return b.build.imagesMs; });
  later.build.firstPaintMs = middle([](const Breakdown& b) { return b.build.firstPaintMs; });
  later.shownMs = middle([](const Breakdown& b) { return b.shownMs; });
  printTimes(layout, ("later windows (medians of " + std::to_string(times.size() - 1) + ")").c_str(), later,
             madeAhead(layout));
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"bare" && argc == 3) return bare(argv[2]);
  if (mode == L"drive" && argc == 5) return drive(argv[2], argv[3], _wtoi(argv[4]));
  if (mode == L"repaint" && argc == 3) return repaint(_wtoi(argv[2]));
  if (mode == L"breakdown" && (argc == 4 || argc == 5)) return breakdown(argv[2], _wtoi(argv[3]), argc == 5 ? argv[4] : L"");
  std::fprintf(stderr, "usage: startup_bench bare PNG | drive LAUNCHER PNG ROUNDS | repaint ROUNDS | "
                       "breakdown LAYOUT ROUNDS [QR_PNG]\n");
  return 2;
}
