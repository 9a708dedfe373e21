#pragma once
// The game the launcher started: its process, the processes it starts in
// turn (a game may hand over to its real client in a child), the game's
// window among the windows of those processes, and the end of all of them.
// Only windows of this process tree count: another program's window with the
// game's title must never own the pay window.

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/unique_handle.h"

namespace vyrn {

class GameProcess {
 public:
  GameProcess();
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  // Starts the program with CreateProcessW (which may write into the command
  // line buffer). False, with the system's reason in the ANSI code page (the
  // program's path in place of the file the reason names), when it cannot be
  // started.
  bool start(const std::wstring& exePath, wchar_t* commandLine, std::string& failure);

  // A top-level window whose whole title is `title` and that belongs to the
  // game or to one of its living descendants; null while there is none.
  HWND findWindow(const wchar_t* title);

  // True once the game and every descendant it has started have ended;
  // false while one runs or no game was started.
  bool hasEnded();

  // Blocks until the game and every descendant it has started have ended
  // (true) or stopWatching() was called (false).
  bool waitUntilGone();
  // Waits up to `ms`; false when stopWatching() was called meanwhile.
  bool pauseUnlessStopped(DWORD ms);
  // Ends every wait of the watch, from any thread.
  void stopWatching();

 private:
  struct Member {
    DWORD id = 0;
    uint64_t created = 0;  // creation time, 100 ns units
    // Held open for the life of the launcher: while it is open the system
    // gives the id to no other process, so children found later by their
    // parent's id are really its children.
    platform::win32::UniqueHandle process;
  };

  // Adds the descendants a fresh process snapshot shows. Caller holds lock_.
  void addDescendants();
  bool isLivingMember(DWORD processId) const;  // caller holds lock_

  std::mutex lock_;
  std::vector<Member> members_;  // the game first, then descendants as found
  platform::win32::UniqueHandle stop_;  // manual-reset event
};

}  // namespace vyrn
