#pragma once
// Repairs damaged game files from the package on the server without
// fetching it whole: when the server serves ranges and the package is the
// installed one (its size and its header's file list match the kept list),
// only the header and the solid blocks that hold the damaged files are
// read, and only those files are extracted into the game folder, through
// the extractor's usual output. Otherwise it refuses, and the caller fetches
// the whole package.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/extractor.h"

namespace vyrn::sdk {

class BlockRepair {
 public:
  struct Settings {
    std::string url;           // the package link
    std::wstring libraryPath;  // the 7-Zip module
    std::string caBundlePath;  // as the downloader's: empty for the system's store
    // The installed package's size when known; -1: the file list alone decides.
    std::int64_t packageSize = -1;
    long timeoutSeconds = 30;  // per request
    // Share of the chosen blocks unpacked, 0 to 1, on the calling thread.
    std::function<void(double)> progress;
  };

  enum class Outcome {
    Done,          // repaired (run), or the list read (readList)
    NoRanges,      // the server does not serve ranges
    OtherVersion,  // the package on the server is not the installed one
    Failed,        // the network, the disk or the archive failed: error tells
  };

  struct Result {
    Outcome outcome = Outcome::Failed;
    std::vector<std::wstring> files;  // repaired, as the list names them
    std::int64_t bytesFetched = 0;    // everything the requests received, headers included
    int requests = 0;
    std::int64_t packageSize = 0;     // the package's size on the server (0: not learnt)
    std::string error;
    bool repaired() const { return outcome == Outcome::Done; }
  };

  explicit BlockRepair(Settings settings);

  // Restores the files of `damaged` (names as fileList has them) below
  // gameFolder. Runs on the calling thread; tells the outcome in a debug line.
  Result run(const std::vector<archive::FileItem>& fileList, const std::vector<std::wstring>& damaged,
             const std::wstring& gameFolder);

  // The package's file list from its header alone, read by range (for a
  // game installed before lists were kept, when the versions match).
  Result readList(std::vector<archive::FileItem>& fileList);

 private:
  Settings settings_;
};

}  // namespace vyrn::sdk
