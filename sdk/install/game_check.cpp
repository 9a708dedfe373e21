/*
 * Checks installed files against the list, either by size alone or by size and a CRC32 computed
 * with zlib over 1 MiB reads. Each path is the game folder, a backslash and the listed relative
 * name, and the names that fail are collected in list order.
 */
#include "sdk/install/game_check.h"

#include <zlib.h>

#include <memory>

#include "platform/files.h"

namespace vyrn::sdk {
namespace {

constexpr std::size_t kReadSize = 1 << 20;

}  // namespace

std::vector<std::wstring> GameCheck::quick() const {
  std::vector<std::wstring> damaged;
  for (const ListedFile& file : list_.files)
    if (platform::fileLength(folder_ + L'\\' + file.relative) != static_cast<std::int64_t>(file.size))
      damaged.push_back(file.relative);
  return damaged;
}

bool GameCheck::fileCrc(const std::wstring& path, std::uint32_t& crc) {
  const platform::UniqueFile file = platform::openFile(path, "rb");
  if (!file) return false;
  const auto buffer = std::make_unique<unsigned char[]>(kReadSize);
  // A null buffer gives zlib's starting value; folding in each chunk yields the same CRC as one
  // pass over the whole file.
  uLong value = ::crc32(0L, Z_NULL, 0);
  for (std::size_t got; (got = std::fread(buffer.get(), 1, kReadSize, file.get())) > 0;)
    value = ::crc32(value, buffer.get(), static_cast<uInt>(got));
  if (std::ferror(file.get())) return false;
  crc = static_cast<std::uint32_t>(value);
  return true;
}

std::vector<std::wstring> GameCheck::full(const std::function<void(double)>& progress,
                                          const std::atomic<bool>* cancel) const {
  std::uint64_t total = 0, done = 0;
  for (const ListedFile& file : list_.files) total += file.size;
  std::vector<std::wstring> damaged;
  for (const ListedFile& file : list_.files) {
    if (cancel != nullptr && cancel->load()) break;
    const std::wstring path = folder_ + L'\\' + file.relative;
    std::uint32_t crc = 0;
    const bool sizeRight = platform::fileLength(path) == static_cast<std::int64_t>(file.size);
    // A file without a CRC in the header is judged by its size alone.
    if (!sizeRight || (file.crc && (!fileCrc(path, crc) || crc != *file.crc))) damaged.push_back(file.relative);
    // done advances by the listed size even for missing or damaged files: with sizes 100 and 300,
    // progress is 0.25 after the first file.
    done += file.size;
    if (progress && total > 0) progress(static_cast<double>(done) / static_cast<double>(total));
  }
  // An empty list, or one whose sizes are all zero, still reports completion once.
  if (progress && total == 0) progress(1.0);
  return damaged;
}

}  // namespace vyrn::sdk
