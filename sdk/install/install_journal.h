#pragma once
// The mark of an install under way ("vyrn.install" beside the launcher, not
// among the game's files). It is on the disk, naming the package (its
// record), before the first byte of the game folder changes, and goes only
// once every file of the package is whole and flushed. While it exists the
// game folder is unfinished: no start starts the game, the next one first
// finishes the install.

#include <optional>
#include <string>

#include "sdk/install/remote_file.h"

namespace vyrn::sdk {

class InstallJournal {
 public:
  explicit InstallJournal(std::wstring launcherFolder);

  const std::wstring& path() const { return path_; }
  bool exists() const;
  // The package it names; nothing when the archive had no record (an
  // earlier launcher's download) or the journal cannot be read.
  std::optional<RemoteFile> package() const;

  // Written whole and flushed; false when it could not be (nothing may then
  // change in the game folder).
  bool begin(const std::optional<RemoteFile>& package) const;
  // The install is whole and on the disk. False when the journal stays.
  bool clear() const;

 private:
  std::wstring path_;
};

}  // namespace vyrn::sdk
