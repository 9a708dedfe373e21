// The game's process tree walked for real, against an id the system gave
// again: an unrelated process that a snapshot lists as a child of the game
// because its own parent, dead before the game started, had the game's id.
// Wine hands out ids first-in first-out from its freed ones once 256 are
// free, so the test frees a marker thread's id and then the dead parent's,
// frees a few hundred more, and takes ids with threads until the marker's
// comes back: the game, started next, gets the parent's id.

#include "app/game_process.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/file_util.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

fs::path testProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  return fs::path(path).parent_path();
}

DWORD WINAPI returnAtOnce(void*) { return 0; }

// A thread's id taken and given back: it goes to the end of the free ids.
DWORD freeOneId() {
  DWORD id = 0;
  const HANDLE thread = ::CreateThread(nullptr, 0, returnAtOnce, nullptr, 0, &id);
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  return id;
}

DWORD processIdOf(const std::wstring& exeName) {
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD id = 0;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more; more = ::Process32NextW(snapshot, &entry))
    if (_wcsicmp(entry.szExeFile, exeName.c_str()) == 0) id = entry.th32ProcessID;
  ::CloseHandle(snapshot);
  return id;
}

TEST(GameTree, AnOlderProcessNamingTheGamesReusedIdAsItsParentIsNotTheGames) {
  vyrn::test::TempFolder temp;
  const fs::path old = temp.path() / "old";
  fs::create_directories(old);
  fs::copy_file(testProgramFolder() / "fake_game.exe", old / "fake_game.exe");
  // The old parent hands over to a child that keeps a window titled "Vyrn".
  vyrn::test::writeBytes(old / "cue.txt", "handover orphan.cue\n");
  vyrn::test::writeBytes(old / "orphan.cue", "sleep 60000\nexit\n");
  std::wstring commandLine = L"fake_game.exe web_socket!=!ws://127.0.0.1:9/none,code!=!x";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION parent{};
  ASSERT_TRUE(::CreateProcessW((old / "fake_game.exe").c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &startup, &parent));
  ::CloseHandle(parent.hThread);
  ASSERT_EQ(::WaitForSingleObject(parent.hProcess, 20000), WAIT_OBJECT_0);
  const DWORD parentId = parent.dwProcessId;
  const DWORD orphanId = static_cast<DWORD>(std::stoul(vyrn::test::readBytes(old / "child.txt")));
  const HANDLE orphan = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, orphanId);
  ASSERT_NE(orphan, nullptr);
  // Its window, and its attempts to connect over (they start threads).
  for (int wait = 0; wait < 300 && vyrn::test::readBytes(old / "game_log.txt").find("not connected") ==
                                       std::string::npos;
       ++wait)
    ::Sleep(100);
  ASSERT_NE(::FindWindowW(nullptr, L"Vyrn"), nullptr);

  const DWORD marker = freeOneId();
  ::CloseHandle(parent.hProcess);  // the parent's id is free after the marker's
  for (int i = 0; i < 300; ++i) freeOneId();
  std::vector<HANDLE> holders;  // threads that keep the ids before the parent's
  bool markerBack = false;
  for (int i = 0; i < 20000 && !markerBack; ++i) {
    DWORD id = 0;
    holders.push_back(::CreateThread(nullptr, 0, returnAtOnce, nullptr, CREATE_SUSPENDED, &id));
    markerBack = id == marker;
  }
  ASSERT_TRUE(markerBack) << "the marker's id never came back";

  const fs::path gameDir = temp.path() / "game";
  fs::create_directories(gameDir);
  fs::copy_file(testProgramFolder() / "fake_game.exe", gameDir / "HeirGame.exe");
  vyrn::test::writeBytes(gameDir / "cue.txt", "quit\n");
  vyrn::GameProcess game;
  std::wstring gameCommandLine = L"HeirGame.exe";
  std::string failure;
  ASSERT_TRUE(game.start((gameDir / "HeirGame.exe").wstring(), gameCommandLine.data(), failure)) << failure;
  const DWORD gameId = processIdOf(L"HeirGame.exe");
  for (HANDLE holder : holders) {
    ::ResumeThread(holder);
    ::CloseHandle(holder);
  }
  ASSERT_EQ(gameId, parentId) << "the game did not get the dead parent's id";

  // The orphan's window is not the game's, and the game has ended without it.
  EXPECT_EQ(game.findWindow(L"Vyrn"), nullptr);
  bool ended = false;
  for (int wait = 0; wait < 100 && !(ended = game.hasEnded()); ++wait) ::Sleep(100);
  EXPECT_TRUE(ended) << "the orphan was taken for the game's child";
  ::TerminateProcess(orphan, 0);
  ::WaitForSingleObject(orphan, 5000);
  ::CloseHandle(orphan);
}

}  // namespace
