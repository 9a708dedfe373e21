#pragma once
// Files and folders by wide path. Paths use the Windows separator "\";
// elsewhere it is mapped to "/" so the same code runs natively in tests.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace vyrn::platform {

// The classic path buffer's length, its terminator excluded.
constexpr std::size_t kMaxPath = 259;

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// fopen with a C mode string ("rb", "wb", "ab+", ...). Null on failure.
UniqueFile openFile(const std::wstring& path, const char* mode);

// True when anything (file or folder) exists at path.
bool pathExists(const std::wstring& path);

// 0 on success, otherwise the system's non-zero error code.
int createFolder(const std::wstring& path);

// Creates path and every missing folder above it, one at each "\" or "/"
// after the first `from` characters (those are taken to exist). A drive
// ("C:") is never created. 0 when they all exist afterwards, otherwise the
// first failing creation's non-zero result.
int createFolders(const std::wstring& path, std::size_t from = 0);

// Replaces target with source in one step (same folder), so a reader sees
// either the old or the new file, never a half-written one.
bool replaceFile(const std::wstring& source, const std::wstring& target);

// Hands what was written to file to the disk (the C runtime's buffer, then
// the system's: FlushFileBuffers or fsync), so a power cut after it returns
// cannot turn the bytes into zeros. path only names the file for the tests'
// recorder. False when the system reports an error.
bool flushFile(std::FILE* file, const std::wstring& path = {});
// The second half of flushFile alone: hands to the disk what the system
// already holds of file, leaving the C runtime's buffer as it is. Another
// thread may go on writing to the stream meanwhile; what it wrote before the
// call began is on the disk once this returns true.
bool syncFile(std::FILE* file);

// Tests only: hears every flushFile, syncFile, replaceFile and deleteFile in
// the order they happen ("flush", "replace" with the target's path, "delete"), to show
// that nothing is trusted before its bytes are on the disk. Empty: none.
using FileEventRecorder = void (*)(const char* what, const std::wstring& path);
void setFileEventRecorderForTests(FileEventRecorder recorder);
void recordFileEvent(const char* what, const std::wstring& path);

// Writes size bytes as the whole content of path: into a staging file next to
// it first ("<path>.part"), flushed to the disk, then replacing path in one
// step. On failure path is untouched and no staging file is left.
enum class WholeFileWrite { Written, NotCreated, NotWritten };
WholeFileWrite writeWholeFile(const std::wstring& path, const void* data, std::size_t size);

// Deletes a file, a read-only one too.
bool deleteFile(const std::wstring& path);

// fseek / ftell with 64-bit positions on every C runtime we build for (the
// 32-bit Windows one included). seekFile: true on success; tellFile: -1 on failure.
bool seekFile(std::FILE* file, std::int64_t offset, int origin);
std::int64_t tellFile(std::FILE* file);

// Cuts the open file to length bytes.
bool truncateFile(std::FILE* file, std::int64_t length);

// Length of the file in bytes, or -1 when it cannot be read.
std::int64_t fileLength(const std::wstring& path);

// The calling thread's last system error and its description.
int lastErrorCode();
std::string lastErrorText();
// The system's description of why the last C-stream call on this thread
// failed (a write that stopped short, say).
std::string streamErrorText();
// The description of an error code lastErrorCode gave earlier.
std::string errorText(int code);

}  // namespace vyrn::platform
