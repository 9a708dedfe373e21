#pragma once
// The log file support can ask a player for: every debug line, also written
// with its local time (to the millisecond) and thread id to
// <folder>\launcher.log, UTF-8 with a byte-order mark (the lines are
// converted from the ANSI code page), secrets masked (log_mask.h). At 1 MiB
// the file becomes launcher.1.log (replacing the one before) and a new one
// starts, so two files at most stay. The file is opened shared for reading,
// writing and deleting, so a player can copy it while the launcher runs.
//
// Lines are written by a thread of the log's own: a slow or failing disk
// never holds up the thread that logs. A log that cannot be written costs
// its lines and one debug line, nothing more.

#include <cstdint>
#include <string>

namespace vyrn::platform {

constexpr std::int64_t kLogFileLimit = 1024 * 1024;
constexpr wchar_t kLogFileName[] = L"launcher.log";
constexpr wchar_t kOlderLogFileName[] = L"launcher.1.log";

// Starts the log in folder (created when missing), appending to the file an
// earlier run left. Its first line gives the program's version, the system's
// version and the ANSI code page. False (with a debug line) when the file
// cannot be opened; the launcher then goes on without it. Once per process.
bool startLogFile(const std::wstring& folder);

// Waits up to timeoutMs for the lines logged so far to be written: the
// process is about to end.
void flushLogFile(unsigned timeoutMs);

// Writes what is pending, then stops the log and closes the file (tests, and
// before a second start).
void stopLogFile();

// The lines given to the debug output (debug_output.cpp calls these).
void logFileLine(const std::string& ansiLine);
void logFileLineWide(const std::wstring& line);

}  // namespace vyrn::platform
