#pragma once
// The 7-Zip extraction module, loaded from a file for as long as this object lives.

#include <string>

#include "archive/seven_zip_abi.h"
#include "platform/shared_library.h"

namespace vyrn::archive {

// Empty error text means success.
struct Status {
  // What a failure says about the archive. Archive: its data or header is
  // bad, and only another copy can help. Storage: the disk or the system
  // failed us (an output file that could not be written, the module that
  // could not be read); the archive is sound and can be extracted again.
  // Unsupported: the module cannot decode what the archive uses; the same
  // bytes fetched again cannot help, only another package can.
  // Cancelled: the caller asked the extraction to stop; nothing is wrong.
  enum class Cause { Archive, Storage, Unsupported, Cancelled };

  Status() = default;
  Status(std::string text, Cause why = Cause::Archive, std::string systemReason = {})
      : error(std::move(text)), cause(why), reason(std::move(systemReason)) {}

  std::string error;
  Cause cause = Cause::Archive;
  // For a storage failure, the system's description of it ("" if unknown).
  std::string reason;
  bool ok() const { return error.empty(); }
};

class SevenZipLibrary {
 public:
  SevenZipLibrary() = default;

  // "Cannot load 7-zip library (error N)" or "Cannot get CreateObject (error
  // N)", N being the system's error code.
  Status load(const std::wstring& path);

  bool loaded() const { return createObject_ != nullptr; }
  abi::CreateObjectFunction createObject() const { return createObject_; }

 private:
  platform::SharedLibrary module_;
  abi::CreateObjectFunction createObject_ = nullptr;
};

}  // namespace vyrn::archive
