// The login step of the launch: the login window on the thread that reaches
// it, the login result read into the game's command line, and the player's
// close of the login window ending the launcher.

#include "app/main_window.h"

#include "platform/debug_output.h"
#include "toolkit/paint_manager.h"
#include "ui/login_result.h"
#include "ui/platform_pages.h"

namespace {

using vyrn::platform::debugOutput;

}  // namespace

void VyrnGameLauncherHarrowen::ShowLoginWindow() {
  ::ShowWindow(mHwnd, SW_HIDE);
  mLoginWindow = new vyrn::LoginWindow(vyrn::kLoginPageAddress, mDeviceId);  // lives as long as the process
  mLoginWindow->mCloseCallback = [this] { onLoginWindowClose(); };
  mLoginWindow->mLoginCallback = [this](std::string result) { onLoginSucc(std::move(result)); };
  if (!mLoginWindow->Create(nullptr, kLauncherTitle, kLauncherWindowStyle, 0, 0, 0, 0, 0)) {
    debugOutput("ShowLoginWindow: the login window cannot be created, the launcher closes");
    onLoginWindowClose();
    return;
  }
  mLoginWindow->CenterWindow();
  ::ShowWindow(mLoginWindow->GetHWND(), SW_SHOW);
  // This thread lives for the login window: once it has gone (the game is
  // starting), the thread and its browser's apartment end instead of idling.
  vyrn::toolkit::CPaintManagerUI::MessageLoop(mLoginWindow->GetHWND());
}

void VyrnGameLauncherHarrowen::onLoginSucc(std::string loginResult) {
  debugOutput("VyrnGameLauncherHarrowen onLoginSucc");
  if (!vyrn::readLoginResult(loginResult, {mCode, mHnTag, mState})) return;
  if (mLoginWindow) mLoginWindow->closeForGame();
  if (mGameStartedByLogin) {
    debugOutput("onLoginSucc: the game is already started");
    return;
  }
  mGameStartedByLogin = true;
  StartGame();
}

void VyrnGameLauncherHarrowen::onLoginWindowClose() {
  debugOutput("VyrnGameLauncherHarrowen onLoginWindowClose");
  mExit.request(0, "the login window closed");
}
