#pragma once
// Where the writer puts received bytes: those that continue the local file
// are appended to it, those ahead of its end wait in the side file, and
// whatever waited there is appended as soon as the local file reaches it.
// So the local file is a prefix of the remote one at every moment.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdk/install/download_sink.h"
#include "sdk/install/side_file.h"

namespace vyrn::sdk {

class PrefixStore {
 public:
  PrefixStore(DownloadSink& sink, SideFile& side) : sink_(sink), side_(side) {}

  // Stores bytes [offset, offset + size); those already in the file are
  // skipped. False on a write error (a full disk, say).
  bool store(std::int64_t offset, const char* data, std::size_t size);

  // Appends whatever waits in the side file at the local file's end. A record
  // that does not read back is dropped, leaving a gap the next attempt
  // fetches; false only on a write error.
  bool drain();

 private:
  bool appendFrom(std::int64_t offset, const char* data, std::size_t size);

  DownloadSink& sink_;
  SideFile& side_;
  std::vector<char> waiting_;  // one side-file record on its way to the local file
};

}  // namespace vyrn::sdk
