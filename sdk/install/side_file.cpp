/*
 * Keeps bytes that arrived ahead of the local file's end in fixed-size slots of a side file.
 * `load` checks the header against the package's total and identity, then reads every slot. It
 * keeps each record that checks out, reaches past prefix and overlaps no other, in `records_` by
 * offset, and puts every other slot in `freeSlots_`. `put` splits bytes into slot-sized records,
 * reusing free slots before adding new ones at the end. `takeAt` hands back the first record
 * reaching past prefix, and frees records once prefix has passed them. A slot's place in the file
 * follows from its index alone.
 */
#include "sdk/install/side_file.h"

#include <cstring>
#include <iterator>

namespace vyrn::sdk {
namespace {

constexpr char kMagic[8] = {'V', 'Y', 'R', 'N', 'S', 'I', 'D', 'E'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kFileHeaderBytes = SideFile::kFileHeaderBytes;
constexpr std::size_t kRecordHeaderBytes = SideFile::kRecordHeaderBytes;

// Read and written raw with fread/fwrite, so its layout and byte order are the platform's: 8 + 4 +
// 4 + 8 + 8 = 32 bytes.
struct FileHeader {
  char magic[8];
  std::uint32_t version;
  std::uint32_t slotBytes;
  std::int64_t total;
  std::uint64_t identity;
};
static_assert(sizeof(FileHeader) == kFileHeaderBytes);

// 8 + 4 + 4 + 8 = 24 bytes, followed in its slot by `length` data bytes.
struct RecordHeader {
  std::int64_t offset;
  std::uint32_t length;
  std::uint32_t reserved;
  std::uint64_t checksum;
};
static_assert(sizeof(RecordHeader) == kRecordHeaderBytes);

std::uint64_t mix(std::uint64_t hash, std::uint64_t value) {
  hash ^= value;
  hash *= 0x9E3779B97F4A7C15ull;
  return hash ^ (hash >> 29);
}

// Seeding with identity, offset and length makes a record fail its check when it comes from
// another package or is read at another offset.
std::uint64_t recordChecksum(std::uint64_t identity, std::int64_t offset, const char* data, std::uint32_t length) {
  const std::uint64_t seed = mix(mix(identity, static_cast<std::uint64_t>(offset)), length);
  return checksum64(seed, data, length);
}

}  // namespace

// Mixes in the size first, then each whole 8-byte word in native byte order (memcpy avoids
// unaligned reads), then the 0–7 leftover bytes packed low-first into one last word. For 11 bytes:
// one word, then a tail built from bytes 8, 9 and 10 at shifts 0, 8 and 16.
std::uint64_t checksum64(std::uint64_t seed, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::uint64_t hash = mix(seed, size);
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    hash = mix(hash, word);
  }
  std::uint64_t tail = 0;
  for (std::size_t shift = 0; i < size; ++i, shift += 8) tail |= static_cast<std::uint64_t>(bytes[i]) << shift;
  return mix(hash, tail);
}

std::wstring SideFile::pathFor(const std::wstring& localPath) { return localPath + L".parts"; }

// For slot 2: 32 + 2 × (24 + 262144) = 524368.
std::int64_t SideFile::slotPosition(std::size_t slot) const {
  return static_cast<std::int64_t>(kFileHeaderBytes + slot * (kRecordHeaderBytes + kSlotBytes));
}

// All state is reset first, so nothing from an earlier load or write survives a failed one.
SideFile::Loaded SideFile::load(const std::wstring& path, std::uint64_t identity, std::int64_t total, std::int64_t prefix) {
  path_ = path;
  identity_ = identity;
  total_ = total;
  file_.reset();
  records_.clear();
  freeSlots_.clear();
  slotCount_ = 0;
  if (!platform::pathExists(path)) return Loaded::None;
  file_ = platform::openFile(path, "rb+");
  FileHeader header{};
  const bool readable = file_ && std::fread(&header, sizeof header, 1, file_.get()) == 1 &&
                        std::memcmp(header.magic, kMagic, sizeof kMagic) == 0 && header.version == kVersion &&
                        header.slotBytes == kSlotBytes;
  // Both mismatches delete the file; only a header that could not be opened, read or recognized
  // counts as Unreadable.
  if (!readable || header.total != total || header.identity != identity) {
    discard();
    return readable ? Loaded::OtherFile : Loaded::Unreadable;
  }
  const std::int64_t length = platform::fileLength(path);
  std::vector<char> bytes;
  bool damaged = false;
  // Every slot whose header fits in the file counts toward `slotCount_`, even one with a torn
  // body. It is then freed, so `put` writes over it instead of appending past it.
  for (std::size_t slot = 0; slotPosition(slot) + static_cast<std::int64_t>(kRecordHeaderBytes) <= length; ++slot) {
    ++slotCount_;
    Record record{};
    const bool readable = readRecord(slot, record, bytes) && record.offset + record.length <= total;
    // A sound record lying wholly at or behind prefix is freed without counting as damage.
    const bool usable = readable && record.offset + record.length > prefix;
    // Records never overlap; one that does comes from a damaged file.
    auto next = records_.lower_bound(record.offset);
    // `lower_bound` gives the first record at or after this offset. A record at offset 0 with
    // length 100 clashes with a new one at 50 through the predecessor test. A duplicate offset
    // clashes through the first test.
    const bool overlaps = usable && ((next != records_.end() && next->first < record.offset + record.length) ||
                                     (next != records_.begin() &&
                                      std::prev(next)->first + std::prev(next)->second.length > record.offset));
    if (usable && !overlaps) {
      records_[record.offset] = record;
    } else {
      freeSlots_.push_back(slot);
      damaged = damaged || !readable || overlaps;
    }
  }
  // Deletes a file with nothing usable, yet still reports Used or SomeDropped.
  if (records_.empty()) discard();
  return damaged ? Loaded::SomeDropped : Loaded::Used;
}

bool SideFile::readRecord(std::size_t slot, Record& record, std::vector<char>& out) {
  RecordHeader header{};
  if (!platform::seekFile(file_.get(), slotPosition(slot), SEEK_SET)) return false;
  if (std::fread(&header, sizeof header, 1, file_.get()) != 1) return false;
  if (header.length == 0 || header.length > kSlotBytes || header.offset < 0) return false;
  out.resize(header.length);
  if (std::fread(out.data(), 1, header.length, file_.get()) != header.length) return false;
  if (recordChecksum(identity_, header.offset, out.data(), header.length) != header.checksum) return false;
  record = {header.offset, header.length, slot};
  return true;
}

// Adjacent records merge: records at 0 and 262144, each 262144 bytes long, give one range [0,
// 524288).
std::vector<ByteRange> SideFile::ranges() const {
  std::vector<ByteRange> result;
  for (const auto& [offset, record] : records_) {
    if (!result.empty() && result.back().end == offset) {
      result.back().end += record.length;
    } else {
      result.push_back({offset, offset + record.length});
    }
  }
  return result;
}

std::int64_t SideFile::storedBytes() const {
  std::int64_t bytes = 0;
  for (const auto& entry : records_) bytes += entry.second.length;
  return bytes;
}

// A new file is created truncated, so any old slot count and free list no longer describe it.
bool SideFile::openForWriting() {
  if (file_) return true;
  file_ = platform::openFile(path_, "wb+");
  if (!file_) {
    error_ = platform::lastErrorText();
    return false;
  }
  FileHeader header{};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.version = kVersion;
  header.slotBytes = kSlotBytes;
  header.total = total_;
  header.identity = identity_;
  slotCount_ = 0;
  freeSlots_.clear();
  return std::fwrite(&header, sizeof header, 1, file_.get()) == 1;
}

bool SideFile::put(std::int64_t offset, const char* data, std::size_t size) {
  if (!openForWriting()) return false;
  while (size > 0) {
    // 614400 bytes become records of 262144, 262144 and 90112 bytes.
    const auto length = static_cast<std::uint32_t>(size < kSlotBytes ? size : kSlotBytes);
    std::size_t slot = slotCount_;
    if (freeSlots_.empty()) {
      ++slotCount_;
    } else {
      slot = freeSlots_.back();
      freeSlots_.pop_back();
    }
    const RecordHeader header{offset, length, 0, recordChecksum(identity_, offset, data, length)};
    if (!platform::seekFile(file_.get(), slotPosition(slot), SEEK_SET) ||
        std::fwrite(&header, sizeof header, 1, file_.get()) != 1 ||
        std::fwrite(data, 1, length, file_.get()) != length) {
      error_ = platform::streamErrorText();
      // The slot goes back to the free list, and the chunks already written stay recorded.
      freeSlots_.push_back(slot);
      return false;
    }
    records_[offset] = {offset, length, slot};
    offset += length;
    data += length;
    size -= length;
  }
  return true;
}

SideFile::Take SideFile::takeAt(std::int64_t prefix, std::vector<char>& out, std::int64_t& begin) {
  // Records wholly behind the local file's end hold nothing new.
  while (!records_.empty() && records_.begin()->first + records_.begin()->second.length <= prefix) {
    freeSlots_.push_back(records_.begin()->second.slot);
    records_.erase(records_.begin());
  }
  // None when the first remaining record starts beyond prefix, which leaves a gap the local file
  // must fill first.
  if (records_.empty() || records_.begin()->first > prefix) return Take::None;
  const Record expected = records_.begin()->second;
  Record found{};
  // The slot is read back and compared, so a record whose slot was written over or damaged is
  // dropped rather than handed out.
  if (!readRecord(expected.slot, found, out) || found.offset != expected.offset || found.length != expected.length) {
    records_.erase(records_.begin());
    freeSlots_.push_back(expected.slot);
    return Take::Damaged;
  }
  // It stays until the local file has passed it: a write that fails (a full
  // disk) leaves it here for the next try.
  begin = found.offset;
  return Take::Taken;
}

void SideFile::close() {
  if (records_.empty()) {
    discard();
  } else {
    file_.reset();
  }
}

void SideFile::discard() {
  file_.reset();
  records_.clear();
  freeSlots_.clear();
  slotCount_ = 0;
  // Deletes nothing when no path was ever loaded.
  if (!path_.empty() && platform::pathExists(path_)) platform::deleteFile(path_);
}

}  // namespace vyrn::sdk
