#include "archive/extractor.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cwctype>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "archive/com_object.h"
#include "archive/file_streams.h"
#include "archive/item_path.h"
#include "platform/code_page.h"
#include "platform/debug_output.h"
#include "platform/files.h"

namespace vyrn::archive {
namespace {

std::string narrow(const std::wstring& text) { return platform::fromWide(platform::CodePage::Ansi, text); }

bool isSeparator(wchar_t ch) { return ch == L'\\' || ch == L'/'; }

struct Item {
  std::wstring name;      // as the archive has it, for the file callback
  std::wstring relative;  // checked path below the output folder
  bool isFolder = false;
  std::uint64_t size = 0;  // unpacked, from the archive's header
  std::optional<std::uint32_t> crc;
};

bool sameName(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towlower(a[i]) != std::towlower(b[i])) return false;
  return true;
}

// Events for the caller's callbacks. 7-Zip reports from its decoder threads;
// the extracting thread delivers them, so callbacks never run concurrently
// and always on the thread that called extract.
class EventQueue {
 public:
  void total(std::uint64_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    total_ = value;
    changed_.notify_one();
  }
  void progress(std::uint64_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    progress_ = value;  // only the latest matters
    changed_.notify_one();
  }
  void file(const std::wstring& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.push_back(name);
    changed_.notify_one();
  }
  void finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    changed_.notify_one();
  }

  // Delivers events until finish() and everything before it is delivered.
  // False when a callback threw: the rest are then dropped.
  bool pump(const Extractor::SizeCallback& onTotal, const Extractor::SizeCallback& onProgress,
            const Extractor::FileCallback& onFile, std::atomic<bool>& abort) {
    bool healthy = true;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return finished_ || total_ || progress_ || !files_.empty(); });
      const auto total = std::exchange(total_, std::nullopt);
      const auto progress = std::exchange(progress_, std::nullopt);
      std::deque<std::wstring> files;
      files.swap(files_);
      const bool finished = finished_;
      lock.unlock();
      if (healthy) {
        try {
          if (total && onTotal) onTotal(*total);
          for (const auto& name : files)
            if (onFile) onFile(name);
          if (progress && onProgress) onProgress(*progress);
        } catch (...) {
          healthy = false;
          abort = true;
        }
      }
      lock.lock();
      if (finished && !total_ && !progress_ && files_.empty()) return healthy;
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::uint64_t> total_;
  std::optional<std::uint64_t> progress_;
  std::deque<std::wstring> files_;
  bool finished_ = false;
};

std::string operationError(std::int32_t result) {
  switch (result) {
    case abi::kOpUnsupportedMethod: return "Unsupported Method";
    case abi::kOpDataError: return "Data Error";
    case abi::kOpCrcError: return "CRC Failed";
    default: return "Unknown Error";
  }
}

class ExtractCallback final : public ComObject<abi::IArchiveExtractCallback> {
 public:
  ExtractCallback(const std::vector<Item>& items, std::wstring outputFolder, EventQueue& events,
                  std::atomic<bool>& abort, const std::atomic<bool>* cancel, std::optional<std::uint32_t> lastIndex)
      : items_(items),
        outputFolder_(std::move(outputFolder)),
        events_(events),
        abort_(abort),
        cancel_(cancel),
        lastIndex_(lastIndex) {}

  abi::HResult VYRN_7Z_CALL QueryInterface(const abi::Guid& iid, void** object) override {
    // No password interface: an encrypted item fails as an unsupported method.
    return answer(iid, object, {abi::kIidProgress, abi::kIidArchiveExtractCallback});
  }

  abi::HResult VYRN_7Z_CALL SetTotal(std::uint64_t total) override {
    events_.total(total);
    return stopped() ? abi::kAbort : abi::kOk;
  }

  abi::HResult VYRN_7Z_CALL SetCompleted(const std::uint64_t* completed) override {
    if (completed != nullptr) events_.progress(*completed);
    return stopped() ? abi::kAbort : abi::kOk;
  }

  abi::HResult VYRN_7Z_CALL GetStream(std::uint32_t index, abi::ISequentialOutStream** stream,
                                      std::int32_t askMode) override {
    try {
      if (stream == nullptr) return abi::kInvalidArgument;
      *stream = nullptr;
      if (stopped()) return abi::kAbort;
      if (askMode != abi::kAskExtract) return abi::kOk;
      if (index >= items_.size()) return fail("Unknown Error");
      const Item& item = items_[index];
      const std::wstring path = outputFolder_ + L'\\' + item.relative;
      if (item.isFolder) {
        if (!makeFolders(item.relative, item.relative.size()))
          return failOutput("Cannot create output folder " + narrow(path));
        return abi::kOk;
      }
      const auto lastSeparator = item.relative.rfind(L'\\');
      if (lastSeparator != std::wstring::npos && !makeFolders(item.relative, lastSeparator))
        return failOutput("Cannot create output folder " +
                          narrow(outputFolder_ + L'\\' + item.relative.substr(0, lastSeparator)));
      // The old file stays in place until the new one is whole on the disk.
      const std::wstring staging = stagingPath(path);
      if (platform::pathExists(staging) && !platform::deleteFile(staging))
        return failOutput("Cannot delete output file " + narrow(staging));
      ComPtr<FileOutStream> out = FileOutStream::create(staging);
      if (!out) return failOutput("Cannot open output file " + narrow(path));
      currentPath_ = staging;
      finalPath_ = path;
      currentIndex_ = index;
      events_.file(item.name);
      out->AddRef();
      *stream = out.get();
      current_ = std::move(out);
      return abi::kOk;
    } catch (...) {
      return fail("Unknown Error");
    }
  }

  abi::HResult VYRN_7Z_CALL PrepareOperation(std::int32_t) override { return stopped() ? abi::kAbort : abi::kOk; }

  abi::HResult VYRN_7Z_CALL SetOperationResult(std::int32_t result) override {
    try {
      if (current_) {
        const bool written = current_->close();
        const std::string reason = current_->error();
        current_.reset();
        // A write that failed is the cause, whatever the decoder made of it.
        if (!written) return failWrite(reason);
      }
      if (result != abi::kOpOk) {
        discardCurrent();
        return fail(operationError(result),
                    result == abi::kOpUnsupportedMethod ? Status::Cause::Unsupported : Status::Cause::Archive);
      }
      if (!currentPath_.empty()) {
        if (lastIndex_ && *lastIndex_ == currentIndex_) {
          deferredStaging_ = std::move(currentPath_);
          deferredPath_ = finalPath_;
        } else if (!putInPlace(currentPath_, finalPath_)) {
          return failOutput("Cannot replace output file " + narrow(finalPath_));
        }
      }
      currentPath_.clear();
      return stopped() ? abi::kAbort : abi::kOk;
    } catch (...) {
      return fail("Unknown Error");
    }
  }

  // After Extract returned: a file still open was cut short.
  void finishAbnormalEnd() {
    if (!current_) return;
    const bool failedWrite = current_->failed();
    const std::string reason = current_->error();
    current_->abandon();
    current_.reset();
    if (failedWrite) {
      failWrite(reason);
      return;
    }
    discardCurrent();
  }

  // After a whole extraction: the last item goes in place. On any other end
  // it never does, so an older reader never sees it beside missing files.
  bool finishLastItem(bool whole) {
    if (deferredStaging_.empty()) return true;
    const std::wstring staging = std::exchange(deferredStaging_, {});
    if (!whole) {
      platform::deleteFile(staging);
      return true;
    }
    if (putInPlace(staging, deferredPath_)) return true;
    fail("Cannot replace output file " + narrow(deferredPath_), Status::Cause::Storage, platform::lastErrorText());
    return false;
  }

  Status status() const { return {error_, cause_, reason_}; }

 private:
  bool stopped() {
    if (!abort_ && cancel_ != nullptr && cancel_->load()) fail("Cancelled", Status::Cause::Cancelled);
    return abort_;
  }

  // The staging file replaces the one in place; a read-only old file is
  // deleted first (the journal covers the moment without either).
  static bool putInPlace(const std::wstring& staging, const std::wstring& path) {
    if (platform::replaceFile(staging, path)) return true;
    return platform::pathExists(path) && platform::deleteFile(path) && platform::replaceFile(staging, path);
  }

  abi::HResult fail(std::string text, Status::Cause cause = Status::Cause::Archive, std::string reason = {}) {
    if (error_.empty()) {
      error_ = std::move(text);
      cause_ = cause;
      reason_ = std::move(reason);
    }
    abort_ = true;
    return abi::kAbort;
  }
  // The output side failed: the disk or the system, not the archive.
  abi::HResult failOutput(std::string text) {
    return fail(std::move(text), Status::Cause::Storage, platform::streamErrorText());
  }
  // The file being written could not take its bytes: it goes, and so does the extraction.
  abi::HResult failWrite(const std::string& reason) {
    const std::string text = "Cannot write output file " + narrow(finalPath_);
    discardCurrent();
    return fail(text, Status::Cause::Storage, reason);
  }

  // A partly written file is known to be wrong: do not leave it for a
  // later check to trust.
  void discardCurrent() {
    if (!currentPath_.empty()) platform::deleteFile(currentPath_);
    currentPath_.clear();
  }

  // Creates the folders of relative's first `length` characters below the
  // output folder, each folder once per extraction.
  bool makeFolders(const std::wstring& relative, std::size_t length) {
    const std::wstring part = relative.substr(0, length);
    if (made_.count(part) != 0) return true;
    if (platform::createFolders(outputFolder_ + L'\\' + part, outputFolder_.size() + 1) != 0) return false;
    made_.insert(part);
    return true;
  }

  const std::vector<Item>& items_;
  const std::wstring outputFolder_;
  EventQueue& events_;
  std::atomic<bool>& abort_;
  const std::atomic<bool>* cancel_;
  const std::optional<std::uint32_t> lastIndex_;
  ComPtr<FileOutStream> current_;
  std::wstring currentPath_;  // the staging file being written
  std::wstring finalPath_;
  std::uint32_t currentIndex_ = 0;
  std::wstring deferredStaging_;
  std::wstring deferredPath_;
  std::set<std::wstring> made_;
  std::string error_;
  Status::Cause cause_ = Status::Cause::Archive;
  std::string reason_;
};

std::wstring readName(abi::IInArchive& archive, std::uint32_t index) {
  abi::PropVariant value;
  std::wstring name;
  if (archive.GetProperty(index, abi::kpidPath, &value) == abi::kOk && value.vt == abi::kVtBstr && value.bstr != nullptr)
    name = joinSurrogates(value.bstr);
  abi::clearVariant(value);
  return name;
}

// A numeric property (size, CRC, block), whichever width the handler gives it.
std::optional<std::uint64_t> readNumber(abi::IInArchive& archive, std::uint32_t index, abi::PropId prop) {
  abi::PropVariant value;
  std::optional<std::uint64_t> number;
  if (archive.GetProperty(index, prop, &value) == abi::kOk) {
    if (value.vt == abi::kVtUi8) number = value.ui8;
    if (value.vt == abi::kVtUi4) number = value.ui4;
  }
  abi::clearVariant(value);
  return number;
}

std::optional<std::uint32_t> readCrc(abi::IInArchive& archive, std::uint32_t index) {
  const auto crc = readNumber(archive, index, abi::kpidCrc);
  return crc ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*crc)) : std::nullopt;
}

bool readIsFolder(abi::IInArchive& archive, std::uint32_t index) {
  abi::PropVariant value;
  const bool folder =
      archive.GetProperty(index, abi::kpidIsDir, &value) == abi::kOk && value.vt == abi::kVtBool && value.boolValue != 0;
  abi::clearVariant(value);
  return folder;
}

std::uint64_t readSize(abi::IInArchive& archive, std::uint32_t index) {
  return readNumber(archive, index, abi::kpidSize).value_or(0);
}

// An archive opened by the 7z handler with its checked items; closed on
// every path.
class OpenArchive {
 public:
  OpenArchive() = default;
  OpenArchive(const OpenArchive&) = delete;
  OpenArchive& operator=(const OpenArchive&) = delete;
  ~OpenArchive() {
    if (opened_) archive_->Close();
  }

  Status open(const SevenZipLibrary& library, const std::wstring& archivePath) {
    platform::debugOutputWide(archivePath);
    if (!library.loaded()) return {"Cannot load 7-zip library (error 0)", Status::Cause::Storage};

    const std::string cannotOpen = "Cannot open archive file '" + narrow(archivePath) + "'";
    // A file that is there but cannot be read is the disk's or another
    // program's matter (a lock, say), not the archive's; a missing one is fetched again.
    const ComPtr<FileInStream> file = FileInStream::open(archivePath);
    if (!file) {
      const std::string reason = platform::streamErrorText();
      if (!platform::pathExists(archivePath)) return {cannotOpen};
      return {cannotOpen, Status::Cause::Storage, reason};
    }
    return openStream(library, ComPtr<InStream>(file.get()), cannotOpen);
  }

  // The archive from another source: a read failure is the source's.
  Status open(const SevenZipLibrary& library, InputSource& source) {
    if (!library.loaded()) return {"Cannot load 7-zip library (error 0)", Status::Cause::Storage};
    return openStream(library, ComPtr<InStream>(SourceInStream::over(source).get()), "Cannot open archive");
  }

  Status openStream(const SevenZipLibrary& library, ComPtr<InStream> input, const std::string& cannotOpen) {
    input_ = std::move(input);
    const abi::Guid classId = abi::handlerClassId(abi::kFormat7z);
    if (library.createObject()(&classId, &abi::kIidInArchive, archive_.putVoid()) != abi::kOk || !archive_)
      return {"Unknown Error", Status::Cause::Storage};

    // The signature must be at the start: a package is a plain 7z file.
    const std::uint64_t maxStartOffset = 0;
    if (archive_->Open(input_.get(), &maxStartOffset, nullptr) != abi::kOk) return readFailure(cannotOpen);
    opened_ = true;

    std::uint32_t count = 0;
    if (archive_->GetNumberOfItems(&count) != abi::kOk) return {cannotOpen};
    items_.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      Item item;
      item.name = readName(*archive_, i);
      item.isFolder = readIsFolder(*archive_, i);
      item.size = item.isFolder ? 0 : readSize(*archive_, i);
      if (!item.isFolder) item.crc = readCrc(*archive_, i);
      auto relative = safeItemPath(item.name);
      if (!relative) return {"Refused archive item outside the output folder: '" + narrow(item.name) + "'"};
      item.relative = std::move(*relative);
      items_.push_back(std::move(item));
    }
    return {};
  }

  abi::IInArchive& archive() const { return *archive_; }
  const std::vector<Item>& items() const { return items_; }

  // A failure while the archive was read: the disk's when a read failed,
  // otherwise the archive's.
  Status readFailure(std::string text) const {
    if (input_ && input_->failed()) return {"Cannot read archive file", Status::Cause::Storage, input_->error()};
    return {std::move(text)};
  }

 private:
  ComPtr<InStream> input_;
  ComPtr<abi::IInArchive> archive_;
  bool opened_ = false;
  std::vector<Item> items_;
};

std::wstring withoutTrailingSeparators(std::wstring folder) {
  while (folder.size() > 1 && isSeparator(folder.back())) folder.pop_back();
  return folder;
}

std::vector<FileItem> fileItems(const std::vector<Item>& items) {
  std::vector<FileItem> files;
  for (const Item& item : items)
    if (!item.isFolder) files.push_back({item.relative, item.size, item.crc});
  return files;
}

// The 7z signature header comes first; the packed streams follow it in block order.
constexpr std::uint64_t kSignatureHeaderBytes = 32;

Extractor::Contents listOf(OpenArchive& opened) {
  Extractor::Contents contents;
  abi::IInArchive& archive = opened.archive();
  std::vector<std::optional<std::uint64_t>> packed;
  for (std::uint32_t i = 0; i < opened.items().size(); ++i) {
    const Item& item = opened.items()[i];
    Extractor::ItemInfo info;
    info.name = item.name;
    info.relative = item.relative;
    info.isFolder = item.isFolder;
    info.size = item.size;
    if (!item.isFolder) {
      info.crc = item.crc;
      if (const auto block = readNumber(archive, i, abi::kpidBlock)) {
        info.block = static_cast<std::uint32_t>(*block);
        // The packed size is told on the first file of each block only.
        if (*info.block >= packed.size()) packed.resize(*info.block + 1);
        if (const auto size = readNumber(archive, i, abi::kpidPackSize); size && *size > 0)
          packed[*info.block] = size;
      }
    }
    contents.items.push_back(std::move(info));
  }
  std::uint64_t offset = kSignatureHeaderBytes;
  for (const auto& size : packed) {
    if (!size) return contents.blocks.clear(), contents;
    contents.blocks.push_back({offset, offset + *size});
    offset += *size;
  }
  return contents;
}

}  // namespace

std::wstring stagingPath(const std::wstring& path) { return path + L".vyrn-new"; }

Status Extractor::listFiles(const std::wstring& archivePath, std::vector<FileItem>& files) const {
  files.clear();
  OpenArchive opened;
  const Status status = opened.open(library_, archivePath);
  if (status.ok()) files = fileItems(opened.items());
  return status;
}

Status Extractor::measure(const std::wstring& archivePath, const std::wstring& outputFolder,
                          Footprint& footprint) const {
  footprint = {};
  OpenArchive opened;
  const Status status = opened.open(library_, archivePath);
  if (!status.ok()) return status;
  const std::wstring folder = withoutTrailingSeparators(outputFolder);
  for (const Item& item : opened.items()) {
    if (item.isFolder) continue;
    footprint.unpacked += item.size;
    // An item takes the place of a file of its name, which is deleted first.
    const std::int64_t existing = platform::fileLength(folder + L'\\' + item.relative);
    const std::uint64_t replaced = existing > 0 ? static_cast<std::uint64_t>(existing) : 0;
    if (item.size > replaced) footprint.growth += item.size - replaced;
  }
  return {};
}

namespace {

// What an extraction does besides writing the items: the callbacks, the
// file list handed over before the first byte, the item that goes in place
// last, and the flag that cancels.
struct ExtractionHooks {
  const Extractor::SizeCallback& onTotal;
  const Extractor::SizeCallback& onProgress;
  const Extractor::FileCallback& onFile;
  const Extractor::ListCallback& list_;
  const std::wstring& lastItem_;
  const std::atomic<bool>* cancel_;
};

// Extracts the items at indices (count of them; all for null and 0xFFFFFFFF)
// of an open archive, delivering the events on this thread.
Status extractOpened(OpenArchive& opened, const std::wstring& outputFolder, const std::uint32_t* indices,
                     std::uint32_t count, const ExtractionHooks& hooks) {
  const auto& list_ = hooks.list_;
  const auto& lastItem_ = hooks.lastItem_;
  const auto* cancel_ = hooks.cancel_;
  const std::wstring folder = withoutTrailingSeparators(outputFolder);
  if (platform::createFolders(folder) != 0)
    return {"Cannot create output folder " + narrow(folder), Status::Cause::Storage};

  if (list_ && !list_(fileItems(opened.items())))
    return {"Cannot record the archive's files", Status::Cause::Storage};

  std::optional<std::uint32_t> lastIndex;
  for (std::uint32_t i = 0; i < opened.items().size() && !lastItem_.empty(); ++i)
    if (!opened.items()[i].isFolder && sameName(opened.items()[i].relative, lastItem_)) lastIndex = i;

  EventQueue events;
  std::atomic<bool> abort{false};
  ComPtr<ExtractCallback> callback(
      new ExtractCallback(opened.items(), folder, events, abort, cancel_, lastIndex));
  abi::HResult result = abi::kFail;
  bool callbacksHealthy = true;
  try {
    std::thread decoder([&] {
      result = opened.archive().Extract(indices, count, 0, callback.get());
      events.finish();
    });
    callbacksHealthy = events.pump(hooks.onTotal, hooks.onProgress, hooks.onFile, abort);
    decoder.join();
  } catch (const std::system_error&) {
    return {"Unknown Error", Status::Cause::Storage, "无法启动解压线程"};
  }
  callback->finishAbnormalEnd();

  // A read that failed makes the decoder see bad data: the disk is the cause.
  const Status read = opened.readFailure({});
  Status outcome;
  if (read.cause == Status::Cause::Storage)
    outcome = read;
  else if (!callback->status().ok())
    outcome = callback->status();
  else if (!callbacksHealthy || result != abi::kOk)
    // Memory or a callback that failed: the system's, the archive is not in question.
    outcome = {"Unknown Error", Status::Cause::Storage};
  if (!callback->finishLastItem(outcome.ok())) return callback->status();
  return outcome;
}

}  // namespace

Status Extractor::extract(const std::wstring& archivePath, const std::wstring& outputFolder) const {
  OpenArchive opened;
  const Status status = opened.open(library_, archivePath);
  if (!status.ok()) return status;
  return extractOpened(opened, outputFolder, nullptr, 0xFFFFFFFFu, {total_, progress_, file_, list_, lastItem_, cancel_});
}

Status Extractor::list(const std::wstring& archivePath, Contents& contents) const {
  contents = {};
  OpenArchive opened;
  const Status status = opened.open(library_, archivePath);
  if (!status.ok()) return status;
  contents = listOf(opened);
  return {};
}

Status Extractor::list(InputSource& source, Contents& contents) const {
  contents = {};
  OpenArchive opened;
  const Status status = opened.open(library_, source);
  if (!status.ok()) return status;
  contents = listOf(opened);
  return {};
}

Status Extractor::extractItems(InputSource& source, const std::wstring& outputFolder,
                               std::vector<std::uint32_t> indices) const {
  OpenArchive opened;
  const Status status = opened.open(library_, source);
  if (!status.ok()) return status;
  const Contents contents = listOf(opened);
  // The module takes its indices in ascending order, each once.
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  std::set<std::uint32_t> blocks;
  for (const std::uint32_t index : indices) {
    if (index >= contents.items.size()) return {"Unknown Error"};
    if (contents.items[index].block) blocks.insert(*contents.items[index].block);
  }
  if (indices.empty()) return {};
  std::vector<ByteSpan> spans;
  for (const std::uint32_t block : blocks)
    if (block < contents.blocks.size()) spans.push_back(contents.blocks[block]);
  source.expectReads(spans);
  return extractOpened(opened, outputFolder, indices.data(), static_cast<std::uint32_t>(indices.size()),
                       {total_, progress_, file_, list_, lastItem_, cancel_});
}

}  // namespace vyrn::archive
