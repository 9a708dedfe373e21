// Skinned windows under Wine: the build from the skin package, layered
// painting, hit testing, clicks, keys, centring and the modal run.

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <filesystem>
#include <vector>
#include <string>
#include <thread>

#include "browser/png_writer.h"
#include "test_windows.h"
#include "toolkit/image_loader.h"
#include "toolkit/skin_package.h"

namespace {

using vyrn::test::pumpUntil;
using vyrn::test::TestWindow;
using namespace vyrn::toolkit;

constexpr DWORD kMainStyle = 0x10CF0000;  // WS_VISIBLE | WS_OVERLAPPEDWINDOW

// Pixels are row-major with a stride of width, one 32-bit value each, with the alpha in the top
// byte.
std::uint32_t pixelAt(const PixelView& view, int x, int y) { return view.pixels[y * view.width + x]; }

// The window, created, centred and shown as the launcher does, laid out.
TestWindow* openWindow(const std::wstring& layout, HWND owner = nullptr) {
  auto* window = new TestWindow(layout);  // freed with the test process
  EXPECT_TRUE(window->Create(owner, L"test", kMainStyle, 0, CWindowWnd::kCentred, 0, 0, 0));
  ::ShowWindow(window->GetHWND(), SW_SHOW);
  // Waits for the windowinit notice that the Notify override counts.
  EXPECT_TRUE(pumpUntil([&] { return window->windowInits > 0; }));
  return window;
}

class Windows : public testing::Test {
 protected:
  // One apartment on the test thread, which creates and pumps every window in the suite.
  static void SetUpTestSuite() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  void TearDown() override {
    // IsWindow skips the windows a test has already destroyed.
    for (TestWindow* window : opened_)
      if (::IsWindow(window->GetHWND())) ::DestroyWindow(window->GetHWND());
  }
  TestWindow* open(const std::wstring& layout, HWND owner = nullptr) {
    opened_.push_back(openWindow(layout, owner));
    return opened_.back();
  }
  std::vector<TestWindow*> opened_;
};

TEST_F(Windows, MainLayoutBuildsALayeredWindowOfItsSize) {
  TestWindow* window = open(L"skin.xml");
  const HWND hwnd = window->GetHWND();
  RECT rect{};
  ::GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.right - rect.left, 980);
  EXPECT_EQ(rect.bottom - rect.top, 520);
  EXPECT_TRUE(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_EQ(::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CAPTION, 0);
  EXPECT_TRUE(::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CLIPCHILDREN);
  EXPECT_EQ(window->layoutLoaded, 1);
  // Pumps a while longer to see that no second windowinit arrives.
  pumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(window->windowInits, 1) << "windowinit comes once";

  // Centred on the work area.
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Centred within a pixel on each axis, allowing for an odd leftover.
  EXPECT_NEAR(rect.left - work.left, work.right - rect.right, 1);
  EXPECT_NEAR(rect.top - work.top, work.bottom - rect.bottom, 1);
}

TEST_F(Windows, PaintsTheBackgroundOnceThenOnlyWhatChanged) {
  TestWindow* window = open(L"skin.xml");
  CPaintManagerUI& manager = window->m_PaintManager;
  // The view points into the window's live buffer, so later reads through it see repaints.
  const PixelView surface = manager.GetSurface();
  ASSERT_EQ(surface.width, 980);
  ASSERT_EQ(surface.height, 520);

  // Away from the controls the window is its background, alpha included:
  // drawn once, even though the container names it too.
  auto bytes = currentSkinPackage()->read(std::wstring(L"BACKGROUND.png"));
  ASSERT_TRUE(bytes);
  const auto background = decodeImage(bytes->data(), bytes->size());
  ASSERT_TRUE(background);
  // The background image is 980 pixels wide, the same as the surface, so one index formula serves
  // both.
  for (auto [x, y] : {std::pair{0, 0}, {979, 0}, {0, 519}, {490, 100}, {5, 260}, {975, 300}})
    EXPECT_EQ(pixelAt(surface, x, y), background->pixels[y * 980 + x]) << x << "," << y;
  EXPECT_EQ(pixelAt(surface, 0, 0) >> 24, 0u) << "the corner is clear";
  EXPECT_EQ(pixelAt(surface, 490, 100) >> 24, 255u);

  auto* label = dynamic_cast<CLabelUI*>(manager.FindControl(L"progress_lbl"));
  auto* bar = dynamic_cast<CProgressUI*>(manager.FindControl(L"Progress"));
  ASSERT_TRUE(label && bar);
  // Baseline before setting the label and bar to their starting values, which should cause no
  // repaint.
  const unsigned paints = manager.GetRenderCount();
  label->SetText(L"");
  bar->SetValue(0);
  pumpUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(manager.GetRenderCount(), paints) << "nothing changed, nothing painted";

  const std::uint32_t barLeft = pixelAt(surface, 100, 500);
  const std::uint32_t barRight = pixelAt(surface, 900, 500);
  label->SetText(L"\u6B63\u5728\u4E0B\u8F7D \u8BF7\u8010\u5FC3\u7B49\u5F85[50/100]");
  bar->SetMaxValue(100);
  bar->SetValue(50);
  ASSERT_TRUE(pumpUntil([&] { return manager.GetRenderCount() > paints; }));
  pumpUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(manager.GetRenderCount(), paints + 1) << "one paint for a burst of changes";

  // The bar spans x 30..950, so a fill of 50 out of 100 ends near x 490: x 100 changes and x 900
  // does not.
  EXPECT_NE(pixelAt(surface, 100, 500), barLeft) << "the fill reaches the left half";
  EXPECT_EQ(pixelAt(surface, 900, 500), barRight) << "and not the right";
  // White, opaque text pixels inside the label, none outside it.
  int white = 0;
  // Scans the left 200 columns of the label's rectangle 395..795 by 470..490 for opaque pixels
  // whose channels are all above 220.
  for (int y = 470; y < 490; ++y)
    for (int x = 395; x < 595; ++x) {
      const std::uint32_t p = pixelAt(surface, x, y);
      if ((p >> 24) == 255 && ((p >> 16) & 0xFF) > 220 && ((p >> 8) & 0xFF) > 220 && (p & 0xFF) > 220) ++white;
    }
  EXPECT_GT(white, 40);
}

// The launcher's window stays hidden for the whole game: hidden, it keeps
// no pictures; shown again, it is drawn anew, the same.
TEST_F(Windows, AHiddenWindowKeepsNoPicturesAndIsDrawnAnewWhenShown) {
  TestWindow* window = open(L"skin.xml");
  CPaintManagerUI& manager = window->m_PaintManager;
  const PixelView before = manager.GetSurface();
  // The pixels are copied because hiding frees the buffer, as the next check shows.
  const std::vector<std::uint32_t> shown(before.pixels, before.pixels + before.width * before.height);

  const auto layered = [&] { return (::GetWindowLongPtrW(window->GetHWND(), GWL_EXSTYLE) & WS_EX_LAYERED) != 0; };
  ::ShowWindow(window->GetHWND(), SW_HIDE);
  EXPECT_EQ(manager.GetSurface().pixels, nullptr);
  EXPECT_FALSE(layered()) << "no layered surface kept for a hidden window";
  const unsigned paints = manager.GetRenderCount();
  ::ShowWindow(window->GetHWND(), SW_SHOW);
  EXPECT_TRUE(layered());
  // Showing renders exactly once before ShowWindow returns.
  EXPECT_EQ(manager.GetRenderCount(), paints + 1) << "drawn before it appears";
  const PixelView after = manager.GetSurface();
  ASSERT_EQ(after.width * after.height, before.width * before.height);
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), after.pixels)) << "the same picture";
}

// The next pay window waits made ahead: until it shows it holds no picture
// and says no "windowinit"; as it shows it is drawn, the same as a window
// made at once.
TEST_F(Windows, AWindowMadeAheadIsDrawnOnlyAsItShows) {
  auto* ahead = new TestWindow(L"pay.xml");  // freed with the test process
  ahead->madeAhead = true;
  ASSERT_TRUE(ahead->Create(nullptr, L"ahead", WS_POPUP, 0, CWindowWnd::kCentred, 0, 0, 0));
  CPaintManagerUI& manager = ahead->m_PaintManager;
  manager.ReserveLayeredSurface();
  pumpUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(ahead->layoutLoaded, 1);
  EXPECT_EQ(ahead->windowInits, 0);
  EXPECT_EQ(manager.GetRenderCount(), 0u);
  EXPECT_EQ(manager.GetSurface().pixels, nullptr);

  ::ShowWindow(ahead->GetHWND(), SW_SHOW);
  EXPECT_EQ(manager.GetRenderCount(), 1u) << "drawn before it appears";
  EXPECT_EQ(ahead->windowInits, 1);
  const PixelView drawn = manager.GetSurface();
  // The comparison window is opened through open() so that TearDown destroys it.
  const PixelView atOnce = open(L"pay.xml")->m_PaintManager.GetSurface();
  ASSERT_EQ(drawn.width, atOnce.width);
  ASSERT_EQ(drawn.height, atOnce.height);
  EXPECT_TRUE(std::equal(drawn.pixels, drawn.pixels + drawn.width * drawn.height, atOnce.pixels));
  ::DestroyWindow(ahead->GetHWND());
}

// A window whose object outlives it (the login window) lets its controls go
// with it, and a loop kept for that window ends there.
TEST_F(Windows, ADestroyedWindowsControlsGoAndItsLoopEnds) {
  TestWindow* window = open(L"skin.xml");
  window->destroyOnClose = true;
  ASSERT_NE(window->m_PaintManager.FindControl(L"Progress"), nullptr);
  const HWND hwnd = window->GetHWND();
  window->Close(1);
  // The loop is tied to this window and returns once it is destroyed.
  CPaintManagerUI::MessageLoop(hwnd);  // returns: no quit message needed
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_EQ(window->m_PaintManager.GetRoot(), nullptr);
  EXPECT_EQ(window->m_PaintManager.FindControl(L"Progress"), nullptr);
  EXPECT_EQ(window->m_PaintManager.GetSurface().pixels, nullptr);
}

// Decoding takes COM for the call only: a thread that decoded pictures (the
// login thread) is left without an apartment that would keep its in-process
// servers loaded.
TEST_F(Windows, DecodingLeavesNoApartmentBehind) {
  open(L"skin.xml");  // loads the skin package
  auto bytes = currentSkinPackage()->read(std::wstring(L"background.png"));
  ASSERT_TRUE(bytes);
  // The new thread has no apartment of its own. CoGetApartmentType reporting CO_E_NOTINITIALIZED
  // after the decode shows the decoder left no apartment on it.
  std::thread([&] {
    EXPECT_TRUE(decodeImage(bytes->data(), bytes->size()));
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    EXPECT_EQ(::CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED);
  }).join();
}

// Every image the toolkit decodes is a PNG of at most 2048 a side, refused
// from its header before a frame exists: a few bytes can declare gigabytes.
TEST_F(Windows, DecodesOnlyPngsOfAtMost2048ASide) {
  const std::string whole = vyrn::test::pngOfPixels(40, 30, std::vector<std::uint32_t>(40 * 30, 0x336699u));
  const struct {
    const char* name;
    std::string bytes;
    int width;  // 0: refused
  } cases[] = {
      {"plain", whole, 40},
      {"2048 wide", vyrn::test::pngOfPixels(2048, 1, std::vector<std::uint32_t>(2048, 0xFFFFFFu)), 2048},
      {"2049 wide", vyrn::test::pngOfPixels(2049, 1, std::vector<std::uint32_t>(2049, 0xFFFFFFu)), 0},
      {"2049 high", vyrn::test::pngOfPixels(1, 2049, std::vector<std::uint32_t>(2049, 0xFFFFFFu)), 0},
      {"declares 60000 x 60000", vyrn::test::pngDeclaring(60000, 60000), 0},
      {"declares 16384 x 16384", vyrn::test::pngDeclaring(16384, 16384), 0},
      {"declares 0 x 10", vyrn::test::pngDeclaring(0, 10), 0},
      {"truncated", whole.substr(0, whole.size() / 2), 0},
      {"header only", whole.substr(0, 33), 0},
      {"GIF", vyrn::test::tinyGif(), 0},
      {"BMP", std::string("BM") + std::string(60, '\0'), 0},
      {"empty", std::string(), 0},
  };
  for (const auto& c : cases) {
    const auto bitmap = decodeImage(c.bytes.data(), c.bytes.size());
    // A refusal is mapped to width 0, so one comparison covers both outcomes.
    EXPECT_EQ(bitmap ? bitmap->width : 0, c.width) << c.name;
  }
  const auto plain = decodeImage(whole.data(), whole.size());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->height, 30);
  // The decoded pixel carries alpha 255 in its top byte.
  EXPECT_EQ(plain->pixels[0], 0xFF336699u);
}

// The skin's own pictures are PNGs within the bound.
TEST_F(Windows, EverySkinImageDecodes) {
  open(L"skin.xml");  // loads the skin package
  for (const wchar_t* name : {L"background.png", L"close.png", L"login_bg.png", L"min.png", L"pay_bg.png",
                              L"pay_close.png", L"progress_bg.png", L"progress_fore.png", L"service.png",
                              L"site.png"}) {
    const auto bytes = currentSkinPackage()->read(std::wstring(name));
    ASSERT_TRUE(bytes) << name;
    EXPECT_TRUE(decodeImage(bytes->data(), bytes->size())) << name;
  }
}

struct HitCase {
  const wchar_t* layout;
  int x, y;  // client point
  LRESULT expected;
};

TEST_F(Windows, HitTestingByTheCaptionBand) {
  // skin.xml's caption band covers all 520 rows, so even the label and the bar report HTCAPTION.
  // login.xml's band ends at row 100, and its buttons report HTCLIENT even inside the band.
  const HitCase cases[] = {
      {L"skin.xml", 10, 10, HTCAPTION},      // the background container
      {L"skin.xml", 500, 480, HTCAPTION},    // the label
      {L"skin.xml", 500, 505, HTCAPTION},    // the bar
      {L"login.xml", 500, 50, HTCAPTION},    // band of 100 rows
      {L"login.xml", 920, 70, HTCLIENT},     // minbtn
      {L"login.xml", 940, 70, HTCLIENT},     // closebtn
      {L"login.xml", 500, 100, HTCLIENT},    // first row below the band
      {L"login.xml", 500, 300, HTCLIENT},
  };
  for (const HitCase& c : cases) {
    TestWindow* window = open(c.layout);
    POINT point{c.x, c.y};
    ::ClientToScreen(window->GetHWND(), &point);
    // WM_NCHITTEST takes screen coordinates, hence the conversion from the client point.
    EXPECT_EQ(::SendMessageW(window->GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y)), c.expected)
        << c.layout << " " << c.x << "," << c.y;
    ::DestroyWindow(window->GetHWND());
  }
}

TEST_F(Windows, AClickEndsInsideTheButtonItBeganOn) {
  TestWindow* window = open(L"login.xml");
  const HWND hwnd = window->GetHWND();
  ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(945, 74));
  ::PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(500, 300));
  pumpUntil([] { return false; }, std::chrono::milliseconds(100));
  // The press on closebtn ends far away, so no click is reported.
  EXPECT_EQ(window->lastClick, L"") << "released elsewhere: no click";

  ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(945, 74));
  ::PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(946, 75));
  ASSERT_TRUE(pumpUntil([&] { return window->closes > 0; }));
  EXPECT_EQ(window->lastClick, L"closebtn");
  // destroyOnClose is false, so OnClose handles the close and the window stays for the minbtn
  // step.
  EXPECT_EQ(window->closeCode, 1) << "closebtn closes with result code 1";

  ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(920, 70));
  ::PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(920, 70));
  ASSERT_TRUE(pumpUntil([&] { return ::IsIconic(hwnd) != FALSE; }));
  EXPECT_EQ(window->lastClick, L"minbtn");
}

TEST_F(Windows, EscapeClosesWithOneAndEnterDoesNothing) {
  TestWindow* window = open(L"skin.xml");
  ::PostMessageW(window->GetHWND(), WM_KEYDOWN, VK_RETURN, 0);
  pumpUntil([] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(window->closes, 0);
  ::PostMessageW(window->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_TRUE(pumpUntil([&] { return window->closes > 0; }));
  EXPECT_EQ(window->closeCode, 1);
}

TEST_F(Windows, ModalRunDisablesTheOwnerAndHandsBackAQuit) {
  TestWindow* owner = open(L"skin.xml");
  auto* dialog = new TestWindow(L"pay.xml");
  dialog->destroyOnClose = true;
  ASSERT_TRUE(dialog->Create(owner->GetHWND(), L"modal", WS_POPUPWINDOW | WS_DLGFRAME | WS_VISIBLE, WS_EX_WINDOWEDGE,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT));
  dialog->CenterWindow();
  RECT ownerRect{}, dialogRect{};
  ::GetWindowRect(owner->GetHWND(), &ownerRect);
  ::GetWindowRect(dialog->GetHWND(), &dialogRect);
  EXPECT_EQ(dialogRect.right - dialogRect.left, 900);
  EXPECT_NEAR((dialogRect.left + dialogRect.right) / 2, (ownerRect.left + ownerRect.right) / 2, 1) << "over the owner";
  EXPECT_NEAR((dialogRect.top + dialogRect.bottom) / 2, (ownerRect.top + ownerRect.bottom) / 2, 1);

  ::PostMessageW(dialog->GetHWND(), TestWindow::kCheckOwner, 0, 0);
  ::PostMessageW(dialog->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0);
  // The posted messages run inside the modal loop in order. kCheckOwner records the owner's state
  // while it is disabled, then Escape closes with 1, and destroyOnClose ends the run.
  EXPECT_EQ(dialog->ShowModal(), 1u);
  EXPECT_FALSE(dialog->ownerEnabled) << "the owner is disabled during the run";
  EXPECT_TRUE(::IsWindowEnabled(owner->GetHWND()));
  EXPECT_FALSE(::IsWindow(dialog->GetHWND()));

  // A quit message ends the run and is posted again for the outer loop.
  auto* second = new TestWindow(L"pay.xml");
  ASSERT_TRUE(second->Create(owner->GetHWND(), L"modal", WS_POPUPWINDOW | WS_VISIBLE, 0));
  ::PostQuitMessage(7);
  second->ShowModal();
  EXPECT_TRUE(::IsWindowEnabled(owner->GetHWND()));
  MSG message;
  ASSERT_TRUE(::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(message.wParam, 7u);
  ::DestroyWindow(second->GetHWND());
}

// The owner is the pay window, 900 × 560, at (-300, -200), so its centre is (150, 80). Centred on
// it, the 980 × 520 window would start at (150 - 490, 80 - 260) = (-340, -180). Both ways of
// placing it must move it to the work area's corner instead.
TEST_F(Windows, CentringKeepsTheWindowInsideTheWorkArea) {
  // An owner near the screen's corner: centred over it, the window would
  // stick out; it is placed inside, whether moved there after it is made
  // or made there.
  TestWindow* owner = open(L"pay.xml");
  ::SetWindowPos(owner->GetHWND(), nullptr, -300, -200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  for (const bool madeCentred : {false, true}) {
    SCOPED_TRACE(madeCentred ? "made centred" : "centred after");
    auto* window = new TestWindow(L"skin.xml");
    ASSERT_TRUE(window->Create(owner->GetHWND(), L"child", WS_POPUP | WS_VISIBLE, 0,
                               madeCentred ? CWindowWnd::kCentred : CW_USEDEFAULT));
    if (!madeCentred) window->CenterWindow();
    RECT rect{};
    ::GetWindowRect(window->GetHWND(), &rect);
    EXPECT_EQ(rect.left, work.left);
    EXPECT_EQ(rect.top, work.top);
    ::DestroyWindow(window->GetHWND());
  }
}

TEST_F(Windows, AMissingSkinResourceGivesNoControls) {
  // Resource 902 does not exist, so no package is loaded: no layout, no windowinit, no root
  // control.
  auto* window = new TestWindow(L"skin.xml", 902);
  ASSERT_TRUE(window->Create(nullptr, L"bare", kMainStyle, 0, 0, 0, 0, 0));
  pumpUntil([] { return false; }, std::chrono::milliseconds(200));
  EXPECT_EQ(window->layoutLoaded, 0);
  EXPECT_EQ(window->windowInits, 0);
  EXPECT_EQ(window->m_PaintManager.GetRoot(), nullptr);
  ::DestroyWindow(window->GetHWND());
}

TEST(UnreadableLayout, ShowsTheBoxAndEndsWithOne) {
  wchar_t self[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The probe program is expected next to the test executable.
  std::wstring probe = (std::filesystem::path(self).parent_path() / L"toolkit_probe.exe").wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(::CreateProcessW(probe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
  HWND box = nullptr;
  // Polls every 50 ms, up to 200 times (about 10 seconds), for a standard dialog-class window with
  // the toolkit's box title.
  for (int i = 0; i < 200 && !box; ++i) {
    box = ::FindWindowW(L"#32770", L"Duilib");
    if (!box) ::Sleep(50);
  }
  ASSERT_TRUE(box) << "no message box";
  wchar_t text[64] = {};
  ::GetDlgItemTextW(box, 0xFFFF, text, 64);
  // The box's message text, read through its dialog item, must match the toolkit's text for a
  // resource that fails to load.
  EXPECT_STREQ(text, L"\u52A0\u8F7D\u8D44\u6E90\u6587\u4EF6\u5931\u8D25");
  // The box has no owner window.
  EXPECT_EQ(::GetWindow(box, GW_OWNER), nullptr);
  ::PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(::WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ::GetExitCodeProcess(process.hProcess, &code);
  EXPECT_EQ(code, 1u);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
}

}  // namespace
