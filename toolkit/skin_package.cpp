/*
 * Unpacks a zip archive held in memory into a map from lower-cased entry name to bytes, and holds
 * one package as the process's current one. fromBytes gives minizip memory callbacks over a
 * MemoryStream, reads each entry through readCurrentEntry and skips folders. fromLastingBytes puts
 * a cache keyed on the data pointer in front of fromBytes. The current package sits behind a
 * mutex, and each reader gets its own shared_ptr, which keeps a replaced package alive while it is
 * in use.
 */
#include "toolkit/skin_package.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/code_page.h"

namespace vyrn::toolkit {
namespace {

// minizip's file functions over a block of memory: no temporary file.
struct MemoryStream {
  const unsigned char* data;
  ZPOS64_T size;
  ZPOS64_T position;
};

voidpf ZCALLBACK memoryOpen(voidpf opaque, const void*, int mode) {
  // Only reading is served, so a write open gets no handle; each open rewinds to the first byte.
  if (mode & ZLIB_FILEFUNC_MODE_WRITE) return nullptr;
  auto* stream = static_cast<MemoryStream*>(opaque);
  stream->position = 0;
  return stream;
}

uLong ZCALLBACK memoryRead(voidpf, voidpf handle, void* buffer, uLong size) {
  auto* stream = static_cast<MemoryStream*>(handle);
  // Reads stop at the end of the block: with 100 bytes and position 90, a request for 64 copies
  // 10, and the next read returns 0.
  const ZPOS64_T left = stream->size - stream->position;
  const uLong count = static_cast<uLong>(std::min<ZPOS64_T>(size, left));
  std::memcpy(buffer, stream->data + stream->position, count);
  stream->position += count;
  return count;
}

uLong ZCALLBACK memoryWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK memoryTell(voidpf, voidpf handle) { return static_cast<MemoryStream*>(handle)->position; }

long ZCALLBACK memorySeek(voidpf, voidpf handle, ZPOS64_T offset, int origin) {
  auto* stream = static_cast<MemoryStream*>(handle);
  ZPOS64_T base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = stream->position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = stream->size; break;
    default: return -1;
  }
  // Positions past the end are refused: at position 40 of 100 bytes, SEEK_CUR by 70 fails because
  // 70 exceeds the 60 left. Comparing against the subtraction keeps base + offset from
  // overflowing.
  if (offset > stream->size - base) return -1;
  stream->position = base + offset;
  return 0;
}

int ZCALLBACK memoryClose(voidpf, voidpf) { return 0; }
int ZCALLBACK memoryError(voidpf, voidpf) { return 0; }

// Only A to Z are folded, so non-ASCII UTF-8 bytes must match exactly.
std::string lowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

class UnzipHandle {
 public:
  explicit UnzipHandle(unzFile file) : file_(file) {}
  ~UnzipHandle() {
    if (file_) unzClose(file_);
  }
  UnzipHandle(const UnzipHandle&) = delete;
  UnzipHandle& operator=(const UnzipHandle&) = delete;
  unzFile get() const { return file_; }

 private:
  unzFile file_;
};

bool readCurrentEntry(unzFile file, std::string& name, std::string& bytes, std::string& error) {
  unz_file_info64 info{};
  char nameBuffer[512] = {};
  // The buffer is zeroed and offered one byte short, so the name stays terminated; longer names
  // are cut to 511 bytes.
  if (unzGetCurrentFileInfo64(file, &info, nameBuffer, sizeof nameBuffer - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
    error = "an entry's header cannot be read";
    return false;
  }
  name = nameBuffer;
  if (unzOpenCurrentFile(file) != UNZ_OK) {
    error = "entry " + name + " cannot be opened";
    return false;
  }
  bytes.clear();
  std::vector<char> chunk(64 * 1024);
  int got = 0;
  while ((got = unzReadCurrentFile(file, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0)
    bytes.append(chunk.data(), static_cast<size_t>(got));
  // Closing checks the CRC of what was read.
  const int closed = unzCloseCurrentFile(file);
  // Either a read error or a failed close fails the whole package, and error names the entry.
  if (got < 0 || closed != UNZ_OK) {
    error = "entry " + name + " is damaged";
    return false;
  }
  return true;
}

std::mutex currentMutex;
std::shared_ptr<const SkinPackage> current;

}  // namespace

std::shared_ptr<const SkinPackage> SkinPackage::fromBytes(const void* data, size_t size, std::string& error) {
  // file is declared after stream, so the archive is closed before the stream it reads from goes
  // away. Null data or a zero size never reaches minizip and reports not a zip archive.
  MemoryStream stream{static_cast<const unsigned char*>(data), size, 0};
  zlib_filefunc64_def functions{memoryOpen, memoryRead, memoryWrite, memoryTell,
                                memorySeek, memoryClose, memoryError, &stream};
  UnzipHandle file(data && size ? unzOpen2_64(nullptr, &functions) : nullptr);
  if (!file.get()) {
    error = "not a zip archive";
    return nullptr;
  }
  auto package = std::make_shared<SkinPackage>();
  for (int status = unzGoToFirstFile(file.get()); status == UNZ_OK; status = unzGoToNextFile(file.get())) {
    std::string name;
    std::string bytes;
    // One damaged entry discards the whole package. emplace keeps the first of two names that
    // differ only in letter case.
    if (!readCurrentEntry(file.get(), name, bytes, error)) return nullptr;
    if (!name.empty() && name.back() == '/') continue;  // folders hold nothing to read
    package->entries_.emplace(lowerAscii(name), std::move(bytes));
  }
  return package;
}

std::shared_ptr<const SkinPackage> SkinPackage::fromLastingBytes(const void* data, size_t size, std::string& error) {
  // The cache is keyed on the pointer alone, so an address must keep its bytes. The lock spans
  // unpacking, so two threads asking at once unpack only once. A failure is not cached, so a later
  // call tries again and sets error again.
  static std::mutex unpackedMutex;
  static std::map<const void*, std::shared_ptr<const SkinPackage>> unpacked;
  const std::lock_guard<std::mutex> lock(unpackedMutex);
  const auto known = unpacked.find(data);
  if (known != unpacked.end()) return known->second;
  auto package = fromBytes(data, size, error);
  if (package) unpacked.emplace(data, package);
  return package;
}

std::optional<std::string> SkinPackage::read(std::string_view name) const {
  const auto found = entries_.find(lowerAscii(name));
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> SkinPackage::read(const std::wstring& name) const {
  return read(platform::fromWide(platform::CodePage::Utf8, name));
}

bool SkinPackage::contains(const std::wstring& name) const {
  return entries_.count(lowerAscii(platform::fromWide(platform::CodePage::Utf8, name))) != 0;
}

void setCurrentSkinPackage(std::shared_ptr<const SkinPackage> package) {
  std::lock_guard<std::mutex> lock(currentMutex);
  current = std::move(package);
}

std::shared_ptr<const SkinPackage> currentSkinPackage() {
  std::lock_guard<std::mutex> lock(currentMutex);
  return current;
}

}  // namespace vyrn::toolkit
