#include "ui/pay_window.h"

#include <windows.h>

#include <memory>
#include <optional>

#include "device/text_encoding.h"
#include "platform/com_apartment.h"
#include "platform/debug_output.h"
#include "toolkit/image_loader.h"
#include "ui/base64.h"
#include "ui/qr_code_image.h"

namespace vyrn {
namespace {

// Two lines, centred on the QR code's white card.
constexpr char kQrCodeFailureText[] = "二维码加载失败，\n请关闭后重试";
constexpr char kQrCodeFailureColour[] = "#FFB03A2E";

}  // namespace

PayWindow::PayWindow(std::string qrCodeData, std::string qrCodePath)
    : mQrCodeData(std::move(qrCodeData)), mQrCodePath(std::move(qrCodePath)) {}

PayWindow::~PayWindow() = default;

void PayWindow::OnLayoutLoaded() {
  const std::string image = decodeBase64(mQrCodeData);
  // A failed write keeps whatever image was there; the window opens all the same.
  writeQrCodeImage(image, mQrCodePath);
  mQrCodeLabel = m_PaintManager.FindControl(L"qrcode");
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

void PayWindow::Notify(toolkit::TNotifyUI& msg) {
  if (msg.sType == L"click" && msg.pSender && msg.pSender->GetName() == L"closebtn") Close(1);
}

void showPayWindow(platform::WindowHandle owner, const std::string& qrText, const std::string& imagePath) {
  constexpr DWORD kStyle = WS_POPUPWINDOW | WS_DLGFRAME | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  // The window's pictures are decoded through COM on this (the game link's)
  // thread; one apartment for the window's whole life.
  const platform::ComApartment com;
  // Destroyed when its modal run returns; nothing refers to it afterwards.
  PayWindow window(qrText, imagePath);
  // The game's window may have gone since it was found; a window cannot be
  // owned by a window that no longer exists, so it then opens on its own.
  const HWND ownerWindow = ::IsWindow(static_cast<HWND>(owner)) ? static_cast<HWND>(owner) : nullptr;
  // Made hidden over the game, drawn, and only then shown (by the modal run): a
  // window shown early is an empty layered window the system still handles
  // as visible at every step of its making.
  if (!window.Create(ownerWindow, L"支付窗口", kStyle, WS_EX_WINDOWEDGE, PayWindow::kCentred, CW_USEDEFAULT,
                     CW_USEDEFAULT, CW_USEDEFAULT))
    return;
  window.ShowModal();
  // A quit message ends the run with the window still open: close it before
  // the object goes.
  if (::IsWindow(window.GetHWND())) ::DestroyWindow(window.GetHWND());
}

}  // namespace vyrn
