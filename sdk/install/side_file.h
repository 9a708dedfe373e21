#pragma once
// Bytes that arrived ahead of the local file's end wait here, in a file next
// to it, until the local file reaches them. The local file itself stays a
// prefix of the remote one; this file is only a speed-up, so anything in it
// that does not check out (another package, a torn or damaged record) is
// dropped and fetched again.
//
// Layout: a header naming the package (total size and an identity of its
// address and validator), then slots of equal size, each holding one record:
// its offset in the remote file, its length, a checksum, the bytes. A slot
// whose bytes have reached the local file is free and written over later.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/files.h"

namespace vyrn::sdk {

struct ByteRange {
  std::int64_t begin = 0;
  std::int64_t end = 0;
  std::int64_t length() const { return end - begin; }
  bool operator==(const ByteRange& other) const { return begin == other.begin && end == other.end; }
};

class SideFile {
 public:
  // Bytes one slot holds, and the headers of the file and of each record.
  static constexpr std::size_t kSlotBytes = 256 * 1024;
  static constexpr std::size_t kFileHeaderBytes = 32;
  static constexpr std::size_t kRecordHeaderBytes = 24;

  // The side file of the local file at path (a native wide path).
  static std::wstring pathFor(const std::wstring& localPath);

  // Takes over what a side file at path holds for this package beyond prefix.
  enum class Loaded {
    None,          // there is none
    Used,          // every record beyond prefix is used
    SomeDropped,   // records that were torn, damaged or overlapping are dropped; the rest is used
    OtherFile,     // it belongs to another file: deleted
    Unreadable,    // its header cannot be read: deleted
  };
  Loaded load(const std::wstring& path, std::uint64_t identity, std::int64_t total, std::int64_t prefix);

  // The stored ranges, in order.
  std::vector<ByteRange> ranges() const;
  std::int64_t storedBytes() const;
  bool empty() const { return records_.empty(); }

  // Stores bytes at offset (beyond the local file's end). False on a write error.
  bool put(std::int64_t offset, const char* data, std::size_t size);

  enum class Take { None, Taken, Damaged };
  // Reads the record that starts at or before prefix and reaches past it into
  // out and sets begin to its offset; its slot is freed once a later call finds
  // the local file past it. Damaged: it did not read back as written (it is
  // dropped).
  Take takeAt(std::int64_t prefix, std::vector<char>& out, std::int64_t& begin);

  // Closes the file, and deletes it when nothing waits in it any more.
  void close();
  // Deletes the file and forgets its records.
  void discard();

  // The system's reason for the last write that failed.
  const std::string& error() const { return error_; }

 private:
  struct Record {
    std::int64_t offset;
    std::uint32_t length;
    std::size_t slot;
  };
  bool openForWriting();
  bool readRecord(std::size_t slot, Record& record, std::vector<char>& out);
  std::int64_t slotPosition(std::size_t slot) const;

  std::wstring path_;
  std::uint64_t identity_ = 0;
  std::int64_t total_ = 0;
  platform::UniqueFile file_;
  std::map<std::int64_t, Record> records_;  // by offset
  std::vector<std::size_t> freeSlots_;
  std::size_t slotCount_ = 0;
  std::string error_;
};

// A 64-bit checksum of bytes, chained from seed.
std::uint64_t checksum64(std::uint64_t seed, const void* data, std::size_t size);

}  // namespace vyrn::sdk
