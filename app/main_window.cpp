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
    : mServer(server), mGameLinkPort(gameLinkPort) {
  // The pause and the shift are read at each wait: tests set them after construction.
  mPace = std::make_shared<ObrelSdk::RetryPace>(
      [this](std::chrono::milliseconds pause) { return mRetryPause(pause); }, [this] { return mRetryJitter(); },
      [this](const vyrn::sdk::RetryCause& cause, std::chrono::milliseconds pause) { OnRetryWait(cause, pause); });
}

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
  mExit.attach(mHwnd);
  mRunning = true;
  return true;
}

void VyrnGameLauncherHarrowen::OnLayoutLoaded() {
  mRunning = true;
  mProgressLabel = dynamic_cast<vyrn::toolkit::CLabelUI*>(m_PaintManager.FindControl(L"progress_lbl"));
  mProgressBar = dynamic_cast<vyrn::toolkit::CProgressUI*>(m_PaintManager.FindControl(L"Progress"));
  if (!mProgressLabel || !mProgressBar) debugOutput("skin.xml lacks progress_lbl or Progress: no progress is shown");
  mHwnd = GetHWND();
  mExit.attach(mHwnd);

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
  // Support hands a player a shortcut with "/repair": check every file's CRC32.
  for (int i = 1; arguments && i < count; ++i)
    if (::lstrcmpiW(arguments[i], L"/repair") == 0) mRepairRequested = true;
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
  if (static_cast<ProgressPhase>(phase) == ProgressPhase::Download) {
    std::lock_guard<std::mutex> lock(mWaitMutex);
    mUsualText = "正在下载 请耐心等待[" + n + "/100]" + (percent < 100 ? mRateText : std::string());
  } else if (static_cast<ProgressPhase>(phase) == ProgressPhase::Check) {
    mUsualText = "正在校验游戏文件[" + n + "/100]";
  } else {
    mUsualText = "正在解压资源[" + n + "/100]";
  }
  // Progress shows the way works again: a countdown still running is over.
  StopCountdown();
  SetLabel(mUsualText);
  mProgressBar->SetMaxValue(kProgressMaximum);
  mProgressBar->SetValue(static_cast<int>(percent));
}

void VyrnGameLauncherHarrowen::SetLabel(const std::string& text) {
  if (mProgressLabel) mProgressLabel->SetText(vyrn::oemToWideBuffer(text).get());
}

void VyrnGameLauncherHarrowen::OnRetryWait(const vyrn::sdk::RetryCause& cause, std::chrono::milliseconds pause) {
  {
    std::lock_guard<std::mutex> lock(mWaitMutex);
    mWaitCause = cause;
    mWaitUntil = std::chrono::steady_clock::now() + pause;
  }
  // The next percentage is shown again after the wait, even if unchanged.
  mShownProgress = -1;
  ::PostMessageW(mHwnd, kRetryWaitMessage, 0, 0);
}

void VyrnGameLauncherHarrowen::ShowNote(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(mWaitMutex);
    mNoteText = text;
  }
  // The next percentage is shown again after the note, even if unchanged.
  mShownProgress = -1;
  ::PostMessageW(mHwnd, kNoteMessage, 0, 0);
}

void VyrnGameLauncherHarrowen::OnNoteMessage() {
  {
    std::lock_guard<std::mutex> lock(mWaitMutex);
    mUsualText = mNoteText;
  }
  StopCountdown();
  SetLabel(mUsualText);
}

void VyrnGameLauncherHarrowen::OnRetryWaitMessage() {
  mCountingDown = true;
  // Ticks finer than a second keep the figure within a tick of the truth.
  ::SetTimer(mHwnd, kCountdownTimer, 250, nullptr);
  OnCountdown();
}

void VyrnGameLauncherHarrowen::OnCountdown() {
  if (!mCountingDown) return;
  vyrn::sdk::RetryCause cause;
  std::chrono::milliseconds left{0};
  {
    std::lock_guard<std::mutex> lock(mWaitMutex);
    cause = mWaitCause;
    left = std::chrono::duration_cast<std::chrono::milliseconds>(mWaitUntil - std::chrono::steady_clock::now());
  }
  const int seconds = left.count() > 0 ? static_cast<int>((left.count() + 999) / 1000) : 0;
  if (seconds > 0) {
    SetLabel(vyrn::sdk::waitText(cause, seconds));
    return;
  }
  StopCountdown();
  // The try is under way: the usual text, or while there is none yet, what it retries.
  SetLabel(mUsualText.empty() ? vyrn::sdk::waitText(cause, 0) : mUsualText);
}

void VyrnGameLauncherHarrowen::StopCountdown() {
  if (!mCountingDown) return;
  mCountingDown = false;
  ::KillTimer(mHwnd, kCountdownTimer);
}

void VyrnGameLauncherHarrowen::OnDiskSpaceShort(std::int64_t needed, std::int64_t free) {
  mSpaceNeeded = needed;
  mSpaceFree = free;
  // Once there is room, the next percentage is shown again even if unchanged.
  mShownProgress = -1;
  ::PostMessageW(mHwnd, kDiskSpaceMessage, 0, 0);
}

void VyrnGameLauncherHarrowen::OnDiskSpaceMessage() {
  StopCountdown();
  SetLabel(vyrn::sdk::diskSpaceShortText(mSpaceNeeded, mSpaceFree));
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
  if (message == kNoteMessage) {
    OnNoteMessage();
    return 0;
  }
  if (message == kRetryWaitMessage) {
    OnRetryWaitMessage();
    return 0;
  }
  if (message == WM_TIMER && wParam == kCountdownTimer) {
    OnCountdown();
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
  // The process must not end under a file being written: the extraction
  // stops at its next step, removes the file it was writing and ends. The
  // journal keeps the game unfinished for the next start.
  if (!mExtraction->cancelAndWait(std::chrono::seconds(20))) debugOutput("解压未能及时停止");
  mGameHwnd = nullptr;
  mRunning = false;
  mGame.stopWatching();
  mServer.stop();
  mPayWindows.discard();
  ::PostQuitMessage(mExit.code());
  handled = TRUE;
  return 0;
}
