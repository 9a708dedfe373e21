#pragma once
// Repair by the bytes it needs: the damaged files of the installed package
// are fetched by range from the package's link (its header, then only the
// solid blocks that hold them) and extracted alone into the game folder.
// It is tried before the whole package is fetched again.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sdk/install/file_list.h"

namespace vyrn::sdk {

// The bytes fetched when every damaged file was repaired, nothing when a
// range repair is not possible here (the server serves no ranges, the
// package is not the listed one) or failed: the caller then fetches the
// whole package. Runs on the calling thread; the caller holds the install
// journal meanwhile. libraryPath is the 7-Zip module, already written.
using RangeRepair = std::function<std::optional<std::int64_t>(
    const std::string& link, const FileList& list, const std::vector<std::wstring>& damaged,
    const std::wstring& gameFolder, const std::wstring& libraryPath)>;

std::optional<std::int64_t> tryRangeRepair(const std::string& link, const FileList& list,
                                           const std::vector<std::wstring>& damaged, const std::wstring& gameFolder,
                                           const std::wstring& libraryPath);

// The list of the package at link, from its header read by range, for a
// game installed before lists were kept; nothing (and one debug line) when
// the server serves no ranges or the read fails. Requests time out sooner
// than a repair's: the login waits on it.
using RangeListRead = std::function<std::optional<FileList>(const std::string& link, const std::wstring& libraryPath)>;

std::optional<FileList> tryReadListByRange(const std::string& link, const std::wstring& libraryPath);

}  // namespace vyrn::sdk
