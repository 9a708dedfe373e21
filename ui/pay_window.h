#pragma once
// The pay window: a small skinned window (layout pay.xml) over the game's
// window that shows the payment QR code the game sent, until the player
// closes it.

#include <string>

#include "platform/window_handle.h"
#include "toolkit/window_impl_base.h"

namespace vyrn {

class PayWindow : public toolkit::WindowImplBase {
 public:
  // qrCodeData: the Base64 image as the game sent it; qrCodePath: where it is
  // written (ANSI code page).
  PayWindow(std::string qrCodeData, std::string qrCodePath);
  ~PayWindow() override;

  std::wstring WindowClassName() const override { return L"PayWindow"; }
  // Writes the image and points the label "qrcode" at it.
  void OnLayoutLoaded() override;
  std::wstring LayoutFolder() const override { return {}; }
  std::wstring LayoutFileName() const override { return L"pay.xml"; }
  int SkinSourceKind() const override { return toolkit::kSkinFromResourceZip; }
  int SkinResourceId() const override { return 102; }
  // A pay window comes at every payment: its skin stays decoded.
  bool KeepsSkinImages() const override { return true; }

  void Notify(toolkit::TNotifyUI& msg) override;
  toolkit::CControlUI* CreateCustomControl(const std::wstring&) override { return nullptr; }
  // Created neither resizable nor maximisable: the layout has one size.
  void PrepareCreate(DWORD& style, DWORD& exStyle, int& cx, int& cy) override;

  toolkit::CControlUI* mQrCodeLabel = nullptr;
  std::string mQrCodeData;
  std::string mQrCodePath;
};

// Opens a pay window owned by owner (may be null: no game window yet),
// centred over it, and runs it modally on the calling thread; returns once
// the player has closed it. qrText is the Base64 PNG the game sent; imagePath
// is where it is written.
void showPayWindow(platform::WindowHandle owner, const std::string& qrText, const std::string& imagePath);

}  // namespace vyrn
