#pragma once
// The launcher's main window: the controller of the launch. A skinned window
// (layout skin.xml from the skin package) with a progress label and bar,
// whose "windowinit" starts the package query and whose close handler ends
// the launcher. The install flow (install_flow.cpp) takes the package query's
// answer to a download and an extraction; the game link (game_link.cpp)
// starts the game, finds its window and reacts to its messages.

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/game_process.h"
#include "app/launcher_exit.h"
#include "sdk/api/api.h"
#include "sdk/api/api_host.h"
#include "sdk/install/bit7z_tool.h"
#include "sdk/install/disk_space_wait.h"
#include "sdk/install/range_repair.h"
#include "sdk/install/remote_file.h"
#include "sdk/install/retry_cause.h"
#include "sdk/install/retry_pace.h"
#include "sdk/link/web_socket_server.h"
#include "toolkit/window_impl_base.h"
#include "ui/login_window.h"
#include "ui/pay_window_keeper.h"

class VyrnGameLauncherHarrowen : public vyrn::toolkit::WindowImplBase {
 public:
  static constexpr uint16_t kGameLinkPort = vyrn::kGameLinkPort;
  // The title and style of the main and the login window.
  static constexpr wchar_t kLauncherTitle[] = L"Vyrn启动器";
  static constexpr DWORD kLauncherWindowStyle = WS_VISIBLE | WS_OVERLAPPEDWINDOW;  // 0x10CF0000
  // The launcher's exit code when the game could not be started.
  static constexpr int kExitCodeGameNotStarted = 2;

  // Tests hand in a server and port of their own; the launcher uses the
  // process-wide server on the game link's port.
  explicit VyrnGameLauncherHarrowen(ObrelSdk::WebSocketServer& server = ObrelSdk::webSocketServer(),
                                    uint16_t gameLinkPort = kGameLinkPort);
  ~VyrnGameLauncherHarrowen() override;

  // Creates the native window on the calling thread, which then runs the
  // message loop: no owner, title "Vyrn启动器", at (0, 0) with size 0 x 0
  // (the layout sizes it). False when it cannot be made.
  bool Create();

  std::wstring WindowClassName() const override;
  // Finds the progress controls, reads the module paths and the device id,
  // logs the launcher's own arguments (main thread, during creation).
  void OnLayoutLoaded() override;
  std::wstring LayoutFolder() const override;
  std::wstring LayoutFileName() const override;
  int SkinSourceKind() const override;
  int SkinResourceId() const override;
  // Close handler of the main window (main thread): stops an extraction
  // cleanly and waits for it, stops everything the game link runs and ends
  // the message loop. The window itself stays.
  LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled) override;

  void Notify(vyrn::toolkit::TNotifyUI& msg) override;
  vyrn::toolkit::CControlUI* CreateCustomControl(const std::wstring& tagName) override;

  // Asks which package is current; the answer drives the install flow.
  void StartPackageQuery();

  // Starts the game link and the game, then hides the launcher (login thread).
  void StartGame();
  // The exit code the message loop ended with (0 unless the game could not start).
  int ExitCode() const { return mExit.code(); }

  // The installed game's file version "a.b.c.d", or empty text.
  static std::string GetFileVersion(std::string path);

  // Install flow handlers, each on the worker thread that reports.
  void OnGetGameSuccCallback(std::string versionName, bool isAllowUpdate, std::string packageLink,
                             std::string updatePackageLink);
  void OnGetGameFailCallback(std::string message);
  void OnDownloadStart(std::int64_t localLength, std::int64_t totalLength);
  void OnDownloadProgress(double percent, double total, double done, double speed);
  void OnDownloadSucc(std::string archivePath);
  // The install waits before it tries again: the label tells why and counts
  // the seconds down, then shows the usual text again.
  void OnRetryWait(const vyrn::sdk::RetryCause& cause, std::chrono::milliseconds pause);
  void OnExtractProgress(double share);
  void OnExtractSucc(std::wstring archivePath);
  void OnExtractFail(std::wstring archivePath, std::string error);
  // The extraction failed for the disk's or the system's sake: the archive is
  // kept and extracted again once the game folder's volume has room.
  void OnExtractStorageFail(std::wstring archivePath, std::string error);
  // The game folder's volume lacks room: the label says how much (bytes).
  void OnDiskSpaceShort(std::int64_t needed, std::int64_t free);
  void ShowLoginWindow();
  // Login window handlers (login thread).
  void onLoginSucc(std::string loginResult);
  void onLoginWindowClose();

  ObrelSdk::Api mApi;
  // "/repair" on the command line: the next package answer first checks
  // every listed file's CRC32.
  std::atomic<bool> mRepairRequested{false};
  // Tried before the whole package is fetched to mend damaged files.
  vyrn::sdk::RangeRepair mRangeRepair = vyrn::sdk::tryRangeRepair;
  // Gives a game installed without a file list the current package's list.
  vyrn::sdk::RangeListRead mRangeListRead = vyrn::sdk::tryReadListByRange;
  // Waits before a failed try is tried again, and shifts each wait a little;
  // tests hand in their own clock and no shift.
  ObrelSdk::PauseFunction mRetryPause = ObrelSdk::sleepPause;
  ObrelSdk::JitterFunction mRetryJitter = ObrelSdk::randomJitter;
  // How the room on the game folder's volume is measured and waited for
  // (its pause: mRetryPause when empty); tests hand in their own measure.
  vyrn::sdk::DiskSpaceSettings mDiskSpace;
  vyrn::toolkit::CLabelUI* mProgressLabel = nullptr;
  vyrn::toolkit::CProgressUI* mProgressBar = nullptr;

  HWND mHwnd = nullptr;
  // Shared with the window search and the server thread.
  std::atomic<HWND> mGameHwnd{nullptr};
  std::string mExePath;
  std::string mDeviceId;
  std::string mCode;
  std::string mState;
  std::string mHnTag;
  std::atomic<bool> mRunning{false};
  vyrn::LoginWindow* mLoginWindow = nullptr;
  std::string mModulePath;
  std::string mModuleDir;

 protected:
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:

  void SearchGameWindow();
  // Ends the launcher when the game's processes have all gone and no game
  // connection is open after a short grace (its own thread).
  void WatchGame();
  // Tells the player why the game did not start (the message box's text,
  // ANSI code page), then ends the launcher with kExitCodeGameNotStarted.
  void OnGameNotStarted(const std::string& message);
  void OnWebSocketOpenCallback();
  void OnWebSocketMessageCallback(std::string message);
  void OnWebSocketCloseCallback();
  void OnPay(const std::string& qrText);
  // The window's own messages, from the other threads.
  // Progress from the workers: wParam the phase, lParam the whole percentage.
  static constexpr UINT kProgressMessage = WM_APP + 1;
  // The game folder's volume lacks room; the figures wait in the window's fields.
  static constexpr UINT kDiskSpaceMessage = WM_APP + 2;
  // Sent by the game link's thread with the QR text (LPARAM: a std::string);
  // answered once the pay window has closed.
  static constexpr UINT kShowPayWindowMessage = WM_APP + 3;
  static constexpr UINT kPreparePayWindowMessage = WM_APP + 4;
  // A told wait began; its cause and end wait in the window's fields.
  static constexpr UINT kRetryWaitMessage = WM_APP + 5;
  // A note for the player (the text waits in mNoteText).
  static constexpr UINT kNoteMessage = WM_APP + 6;
  // Counts a told wait down on the window's thread.
  static constexpr UINT_PTR kCountdownTimer = 0x5659;
  // The pay window's side on the window's thread (game_link.cpp).
  void OnShowPayWindowMessage(const std::string& qrText);
  void OnPreparePayWindowMessage();
  // mGameHwnd, found again when the window it holds has gone (null: none).
  HWND CurrentGameWindow();

  enum class ProgressPhase {
    Download,    // "正在下载 ..." with the percentage, the speed and the time left
    Extraction,  // "正在解压资源..." with the percentage
    Check,       // "正在校验游戏文件..." with the percentage
  };
  // Hands the phase and a whole percentage to the window's thread, which
  // shows the phase's text and the bar; only a change of what is shown is
  // handed on.
  void ShowProgress(ProgressPhase phase, int percent);
  // After the pace's told wait, asks for the package again (a new round).
  void StartNextRound(const vyrn::sdk::RetryCause& cause);
  void OnProgressMessage(WPARAM phase, LPARAM percent);
  void OnRetryWaitMessage();
  // Shows text in the label from any thread, until the next progress.
  void ShowNote(const std::string& text);
  void OnNoteMessage();
  // Shows the told wait's seconds left, or the usual text once it is over.
  void OnCountdown();
  void StopCountdown();
  void SetLabel(const std::string& text);
  void StartDownload(const std::string& link, const std::string& archivePath);
  void StartExtraction(const std::string& archivePath);
  // The 7-Zip module written out to the data folder; empty when the launcher gave up.
  std::wstring WriteExtractionLibrary();
  // Before the version decision. An install the journal marks unfinished is
  // finished first (from the kept archive, else fetched again); true when
  // that took over the start.
  bool FinishUnfinishedInstall(bool isAllowUpdate, const std::string& packageLink,
                               const std::string& updatePackageLink, const std::string& archivePath);
  // Checks the listed files (quick, or full after "/repair"); damaged ones
  // are repaired by range when the versions match, else by the whole
  // package. True when a download took over the start.
  bool RepairDamagedGame(const std::string& local, const std::string& versionName, const std::string& packageLink,
                         const std::string& archivePath);
  // The current package's list, read by range and written as "vyrn.files",
  // for a game at that version installed without one; at most once a start.
  std::optional<vyrn::sdk::FileList> ListFromPackage(const std::string& local, const std::string& versionName,
                                                     const std::string& packageLink);
  bool mListFromPackageTried = false;
  // Every listed file's CRC32, with progress in the label and bar.
  std::vector<std::wstring> FullCheck(const vyrn::sdk::FileList& list);
  // The range repair under the journal; true when every damaged file is whole.
  bool RepairByRange(const std::string& link, const vyrn::sdk::FileList& list,
                     const std::vector<std::wstring>& damaged);
  std::wstring LauncherFolder() const;
  // mDiskSpace, its pause mRetryPause unless a test set one.
  vyrn::sdk::DiskSpaceSettings DiskSpace() const;
  void OnDiskSpaceMessage();
  std::string GameFolder() const;

  ObrelSdk::WebSocketServer& mServer;
  const uint16_t mGameLinkPort;
  // Decides every wait of the install: rounds, the download's tries and the
  // extraction's share it.
  std::shared_ptr<ObrelSdk::RetryPace> mPace;
  // The told wait (workers write, the window's thread reads).
  std::mutex mWaitMutex;
  vyrn::sdk::RetryCause mWaitCause;
  std::chrono::steady_clock::time_point mWaitUntil;
  // The download's speed and time left after the percentage, and when they
  // last changed (download thread; the window's thread reads the text).
  std::string mRateText;
  std::chrono::steady_clock::time_point mRateShown;
  // Packages that failed to unpack: the last one and why, and those that
  // cannot be used (the same file failed twice for the same reason, or uses
  // a method the module lacks); extraction and download threads, in turn.
  vyrn::sdk::RemoteFile mFailedPackage;
  std::string mFailedReason;
  std::vector<vyrn::sdk::RemoteFile> mUnusablePackages;
  // Remembers a package that failed to unpack for `reason`; true when it is
  // now unusable.
  bool NoteBadPackage(const std::wstring& archivePath, const std::string& reason, bool unusableAtOnce);
  bool IsUnusable(const vyrn::sdk::RemoteFile& remote);
  // Window's thread only: a countdown runs; the last progress text shown.
  bool mCountingDown = false;
  std::string mUsualText;
  std::string mNoteText;  // mWaitMutex
  // The extraction under way, which a close cancels and waits for.
  std::shared_ptr<ObrelSdk::ExtractionControl> mExtraction = std::make_shared<ObrelSdk::ExtractionControl>();
  // The package being fetched repairs damaged files (a debug line at its end).
  std::atomic<bool> mRepairingWhole{false};
  // The phase and percentage last handed to the window (-1: none yet).
  std::atomic<int> mShownProgress{-1};
  // The room last found short on the game folder's volume, for the label.
  std::atomic<std::int64_t> mSpaceNeeded{0};
  std::atomic<std::int64_t> mSpaceFree{0};
  bool mPackageQueryStarted = false;
  bool mGameStartedByLogin = false;  // a reloaded redirect page must not start a second game
  vyrn::GameProcess mGame;
  // A connection has opened (server thread): its close or "game_exit" ends
  // the launcher from then on, so the watch has nothing more to do.
  std::atomic<bool> mGameConnected{false};
  // The launcher's end: every reason to end asks it.
  vyrn::LauncherExit mExit;
  // Pay windows live on the window's thread, whose loop runs the whole game
  // (window's thread only).
  vyrn::PayWindowKeeper mPayWindows;
};
