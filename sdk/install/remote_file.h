#pragma once
// Which remote file a partial download belongs to: its address, its size and
// the server's validator for it. Bytes are only ever joined with bytes of the
// very same file; a package republished at the same address with the same
// size differs in its validator.

#include <cstdint>
#include <optional>
#include <string>

namespace vyrn::sdk {

struct RemoteFile {
  std::string url;
  std::int64_t size = 0;
  std::string validator;  // strong ETag, else Last-Modified, else "" (the server sent none)

  bool operator==(const RemoteFile& other) const {
    return url == other.url && size == other.size && validator == other.validator;
  }
  bool operator!=(const RemoteFile& other) const { return !(*this == other); }

  // Why bytes of stored cannot continue this file (a debug line), or nullptr
  // when they can.
  const char* differenceFrom(const RemoteFile& stored) const;

  // The key the side file's records are sealed with. Without a validator it
  // is the key earlier versions used (address and size), so their side files
  // stay usable for servers that send none.
  std::uint64_t sideFileKey() const;
};

// The record of the remote file next to the local one ("<path>.source"). It
// is replaced in one step, and only while the local file is empty or already
// holds bytes of the file it names, so a crash never leaves a record that
// vouches for bytes of another file.
class SourceRecord {
 public:
  static std::wstring pathFor(const std::wstring& localPath);

  // Nothing when there is no record or it cannot be read (a launcher before
  // records were kept wrote none).
  static std::optional<RemoteFile> read(const std::wstring& path);
  static bool write(const std::wstring& path, const RemoteFile& file);
};

}  // namespace vyrn::sdk
