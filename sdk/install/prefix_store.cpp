#include "sdk/install/prefix_store.h"

namespace vyrn::sdk {

bool PrefixStore::store(std::int64_t offset, const char* data, std::size_t size) {
  if (offset > sink_.length()) return side_.put(offset, data, size);
  return appendFrom(offset, data, size) && drain();
}

bool PrefixStore::appendFrom(std::int64_t offset, const char* data, std::size_t size) {
  const std::int64_t end = offset + static_cast<std::int64_t>(size);
  const std::int64_t prefix = sink_.length();
  if (end <= prefix) return true;
  const auto skip = static_cast<std::size_t>(prefix - offset);
  return sink_.append(data + skip, size - skip) == size - skip;
}

bool PrefixStore::drain() {
  if (side_.empty()) return true;
  for (;;) {
    std::int64_t begin = 0;
    switch (side_.takeAt(sink_.length(), waiting_, begin)) {
      case SideFile::Take::None:
        side_.closeIfEmpty();
        return true;
      case SideFile::Take::Damaged:
        return false;
      case SideFile::Take::Taken:
        if (!appendFrom(begin, waiting_.data(), waiting_.size())) return false;
        break;
    }
  }
}

}  // namespace vyrn::sdk
