/*
 * Reacts to three browser events, each logged with its address: a completed page whose address
 * contains both "code=" and kLoginRedirectAddress goes to mLoginCallback, and a new window for a
 * javascript address is cancelled; addresses arrive as wide text and are converted to ANSI first.
 */
#include "ui/custom_web_event_handler.h"

#include "device/text_encoding.h"
#include "platform/debug_output.h"
#include "ui/platform_pages.h"

namespace vyrn {
namespace {

// An address as the browser gives it; an absent one is empty text.
std::string addressText(const VARIANT* url) {
  // Any variant that is not a BSTR also gives empty text, which matches neither login check.
  return url && url->vt == VT_BSTR ? wideToAnsi(url->bstrVal) : std::string();
}

}  // namespace

void CCustomWebEventHandler::BeforeNavigate2(IDispatch*, VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*,
                                             VARIANT_BOOL*) {
  platform::debugOutput("BeforeNavigate2");
  platform::debugOutput(addressText(url));
}

void CCustomWebEventHandler::DocumentComplete(IDispatch*, VARIANT* url) {
  platform::debugOutput("DocumentComplete");
  const std::string address = addressText(url);
  platform::debugOutput(address);
  const bool loginDone =
      address.find("code=") != std::string::npos && address.find(kLoginRedirectAddress) != std::string::npos;
  if (loginDone && mLoginCallback) mLoginCallback(address);
}

void CCustomWebEventHandler::NewWindow3(IDispatch**, VARIANT_BOOL* cancel, DWORD, BSTR, BSTR url) {
  const std::string address = wideToAnsi(url);
  platform::debugOutput("NewWindow3");
  platform::debugOutput(address);
  if (startsWith(address, "javascript") && cancel) *cancel = VARIANT_TRUE;
}

}  // namespace vyrn
