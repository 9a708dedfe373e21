#pragma once
// The pay window: a small skinned window (layout pay.xml) over the game's
// window that shows the payment QR code the game sent, until the player
// closes it.

#include <functional>
#include <string>

#include "toolkit/window_impl_base.h"

namespace vyrn {

class PayWindow : public toolkit::WindowImplBase {
 public:
  // qrCodeData: the Base64 image as the game sent it; qrCodePath: where it is
  // written (ANSI code page).
  PayWindow(std::string qrCodeData, std::string qrCodePath);
  // A window made ahead, for a payment still to come: it stays hidden and
  // undrawn until showQrCode.
  PayWindow();
  ~PayWindow() override;

  std::wstring WindowClassName() const override { return L"PayWindow"; }
  // Finds the label "qrcode"; with the QR code known, writes the image and
  // points the label at it.
  void OnLayoutLoaded() override;
  // The QR code for a window made ahead, before it shows: written and shown
  // as OnLayoutLoaded does.
  void showQrCode(std::string qrCodeData, std::string qrCodePath);
  bool DrawsOnlyWhenShown() const override { return madeAhead_; }
  std::wstring LayoutFolder() const override { return {}; }
  std::wstring LayoutFileName() const override { return L"pay.xml"; }
  int SkinSourceKind() const override { return toolkit::kSkinFromResourceZip; }
  int SkinResourceId() const override { return 102; }
  // A pay window comes at every payment: its skin stays decoded.
  bool KeepsSkinImages() const override { return true; }

  // What the window asks about the game while it is up.
  struct GameWatch {
    std::function<bool()> ended;    // the game's processes have all gone
    std::function<HWND()> window;   // the game's window now (null: none)
  };
  // While the window is up, looks at the game every half second. Once the
  // game has ended it closes: a pay window over nothing would stay on the
  // screen, and hold back the close that ends the launcher. Once its owner
  // has gone it takes the game's next window as its owner (a mode switch,
  // a fullscreen toggle, a loading screen replace it), and closes only
  // when none has come within kOwnerGraceMs.
  void watchGame(GameWatch watch);
  // Long enough for a game to make its next window, short enough that a
  // payment over a game with no window does not hold the launcher long.
  static constexpr DWORD kOwnerGraceMs = 5000;

  void Notify(toolkit::TNotifyUI& msg) override;
  toolkit::CControlUI* CreateCustomControl(const std::wstring&) override { return nullptr; }
  // Created neither resizable nor maximisable: the layout has one size.
  void PrepareCreate(DWORD& style, DWORD& exStyle, int& cx, int& cy) override;

  toolkit::CControlUI* mQrCodeLabel = nullptr;
  std::string mQrCodeData;
  std::string mQrCodePath;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  void writeAndShowQrCode();

  // One look of the watch; true when the window closes.
  bool lookAtGame();

  GameWatch watch_;
  HWND watchedOwner_ = nullptr;  // the game's window that owns this one
  ULONGLONG ownerLostAt_ = 0;    // tick count; 0 while the owner lives
  bool madeAhead_ = false;
};

}  // namespace vyrn
