#pragma once
// Extracts whole 7z archives into a folder through the 7-Zip module.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/library.h"
#include "archive/source_stream.h"

namespace vyrn::archive {

// A file item as the archive's header lists it.
struct FileItem {
  std::wstring relative;  // checked path below the output folder, "\" separated
  std::uint64_t size = 0;
  std::optional<std::uint32_t> crc;  // CRC32 of the content, when the header has one
};

class Extractor {
 public:
  using SizeCallback = std::function<void(std::uint64_t)>;
  using FileCallback = std::function<void(const std::wstring&)>;
  // The archive's file items, once its header is read and before anything
  // is written; false stops the extraction (a storage failure).
  using ListCallback = std::function<bool(const std::vector<FileItem>&)>;

  // The library must stay loaded while the extractor is used.
  explicit Extractor(const SevenZipLibrary& library) : library_(library) {}

  // Total bytes to unpack, reported once before any progress.
  void setTotalCallback(SizeCallback callback) { total_ = std::move(callback); }
  // Bytes unpacked so far, on the total's scale.
  void setProgressCallback(SizeCallback callback) { progress_ = std::move(callback); }
  // Each file item's name in the archive, as its output file is opened.
  void setFileCallback(FileCallback callback) { file_ = std::move(callback); }
  void setListCallback(ListCallback callback) { list_ = std::move(callback); }
  // The item (relative path, any letter case) that is put in place only
  // after every other item is on the disk: a program whose presence says
  // "installed" to an older reader.
  void setLastItem(std::wstring relative) { lastItem_ = std::move(relative); }
  // Set by another thread: the extraction stops soon, removes the file it
  // was writing and returns a Cancelled status. Must outlive extract().
  void setCancelFlag(const std::atomic<bool>* cancel) { cancel_ = cancel; }

  // The file items of the archive's header (folders left out).
  Status listFiles(const std::wstring& archivePath, std::vector<FileItem>& files) const;

  // What extracting the archive into outputFolder takes: the unpacked bytes
  // its header lists, and of those the bytes the folder's volume must still
  // take (an item replaces a file of its name). Reads only the header.
  struct Footprint {
    std::uint64_t unpacked = 0;
    std::uint64_t growth = 0;
  };
  Status measure(const std::wstring& archivePath, const std::wstring& outputFolder, Footprint& footprint) const;

  // Writes every item below outputFolder (created as needed), replacing
  // files of the same name. The callbacks run on the calling thread, while
  // the module decodes on threads of its own.
  //
  // Each file is written under a temporary name beside its place, flushed to
  // the disk, then renamed over the old file, so a file of the folder is
  // always either the old one or the whole new one; the last item goes in
  // place once all others are. Items that would land outside outputFolder
  // refuse the whole archive before anything is written. On a data error
  // the item being written is removed; items finished before stay. The
  // status tells a bad archive from an output that could not be written.
  Status extract(const std::wstring& archivePath, const std::wstring& outputFolder) const;

  // One item as the archive's header lists it.
  struct ItemInfo {
    std::wstring name;      // as the archive has it
    std::wstring relative;  // checked path below the output folder, "\" separated
    bool isFolder = false;
    std::uint64_t size = 0;
    std::optional<std::uint32_t> crc;    // none for a folder or an empty file
    std::optional<std::uint32_t> block;  // the solid block that holds its data, if any
  };
  struct Contents {
    std::vector<ItemInfo> items;  // in the archive's order: the indices extractItems takes
    // Where each solid block's packed bytes lie, by block number; empty when
    // the header does not tell every block's packed size.
    std::vector<ByteSpan> blocks;
  };
  // Reads only the header.
  Status list(const std::wstring& archivePath, Contents& contents) const;
  Status list(InputSource& source, Contents& contents) const;

  // Writes only the items at `indices` (into list's items) as extract does;
  // the module reads the header and the solid blocks that hold them, and
  // the source is told those blocks' spans first.
  Status extractItems(InputSource& source, const std::wstring& outputFolder,
                      std::vector<std::uint32_t> indices) const;

 private:
  const SevenZipLibrary& library_;
  SizeCallback total_;
  SizeCallback progress_;
  FileCallback file_;
  ListCallback list_;
  std::wstring lastItem_;
  const std::atomic<bool>* cancel_ = nullptr;
};

// The name an item is written under before it replaces its file.
std::wstring stagingPath(const std::wstring& path);

}  // namespace vyrn::archive
