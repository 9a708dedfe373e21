#pragma once
// Compares the game folder with the package's file list. The quick check
// (every start) looks at each listed file's presence and size only; the full
// check reads every file and compares its CRC32 with the archive's.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "sdk/install/file_list.h"

namespace vyrn::sdk {

class GameCheck {
 public:
  GameCheck(const FileList& list, std::wstring gameFolder) : list_(list), folder_(std::move(gameFolder)) {}

  // Names (relative to the game folder) of listed files that are missing or
  // have another size.
  std::vector<std::wstring> quick() const;
  // Names of listed files that are missing, of another size or another
  // CRC32; progress gets the share of bytes read (0 .. 1). A set cancel
  // ends it early with what was found so far.
  std::vector<std::wstring> full(const std::function<void(double)>& progress,
                                 const std::atomic<bool>* cancel = nullptr) const;

  // CRC32 of the file at path; false when it cannot be read whole.
  static bool fileCrc(const std::wstring& path, std::uint32_t& crc);

 private:
  const FileList& list_;
  std::wstring folder_;
};

}  // namespace vyrn::sdk
