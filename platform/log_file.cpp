#include "platform/log_file.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/code_page.h"
#include "platform/debug_output.h"
#include "platform/files.h"
#include "platform/log_mask.h"
#include "platform/log_stream.h"

namespace vyrn::platform {
namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr std::size_t kByteOrderMarkSize = 3;
// Lines waiting past this are left out (and counted): a log that cannot keep
// up must not eat the launcher's memory.
constexpr std::size_t kPendingLimit = 4 * 1024 * 1024;

struct PendingLine {
  enum class Text { Ansi, Wide, Utf8 } text;
  std::string stamp;  // time and thread, taken when the line was logged
  std::string narrow;
  std::wstring wide;
};

class LogWriter {
 public:
  bool start(const std::wstring& folder) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_.joinable()) return false;
    folder_ = folder;
    stopping_ = false;
    pending_.clear();
    pendingBytes_ = added_ = written_ = skipped_ = 0;
    sinceRoll_ = 0;
    failed_ = 0;
    failureTold_ = false;
    pending_.push_back({PendingLine::Text::Utf8, stamp(), firstLine(), {}});
    ++added_;
    active_.store(true, std::memory_order_release);
    thread_ = std::thread([this] { run(); });
    return true;
  }

  // Cheap, so a process without a log pays nothing more per line.
  bool active() const { return active_.load(std::memory_order_acquire); }

  void add(PendingLine line) {
    line.stamp = stamp();
    const std::size_t bytes = line.narrow.size() + line.wide.size() * sizeof(wchar_t);
    std::lock_guard<std::mutex> lock(mutex_);
    if (!active_.load(std::memory_order_relaxed)) return;
    if (pendingBytes_ + bytes > kPendingLimit) {
      ++skipped_;
      return;
    }
    pendingBytes_ += bytes;
    pending_.push_back(std::move(line));
    ++added_;
    wake_.notify_one();
  }

  void flush(unsigned timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    const std::uint64_t target = added_;
    drained_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [&] { return written_ >= target || !active_.load(std::memory_order_relaxed); });
  }

  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      wake_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
    active_.store(false, std::memory_order_release);
  }

 private:
  static std::string stamp() { return logTimeStamp() + " [" + std::to_string(logThreadId()) + "] "; }

  static std::string firstLine() {
    const std::string version = programVersion();
    return "launcher " + (version.empty() ? std::string("(no version)") : version) + " started; " + systemVersion() +
           "; code page " + std::to_string(systemAnsiCodePage()) + "; process " + std::to_string(logProcessId());
  }

  std::wstring path(const wchar_t* name) const { return folder_ + L"\\" + name; }

  void run() {
    if (!open()) {
      // Without the file the launcher goes on; its lines are not kept.
      std::lock_guard<std::mutex> lock(mutex_);
      active_.store(false, std::memory_order_release);
      pending_.clear();
      drained_.notify_all();
      return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
      if (pending_.empty() && stopping_) break;
      std::deque<PendingLine> batch;
      batch.swap(pending_);
      pendingBytes_ = 0;
      const std::size_t skipped = std::exchange(skipped_, 0);
      lock.unlock();
      if (skipped > 0)
        writeLine(stamp() + std::to_string(skipped) + " lines left out: the log file fell behind");
      for (PendingLine& line : batch) writeLine(line.stamp + oneLine(maskLogLine(utf8Of(line))));
      lock.lock();
      written_ += batch.size();
      drained_.notify_all();
    }
    stream_.close();
  }

  // A line with line breaks of its own (a message box's text) stays one line
  // of the file, each break written as "\n", so every line has its stamp.
  static std::string oneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
      if (text[i] == '\n' || text[i] == '\r')
        out += "\\n";
      else
        out += text[i];
    }
    return out;
  }

  static std::string utf8Of(const PendingLine& line) {
    switch (line.text) {
      case PendingLine::Text::Ansi:
        // The launcher's own texts are code page 936 whatever the system's.
        return fromWide(CodePage::Utf8, toWide(CodePage::Gbk, line.narrow));
      case PendingLine::Text::Wide:
        return fromWide(CodePage::Utf8, line.wide);
      case PendingLine::Text::Utf8:
        break;
    }
    return line.narrow;
  }

  bool open() {
    createFolders(folder_);
    if (!stream_.open(path(kLogFileName))) {
      debugOutput("the log file cannot be opened, the launcher goes on without it: " +
                  fromWide(CodePage::Ansi, path(kLogFileName)) + ": " + stream_.error());
      return false;
    }
    sinceRoll_ = stream_.size();
    if (sinceRoll_ >= kLogFileLimit) return rollOver();
    if (sinceRoll_ <= 0) return startFile();
    return true;
  }

  bool startFile() {
    sinceRoll_ = 0;
    if (!stream_.write(std::string_view(kByteOrderMark, kByteOrderMarkSize))) return false;
    sinceRoll_ = kByteOrderMarkSize;
    return true;
  }

  // The full file becomes the older one and a new file starts. When the
  // older one cannot be replaced (held by a program that refuses deletion),
  // the file grows another limit before the next try.
  bool rollOver() {
    stream_.close();
    const bool moved = replaceFile(path(kLogFileName), path(kOlderLogFileName));
    if (!stream_.open(path(kLogFileName))) return false;
    if (!moved) {
      sinceRoll_ = 0;
      return stream_.write(std::string_view("launcher.1.log cannot be replaced, this file goes on\r\n"));
    }
    return startFile();
  }

  void writeLine(std::string line) {
    line += "\r\n";
    if (stream_.isOpen() && sinceRoll_ + static_cast<std::int64_t>(line.size()) > kLogFileLimit &&
        sinceRoll_ > static_cast<std::int64_t>(kByteOrderMarkSize))
      rollOver();
    if (stream_.isOpen() && stream_.write(line)) {
      sinceRoll_ += static_cast<std::int64_t>(line.size());
      if (failed_ > 0) {
        const std::string note = stamp() + std::to_string(std::exchange(failed_, 0)) + " lines not written\r\n";
        if (stream_.write(note)) sinceRoll_ += static_cast<std::int64_t>(note.size());
      }
      return;
    }
    // A full disk, say: the line is lost, the launcher goes on. Told once.
    if (failed_++ == 0 && !failureTold_) {
      failureTold_ = true;
      debugOutput("the log file cannot be written: " + stream_.error());
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable drained_;
  std::deque<PendingLine> pending_;
  std::size_t pendingBytes_ = 0;
  std::uint64_t added_ = 0;
  std::uint64_t written_ = 0;
  std::size_t skipped_ = 0;
  bool stopping_ = false;
  std::atomic<bool> active_{false};
  std::thread thread_;
  // The writer thread's own.
  std::wstring folder_;
  LogStream stream_;
  std::int64_t sinceRoll_ = 0;
  std::size_t failed_ = 0;
  bool failureTold_ = false;
};

// Never destroyed: workers may log while the process ends.
LogWriter& writer() {
  static LogWriter* const instance = new LogWriter;
  return *instance;
}

}  // namespace

bool startLogFile(const std::wstring& folder) { return writer().start(folder); }

void flushLogFile(unsigned timeoutMs) { writer().flush(timeoutMs); }

void stopLogFile() { writer().stop(); }

void logFileLine(const std::string& ansiLine) {
  if (writer().active()) writer().add({PendingLine::Text::Ansi, {}, ansiLine, {}});
}

void logFileLineWide(const std::wstring& line) {
  if (writer().active()) writer().add({PendingLine::Text::Wide, {}, {}, line});
}

}  // namespace vyrn::platform
