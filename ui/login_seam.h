#pragma once
// Test builds only. Wine's browser has no engine: it asks for the login page
// but never completes a page, so a login cannot end by itself. A test hands
// the login window the address the platform would end at (WM_COPYDATA with
// kLoginSeamTag, the address as UTF-16 text), and the seam raises the
// browser's DocumentComplete for it through the control's own event sink.
// Everything after the sink is the product's path.

#include <windows.h>

namespace vyrn {

class CWebBrowserExUI;

// dwData of the WM_COPYDATA the seam answers ("VYLS").
inline constexpr ULONG_PTR kLoginSeamTag = 0x56594C53;

// TRUE when the message was the seam's and its event went to the browser.
LRESULT deliverLoginSeamMessage(CWebBrowserExUI* browser, const COPYDATASTRUCT* data);

}  // namespace vyrn
