#include "app/main_window.h"

#include <shellapi.h>

#include <string>

#include "device/device_identity.h"
#include "device/text_encoding.h"
#include "platform/debug_output.h"

namespace {

using vyrn::platform::debugOutput;

constexpr wchar_t kWindowClassName[] = L"VyrnGameLauncherHarrowen";
constexpr int kSkinResourceId = 102;
constexpr int kProgressMaximum = 100;

}  // namespace

VyrnGameLauncherHarrowen::VyrnGameLauncherHarrowen(ObrelSdk::WebSocketServer& server, uint16_t gameLinkPort)
    : mServer(server), mGameLinkPort(gameLinkPort) {}

VyrnGameLauncherHarrowen::~VyrnGameLauncherHarrowen() = default;

std::wstring VyrnGameLauncherHarrowen::WindowClassName() const { return kWindowClassName; }
std::wstring VyrnGameLauncherHarrowen::LayoutFolder() const { return L""; }
std::wstring VyrnGameLauncherHarrowen::LayoutFileName() const { return L"skin.xml"; }
int VyrnGameLauncherHarrowen::SkinSourceKind() const { return vyrn::toolkit::kSkinFromResourceZip; }
int VyrnGameLauncherHarrowen::SkinResourceId() const { return kSkinResourceId; }
vyrn::toolkit::CControlUI* VyrnGameLauncherHarrowen::CreateCustomControl(const std::wstring&) { return nullptr; }

bool VyrnGameLauncherHarrowen::Create() {
  if (!WindowImplBase::Create(nullptr, kLauncherTitle, kLauncherWindowStyle, 0, kCentred, 0, 0, 0)) return false;
  // A program without the skin has no OnLayoutLoaded; its window still
  // takes close requests and watches the game.
  mHwnd = GetHWND();
  mRunning = true;
  return true;
}

void VyrnGameLauncherHarrowen::OnLayoutLoaded() {
  mRunning = true;
  mProgressLabel = dynamic_cast<vyrn::toolkit::CLabelUI*>(m_PaintManager.FindControl(L"progress_lbl"));
  mProgressBar = dynamic_cast<vyrn::toolkit::CProgressUI*>(m_PaintManager.FindControl(L"Progress"));
  if (!mProgressLabel || !mProgressBar) debugOutput("skin.xml lacks progress_lbl or Progress: no progress is shown");
  mHwnd = GetHWND();

  char modulePath[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, modulePath, MAX_PATH);
  mModulePath = modulePath;
  const size_t separator = mModulePath.rfind('\\');
  mModuleDir = separator == std::string::npos ? mModulePath : mModulePath.substr(0, separator);

  int count = 0;
  LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  mDeviceId = vyrn::getDeviceId(mHwnd);
  if (arguments && count >= 2) {
    for (int i = 0; i < count; ++i) debugOutput("启动参数:" + vyrn::wideToOem(arguments[i]));
  }
  if (arguments) ::LocalFree(arguments);
}

void VyrnGameLauncherHarrowen::Notify(vyrn::toolkit::TNotifyUI& msg) {
  debugOutput("Notify");
  if (msg.sType == L"windowinit") {
    // The toolkit sends it once; the guard keeps the query to one per start.
    if (mPackageQueryStarted) return;
    mPackageQueryStarted = true;
    StartPackageQuery();
  } else if (msg.sType == L"click") {
    OnClick(msg);
  }
}

void VyrnGameLauncherHarrowen::ShowProgress(ProgressPhase phase, int percent) {
  const int shown = static_cast<int>(phase) * 1000 + percent;
  if (mShownProgress.exchange(shown) == shown) return;
  ::PostMessageW(mHwnd, kProgressMessage, static_cast<WPARAM>(phase), percent);
}

void VyrnGameLauncherHarrowen::OnProgressMessage(WPARAM phase, LPARAM percent) {
  if (!mProgressLabel || !mProgressBar) return;
  const std::string n = std::to_string(percent);
  std::string text;
  bool withBar = false;
  switch (static_cast<ProgressPhase>(phase)) {
    case ProgressPhase::Download:
      text = "正在下载 请耐心等待[" + n + "/100]";
      withBar = true;
      break;
    case ProgressPhase::Extraction:
      text = "正在解压资源[" + n + "/100]";
      withBar = true;
      break;
    case ProgressPhase::ServerRetry:
      text = "下载服务器暂时无法访问，正在重试…";
      break;
    case ProgressPhase::PackageRefetch:
      text = "资源包校验失败，正在重新获取…";
      break;
    case ProgressPhase::QueryRetry:
      text = "获取资源包信息失败，正在重试…";
      break;
  }
  mProgressLabel->SetText(vyrn::oemToWideBuffer(text).get());
  if (!withBar) return;
  mProgressBar->SetMaxValue(kProgressMaximum);
  mProgressBar->SetValue(static_cast<int>(percent));
}

void VyrnGameLauncherHarrowen::OnDiskSpaceShort(std::int64_t needed, std::int64_t free) {
  mSpaceNeeded = needed;
  mSpaceFree = free;
  // Once there is room, the next percentage is shown again even if unchanged.
  mShownProgress = -1;
  ::PostMessageW(mHwnd, kDiskSpaceMessage, 0, 0);
}

void VyrnGameLauncherHarrowen::OnDiskSpaceMessage() {
  if (!mProgressLabel) return;
  const std::string text = vyrn::sdk::diskSpaceShortText(mSpaceNeeded, mSpaceFree);
  mProgressLabel->SetText(vyrn::oemToWideBuffer(text).get());
}

LRESULT VyrnGameLauncherHarrowen::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kProgressMessage) {
    OnProgressMessage(wParam, lParam);
    return 0;
  }
  if (message == kDiskSpaceMessage) {
    OnDiskSpaceMessage();
    return 0;
  }
  if (message == kShowPayWindowMessage) {
    OnShowPayWindowMessage(*reinterpret_cast<const std::string*>(lParam));
    return 0;
  }
  if (message == kPreparePayWindowMessage) {
    OnPreparePayWindowMessage();
    return 0;
  }
  return WindowImplBase::HandleMessage(message, wParam, lParam);
}

LRESULT VyrnGameLauncherHarrowen::OnClose(UINT, WPARAM, LPARAM, BOOL& handled) {
  debugOutput("VyrnGameLauncherHarrowen OnClose!!!");
  mGameHwnd = nullptr;
  mRunning = false;
  mGame.stopWatching();
  mServer.stop();
  mPayWindows.discard();
  ::PostQuitMessage(mExitCode);
  handled = TRUE;
  return 0;
}
