/*
 * Bytes that start at or before the local file's end are appended right away, trimmed of what it
 * already holds, and a drain then pulls in each side-file record the new end reaches; bytes that
 * start past the end go to the side file.
 */
#include "sdk/install/prefix_store.h"

#include "platform/debug_output.h"

namespace vyrn::sdk {

bool PrefixStore::store(std::int64_t offset, const char* data, std::size_t size) {
  // A start past the end would leave a hole, so these bytes wait in the side file.
  if (offset > sink_.length()) return side_.put(offset, data, size);
  return appendFrom(offset, data, size) && drain();
}

bool PrefixStore::appendFrom(std::int64_t offset, const char* data, std::size_t size) {
  const std::int64_t end = offset + static_cast<std::int64_t>(size);
  const std::int64_t prefix = sink_.length();
  if (end <= prefix) return true;
  // Trims the overlap, for example: a length of 100, offset 80 and size 50 give end 130 and skip
  // 20, so 30 bytes are appended.
  const auto skip = static_cast<std::size_t>(prefix - offset);
  return sink_.append(data + skip, size - skip) == size - skip;
}

bool PrefixStore::drain() {
  if (side_.empty()) return true;
  for (;;) {
    std::int64_t begin = 0;
    // Each append moves the end, which may reach another waiting record, so the loop asks again
    // until none is there.
    switch (side_.takeAt(sink_.length(), waiting_, begin)) {
      case SideFile::Take::None:
        return true;
      case SideFile::Take::Damaged:
        // Only this record is lost: its bytes are fetched again.
        platform::debugOutput("临时分段文件中一条记录读回不符，已丢弃该记录");
        break;
      case SideFile::Take::Taken:
        if (!appendFrom(begin, waiting_.data(), waiting_.size())) return false;
        break;
    }
  }
}

}  // namespace vyrn::sdk
