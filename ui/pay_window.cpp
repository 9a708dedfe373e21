#include "ui/pay_window.h"

#include <windows.h>

#include <memory>
#include <optional>

#include "device/text_encoding.h"
#include "platform/debug_output.h"
#include "toolkit/image_loader.h"
#include "ui/base64.h"
#include "ui/qr_code_image.h"

namespace vyrn {
namespace {

// Two lines, centred on the QR code's white card.
constexpr char kQrCodeFailureText[] = "二维码加载失败，\n请关闭后重试";
constexpr char kQrCodeFailureColour[] = "#FFB03A2E";
constexpr UINT_PTR kGameWatchTimer = 1;
constexpr UINT kGameWatchMs = 500;

}  // namespace

PayWindow::PayWindow(std::string qrCodeData, std::string qrCodePath)
    : mQrCodeData(std::move(qrCodeData)), mQrCodePath(std::move(qrCodePath)) {}

PayWindow::PayWindow() : madeAhead_(true) {}

PayWindow::~PayWindow() = default;

void PayWindow::OnLayoutLoaded() {
  mQrCodeLabel = m_PaintManager.FindControl(L"qrcode");
  if (!madeAhead_) writeAndShowQrCode();
}

void PayWindow::showQrCode(std::string qrCodeData, std::string qrCodePath) {
  mQrCodeData = std::move(qrCodeData);
  mQrCodePath = std::move(qrCodePath);
  // The first payment of a process decodes the backdrop meanwhile; later
  // ones find it kept.
  m_PaintManager.PrefetchLayeredImage();
  writeAndShowQrCode();
}

void PayWindow::writeAndShowQrCode() {
  const std::string image = decodeBase64(mQrCodeData);
  // A failed write keeps whatever image was there; the window opens all the same.
  writeQrCodeImage(image, mQrCodePath);
  if (!mQrCodeLabel) return;
  // The label shows the bytes the game sent, not the file: a file that could
  // not be written would still hold an earlier payment's code.
  std::optional<toolkit::Bitmap> pixels = toolkit::decodeImage(image.data(), image.size());
  // An image the toolkit refuses or cannot decode would leave the white card
  // blank, and the paying player without a clue: the card says so instead.
  if (!pixels) {
    platform::debugOutput("PayWindow, qrcode image cannot be shown: " + mQrCodePath);
    mQrCodeLabel->SetAttribute("textcolor", kQrCodeFailureColour);
    mQrCodeLabel->SetText(oemToWideBuffer(kQrCodeFailureText).get());
    return;
  }
  m_PaintManager.AddImage(oemToWideBuffer(mQrCodePath).get(), std::make_shared<toolkit::Bitmap>(std::move(*pixels)));
  mQrCodeLabel->SetText(oemToWideBuffer(qrCodeMarkup(mQrCodePath)).get());
}

void PayWindow::PrepareCreate(DWORD& style, DWORD& exStyle, int& cx, int& cy) {
  WindowImplBase::PrepareCreate(style, exStyle, cx, cy);
  style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
}

void PayWindow::watchGame(GameWatch watch) {
  watch_ = std::move(watch);
  watchedOwner_ = ::GetWindow(GetHWND(), GW_OWNER);
  ownerLostAt_ = 0;
  if (watch_.ended || watch_.window) ::SetTimer(GetHWND(), kGameWatchTimer, kGameWatchMs, nullptr);
}

bool PayWindow::lookAtGame() {
  if (watch_.ended && watch_.ended()) {
    platform::debugOutput("PayWindow: the game has gone, the window closes");
    return true;
  }
  if (!watchedOwner_ || ::IsWindow(watchedOwner_)) return false;
  const HWND next = watch_.window ? watch_.window() : nullptr;
  if (next && ::IsWindow(next)) {
    platform::debugOutput("PayWindow: the game's window was replaced, the window follows it");
    SetOwner(next);
    watchedOwner_ = next;
    ownerLostAt_ = 0;
    return false;
  }
  const ULONGLONG now = ::GetTickCount64();
  if (ownerLostAt_ == 0) {
    ownerLostAt_ = now;
    // Not left to a handle the system may give to another window.
    SetOwner(nullptr);
  }
  if (now - ownerLostAt_ < kOwnerGraceMs) return false;
  platform::debugOutput("PayWindow: no game window came back, the window closes");
  return true;
}

LRESULT PayWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kGameWatchTimer) {
    if (lookAtGame()) {
      ::KillTimer(GetHWND(), kGameWatchTimer);
      watch_ = {};
      Close(1);
    }
    return 0;
  }
  return WindowImplBase::HandleMessage(message, wParam, lParam);
}

void PayWindow::Notify(toolkit::TNotifyUI& msg) {
  if (msg.sType == L"click" && msg.pSender && msg.pSender->GetName() == L"closebtn") Close(1);
}

}  // namespace vyrn
