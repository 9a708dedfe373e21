#pragma once
// An archive read from any seekable source (a file, the network), as the
// module's input stream.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "archive/file_streams.h"

namespace vyrn::archive {

// Bytes [begin, end) of an archive.
struct ByteSpan {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

class InputSource {
 public:
  virtual ~InputSource() = default;

  // The archive's length in bytes.
  virtual std::uint64_t size() const = 0;
  // Up to `count` bytes at `offset` into data; `got` may be short of count
  // (the module asks again), and 0 only at the end. False on a failure,
  // told by error().
  virtual bool read(std::uint64_t offset, void* data, std::uint32_t count, std::uint32_t& got) = 0;
  virtual std::string error() const = 0;
  // The spans the module is about to read (the solid blocks of the chosen
  // items): a source that fetches ahead need not fetch past their ends.
  virtual void expectReads(const std::vector<ByteSpan>& spans) { (void)spans; }
};

class SourceInStream final : public InStream {
 public:
  // The source must outlive the stream.
  static ComPtr<SourceInStream> over(InputSource& source);

  abi::HResult VYRN_7Z_CALL QueryInterface(const abi::Guid& iid, void** object) override;
  abi::HResult VYRN_7Z_CALL Read(void* data, std::uint32_t size, std::uint32_t* processedSize) override;
  abi::HResult VYRN_7Z_CALL Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) override;

  bool failed() const override;
  std::string error() const override;

 private:
  explicit SourceInStream(InputSource& source) : source_(source) {}
  InputSource& source_;
  // The module may read from more than one of its threads, one after another.
  mutable std::mutex mutex_;
  std::uint64_t position_ = 0;
  bool failed_ = false;
  std::string error_;
};

}  // namespace vyrn::archive
