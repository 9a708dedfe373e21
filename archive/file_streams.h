#pragma once
// The archive file as 7-Zip's seekable input stream, and output files as
// its sequential output stream.

#include <cstdint>
#include <string>

#include "archive/com_object.h"
#include "archive/seven_zip_abi.h"
#include "platform/files.h"

namespace vyrn::archive {

// The module's input, and whether reading it failed (the source's, not the
// archive's fault).
class InStream : public ComObject<abi::IInStream> {
 public:
  virtual bool failed() const = 0;
  // The reason of the first read that failed.
  virtual std::string error() const = 0;
};

class FileInStream final : public InStream {
 public:
  // Null when the file cannot be opened for reading.
  static ComPtr<FileInStream> open(const std::wstring& path);

  abi::HResult VYRN_7Z_CALL QueryInterface(const abi::Guid& iid, void** object) override;
  abi::HResult VYRN_7Z_CALL Read(void* data, std::uint32_t size, std::uint32_t* processedSize) override;
  abi::HResult VYRN_7Z_CALL Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) override;

  // A read failed (the system's reason in error()).
  bool failed() const override { return failed_; }
  std::string error() const override { return error_; }

 private:
  explicit FileInStream(platform::UniqueFile file) : file_(std::move(file)) {}
  abi::HResult readFailed();
  platform::UniqueFile file_;
  bool failed_ = false;
  std::string error_;
};

class FileOutStream final : public ComObject<abi::ISequentialOutStream> {
 public:
  // Null when the file cannot be created.
  static ComPtr<FileOutStream> create(const std::wstring& path);

  abi::HResult VYRN_7Z_CALL QueryInterface(const abi::Guid& iid, void** object) override;
  abi::HResult VYRN_7Z_CALL Write(const void* data, std::uint32_t size, std::uint32_t* processedSize) override;

  // Flushes the file to the disk (not only the C runtime's buffer) and
  // closes it; false if anything written was lost.
  bool close();
  // Closes a file that will be deleted: nothing is flushed.
  void abandon() { file_.reset(); }
  bool failed() const { return failed_; }
  // The system's description of the first write that failed.
  const std::string& error() const { return error_; }

 private:
  FileOutStream(platform::UniqueFile file, std::wstring path) : file_(std::move(file)), path_(std::move(path)) {}
  void writeFailed();
  platform::UniqueFile file_;
  std::wstring path_;
  bool failed_ = false;
  std::string error_;
};

}  // namespace vyrn::archive
