/*
 * Presents an InputSource, which reads at explicit offsets, as the module's seekable stream by
 * keeping the read position here. Read, Seek and the failure accessors share one mutex, so a
 * position update and the first error text are seen whole.
 */
#include "archive/source_stream.h"

namespace vyrn::archive {

ComPtr<SourceInStream> SourceInStream::over(InputSource& source) {
  return ComPtr<SourceInStream>(new SourceInStream(source));
}

abi::HResult SourceInStream::QueryInterface(const abi::Guid& iid, void** object) {
  return answer(iid, object, {abi::kIidSequentialInStream, abi::kIidInStream});
}

abi::HResult SourceInStream::Read(void* data, std::uint32_t size, std::uint32_t* processedSize) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (processedSize != nullptr) *processedSize = 0;
  // At or past the end the read succeeds with zero bytes, which the module takes as end of data.
  if (size == 0 || position_ >= source_.size()) return abi::kOk;
  std::uint32_t got = 0;
  if (!source_.read(position_, data, size, got)) {
    if (!failed_) error_ = source_.error();
    failed_ = true;
    return abi::kFail;
  }
  // Advances by what the source gave, which may be short of size.
  position_ += got;
  if (processedSize != nullptr) *processedSize = got;
  return abi::kOk;
}

abi::HResult SourceInStream::Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::int64_t base = 0;
  switch (origin) {
    case abi::kSeekSet: base = 0; break;
    case abi::kSeekCur: base = static_cast<std::int64_t>(position_); break;
    case abi::kSeekEnd: base = static_cast<std::int64_t>(source_.size()); break;
    default: return abi::kInvalidArgument;
  }
  // Before the start follows a bad offset in the archive's header; past the end reads nothing.
  if (offset < -base) return abi::kFail;
  position_ = static_cast<std::uint64_t>(base + offset);
  if (newPosition != nullptr) *newPosition = position_;
  return abi::kOk;
}

bool SourceInStream::failed() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return failed_;
}

std::string SourceInStream::error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

}  // namespace vyrn::archive
