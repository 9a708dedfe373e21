/*
 * Wraps C stdio files as the module's streams: FileInStream serves the archive for reading and
 * seeking, and FileOutStream takes one item's bytes. Each keeps the system's text for its first
 * failure only, so failed() and error() tell a disk fault from a bad archive after the module
 * returns. An output file must end with close(), which flushes it to the disk before it may be
 * renamed into place, or with abandon() when it will be deleted.
 */
#include "archive/file_streams.h"

#include <cstdio>

namespace vyrn::archive {
namespace {

// 256 KiB (262144 bytes) of full buffering per output file, so the module's many small writes
// reach the system in large pieces.
constexpr std::size_t kOutBufferSize = 1 << 18;

}  // namespace

ComPtr<FileInStream> FileInStream::open(const std::wstring& path) {
  platform::UniqueFile file = platform::openFile(path, "rb");
  if (!file) return ComPtr<FileInStream>();
  return ComPtr<FileInStream>(new FileInStream(std::move(file)));
}

abi::HResult FileInStream::QueryInterface(const abi::Guid& iid, void** object) {
  return answer(iid, object, {abi::kIidSequentialInStream, abi::kIidInStream});
}

abi::HResult FileInStream::Read(void* data, std::uint32_t size, std::uint32_t* processedSize) {
  const std::size_t read = size == 0 ? 0 : std::fread(data, 1, size, file_.get());
  // The count is reported even when the read fails, so the module sees exactly how many bytes
  // arrived.
  if (processedSize != nullptr) *processedSize = static_cast<std::uint32_t>(read);
  // A short read at the end of the file is normal; one for any other reason is not.
  if (read < size && std::ferror(file_.get())) return readFailed();
  return abi::kOk;
}

abi::HResult FileInStream::readFailed() {
  // Only the first failure's reason is kept; later failures leave it as it is.
  if (!failed_) error_ = platform::streamErrorText();
  failed_ = true;
  return abi::kFail;
}

abi::HResult FileInStream::Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) {
  int whence = SEEK_SET;
  switch (origin) {
    case abi::kSeekSet: whence = SEEK_SET; break;
    case abi::kSeekCur: whence = SEEK_CUR; break;
    case abi::kSeekEnd: whence = SEEK_END; break;
    default: return abi::kInvalidArgument;
  }
  // A seek that fails follows a bad offset in the archive's header: not the disk's.
  if (!platform::seekFile(file_.get(), offset, whence)) return abi::kFail;
  // The new position comes from the file itself after the seek; a negative tell counts as a
  // failure.
  const std::int64_t position = platform::tellFile(file_.get());
  if (position < 0) return abi::kFail;
  if (newPosition != nullptr) *newPosition = static_cast<std::uint64_t>(position);
  return abi::kOk;
}

ComPtr<FileOutStream> FileOutStream::create(const std::wstring& path) {
  platform::UniqueFile file = platform::openFile(path, "wb");
  if (!file) return ComPtr<FileOutStream>();
  std::setvbuf(file.get(), nullptr, _IOFBF, kOutBufferSize);
  return ComPtr<FileOutStream>(new FileOutStream(std::move(file), path));
}

abi::HResult FileOutStream::QueryInterface(const abi::Guid& iid, void** object) {
  return answer(iid, object, {abi::kIidSequentialOutStream});
}

abi::HResult FileOutStream::Write(const void* data, std::uint32_t size, std::uint32_t* processedSize) {
  std::size_t written = 0;
  // After close() has released the file, any non-empty write fails here.
  if (file_ && size != 0) written = std::fwrite(data, 1, size, file_.get());
  if (processedSize != nullptr) *processedSize = static_cast<std::uint32_t>(written);
  if (written < size) {
    writeFailed();
    return abi::kFail;
  }
  return abi::kOk;
}

void FileOutStream::writeFailed() {
  if (!failed_) error_ = platform::streamErrorText();
  failed_ = true;
}

bool FileOutStream::close() {
  // A second close() just repeats the outcome of the first.
  if (!file_) return !failed_;
  // Released first so the handle is closed exactly once below, whether or not the flush succeeds.
  std::FILE* file = file_.release();
  // Only bytes on the disk may be renamed into place and trusted later.
  if (!failed_ && !platform::flushFile(file, path_)) writeFailed();
  if (std::fclose(file) != 0) writeFailed();
  return !failed_;
}

}  // namespace vyrn::archive
