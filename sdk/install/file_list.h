#pragma once
// The installed package's files as its archive's header lists them: name,
// size and CRC32 of every file item, and the package (its record) they came
// from. Kept beside the launcher ("vyrn.files"), never among the game's
// files, and written whole or not at all.

#include <optional>
#include <string>
#include <vector>

#include "archive/extractor.h"
#include "sdk/install/remote_file.h"

namespace vyrn::sdk {

using ListedFile = archive::FileItem;

class FileList {
 public:
  // The list beside the launcher whose folder is launcherFolder.
  static std::wstring pathIn(const std::wstring& launcherFolder);

  // Nothing when there is no list or it cannot be read whole.
  static std::optional<FileList> read(const std::wstring& path);
  bool write(const std::wstring& path) const;

  RemoteFile package;  // empty when the archive had no record
  std::vector<ListedFile> files;
};

}  // namespace vyrn::sdk
