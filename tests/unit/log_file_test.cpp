/*
 * Tests the launcher's log file, which copies what goes to the debug output into launcher.log as
 * UTF-8 with a byte-order mark and CR LF lines, each stamped with a date, a time and a bracketed
 * number. The tests check that code-page text becomes UTF-8, that line breaks inside a message are
 * escaped, and that login secrets and long QR payloads are masked in the file while the debug
 * output keeps them. They also cover appending on restart, rolling over into launcher.1.log at
 * kLogFileLimit while four threads write at once, and carrying on when the folder cannot be
 * written. Each test calls startLogFile before its output and stopLogFile after it.
 */
#include "platform/log_file.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/code_page.h"
#include "platform/debug_output.h"
#include "support/debug_capture.h"
#include "support/temp_folder.h"
#include "ui/login_result.h"

namespace vyrn::platform {
namespace {

namespace fs = std::filesystem;

// The UTF-8 byte-order mark that every log file must begin with.
const std::string kBom = "\xEF\xBB\xBF";
// "2026-12-16 12:40:01.123 [4242] text"
const std::regex kStampedLine(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} \[\d+\] .*)");

// Reads raw bytes so the mark and the CR LF pairs stay exactly as written.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The file's lines after its byte-order mark, which it must begin with.
std::vector<std::string> logLines(const fs::path& path) {
  const std::string content = readFile(path);
  EXPECT_EQ(content.substr(0, 3), kBom) << path;
  std::vector<std::string> lines;
  // Parsing starts after the mark when it is there; if it is missing, the check above has already
  // failed and parsing starts at byte 0.
  std::size_t from = content.compare(0, 3, kBom) == 0 ? 3 : 0;
  // Each line runs up to its CR LF and from moves past the pair, so any text after the last pair
  // is never taken as a line.
  for (std::size_t end; (end = content.find("\r\n", from)) != std::string::npos; from = end + 2)
    lines.push_back(content.substr(from, end - from));
  EXPECT_EQ(from, content.size()) << "a line without its end in " << path;
  return lines;
}

// startLogFile takes a wide folder name; the path's narrow text is read as UTF-8.
std::wstring folderOf(const fs::path& path) { return toWide(CodePage::Utf8, path.string()); }

bool anyLineHas(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

TEST(LogFile, KeepsEveryLineStampedInUtf8WithTheSecretsMasked) {
  test::TempFolder temp;
  const fs::path folder = temp.path() / "VYRN_HARROWEN" / "logs";  // made by the log
  test::DebugCapture capture;
  ASSERT_TRUE(startLogFile(folderOf(folder)));
  debugOutput("微端正在运行");  // code page 936 bytes in the debug output
  debugOutput("box text\n\nreason\r\n");  // a message box's text: one line of the file
  std::string code, hnTag, state;
  // This parse reaches the debug output as "value: SECRETCODE" and the file as "value: ***", as
  // checked below.
  ASSERT_TRUE(readLoginResult("https://login/done?code=SECRETCODE&hnTag=SECRETTAG&state=SECRETSTATE",
                              {code, hnTag, state}));
  // Only the values after code and hn_tag are masked; the device value stays readable.
  debugOutputWide(L"C:\\vyrn\\Game.exe web_socket!=!ws://127.0.0.1:66/vyrn/harrowen,code!=!SECRETCODE,"
                  L"device!=!11112222-3333,hn_tag!=!SECRETTAG");
  // A 3000-character payload: the file keeps its start followed by "...[" and none of the run of
  // Q.
  const std::string qr(3000, 'Q');
  debugOutput(R"(OnWebSocketMessageCallback: {"cmd":"pay","param":{"qrcode":"iVBORw0K)" + qr + R"("}})");
  stopLogFile();

  const std::vector<std::string> lines = logLines(folder / "launcher.log");
  ASSERT_GE(lines.size(), 11u);
  // The run's first line is its start line, which names the code page and the process.
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(.* launcher .* started; \S+ .*; code page \d+; process \d+)")))
      << lines[0];
  for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, kStampedLine)) << line;
  EXPECT_TRUE(anyLineHas(lines, u8"] 微端正在运行"));
  EXPECT_TRUE(anyLineHas(lines, "] box text\\n\\nreason"));
  EXPECT_TRUE(anyLineHas(lines, "] value: ***"));
  EXPECT_TRUE(anyLineHas(lines, "code!=!***,device!=!11112222-3333,hn_tag!=!***"));
  EXPECT_TRUE(anyLineHas(lines, R"("qrcode":"iVBORw0K...[)"));
  for (const char* secret : {"SECRETCODE", "SECRETTAG", "SECRETSTATE", "QQQQQQQQQQ"})
    EXPECT_FALSE(anyLineHas(lines, secret)) << secret;
  // The debug output is as it always was.
  const std::vector<std::string> debug = capture.narrowLines();
  EXPECT_NE(std::find(debug.begin(), debug.end(), "value: SECRETCODE"), debug.end());

  // The next run appends, its own first line first.
  ASSERT_TRUE(startLogFile(folderOf(folder)));
  debugOutput("second run");
  stopLogFile();
  const std::vector<std::string> again = logLines(folder / "launcher.log");
  // The second run adds exactly two lines, its start line and "second run", after the first run's
  // lines instead of replacing them.
  ASSERT_EQ(again.size(), lines.size() + 2);
  EXPECT_NE(again[lines.size()].find(" started; "), std::string::npos);
}

TEST(LogFile, RollsOverAtOneMebibyteKeepingTwoFilesOfWholeLines) {
  test::TempFolder temp;
  // Four threads of 640 lines of just over 1000 bytes each come to about 2.5 MiB, more than twice
  // the limit, yet only two files may remain.
  ASSERT_TRUE(startLogFile(folderOf(temp.path())));
  // Four threads at once, 2.5 MiB in all: the log rolls over twice.
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 640; ++i) debugOutput("thread " + std::to_string(t) + " line " + std::to_string(i) + " " + std::string(1000, 'x'));
    });
  for (std::thread& thread : threads) thread.join();
  debugOutput("the last line");
  stopLogFile();

  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(temp.path())) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"launcher.1.log", "launcher.log"}));
  for (const char* name : {"launcher.log", "launcher.1.log"}) {
    const fs::path path = temp.path() / name;
    // Neither file may exceed the limit, and every line must match the stamp, so no line was split
    // between files or mixed between threads.
    EXPECT_LE(fs::file_size(path), static_cast<std::uintmax_t>(kLogFileLimit)) << name;
    for (const std::string& line : logLines(path)) ASSERT_TRUE(std::regex_match(line, kStampedLine)) << name;
  }
  // The rolled file must be within 2000 bytes, about two lines, of the limit, so the log rolled
  // over only once it was nearly full.
  EXPECT_GT(fs::file_size(temp.path() / "launcher.1.log"), static_cast<std::uintmax_t>(kLogFileLimit - 2000));
  const std::vector<std::string> current = logLines(temp.path() / "launcher.log");
  ASSERT_FALSE(current.empty());
  // Written after every thread joined, this line must close the current file.
  EXPECT_NE(current.back().find("] the last line"), std::string::npos) << current.back();
}

// A folder the log cannot be written to: made read-only (for root, a
// read-only tmpfs), or a file standing where the folder goes.
TEST(LogFile, ALogThatCannotBeWrittenStopsNothing) {
  test::TempFolder temp;
  const fs::path readOnly = temp.path() / "read-only";
  fs::create_directories(readOnly);
  bool mounted = false;
  // Permission bits do not stop root, so for root the folder is made read-only by mounting a
  // read-only tmpfs over it.
  if (::geteuid() == 0) {
    mounted = ::mount("vyrn-test", readOnly.c_str(), "tmpfs", MS_RDONLY | MS_NOSUID | MS_NODEV, "size=64k") == 0;
  } else {
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
  }
  // A file named logs stands where the second folder would go, so that folder cannot be made.
  std::ofstream(temp.path() / "logs") << "a file, not a folder";

  for (const fs::path& folder : {readOnly, temp.path() / "logs"}) {
    SCOPED_TRACE(folder.string());
    test::DebugCapture capture;
    // The result is not checked here: what counts is that output still reaches the debug output
    // and no log file appears.
    startLogFile(folderOf(folder));
    debugOutput("the launcher goes on");
    flushLogFile(10000);
    stopLogFile();
    const std::vector<std::string> debug = capture.narrowLines();
    EXPECT_NE(std::find(debug.begin(), debug.end(), "the launcher goes on"), debug.end());
    EXPECT_TRUE(anyLineHas(debug, "the log file cannot be opened, the launcher goes on without it: "));
    EXPECT_FALSE(fs::exists(folder / "launcher.log"));
  }
  // Undoing the mount and restoring owner permissions lets the temporary folder be deleted
  // afterwards.
  if (mounted) ::umount2(readOnly.c_str(), MNT_DETACH);
  fs::permissions(readOnly, fs::perms::owner_all);
}

}  // namespace
}  // namespace vyrn::platform
