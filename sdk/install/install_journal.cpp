#include "sdk/install/install_journal.h"

#include "platform/files.h"

namespace vyrn::sdk {
namespace {

// Written when the package has no record: still unfinished, naming nothing.
constexpr char kUnnamed[] = "VYRN-INSTALL 1\n";

}  // namespace

InstallJournal::InstallJournal(std::wstring launcherFolder) : path_(std::move(launcherFolder) + L"\\vyrn.install") {}

bool InstallJournal::exists() const { return platform::pathExists(path_); }

std::optional<RemoteFile> InstallJournal::package() const { return SourceRecord::read(path_); }

bool InstallJournal::begin(const std::optional<RemoteFile>& package) const {
  if (package && package->size > 0 && SourceRecord::write(path_, *package)) return true;
  // A record that cannot be kept still leaves the mark.
  return platform::writeWholeFile(path_, kUnnamed, sizeof kUnnamed - 1) == platform::WholeFileWrite::Written;
}

bool InstallJournal::clear() const { return platform::deleteFile(path_) || !platform::pathExists(path_); }

}  // namespace vyrn::sdk
