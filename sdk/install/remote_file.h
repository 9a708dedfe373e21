#pragma once
// Which remote file a partial download belongs to: the file's name (the
// address's last path segment), the size, and the server's validator when it
// sends one. A CDN signs its links anew at every package query, in the query
// or in the path ("/<time>/<hash>/pkg.7z"), for the very same file, so
// neither names it. Bytes are only ever joined with bytes of the same file; a
// package republished under the same name with the same size differs in its
// validator, and the full and the update package differ in size, validator
// or name.

#include <cstdint>
#include <optional>
#include <string>

namespace vyrn::sdk {

struct RemoteFile {
  std::string url;
  std::int64_t size = 0;
  std::string validator;  // strong ETag, else Last-Modified, else "" (the server sent none)
  // What a resume may send as If-Range (a strong validator or ""); not
  // recorded: the size query gives it anew.
  std::string ifRange;

  bool operator==(const RemoteFile& other) const {
    return url == other.url && size == other.size && validator == other.validator;
  }
  bool operator!=(const RemoteFile& other) const { return !(*this == other); }

  // Why bytes of stored cannot continue this file (a debug line), or nullptr
  // when they can.
  const char* differenceFrom(const RemoteFile& stored) const;

  // The key the side file's records are sealed with: the file's identity.
  std::uint64_t sideFileKey() const;
};

// The address's last path segment (no query or fragment): the name of the file, whatever signs the link.
std::string fileName(const std::string& url);

// The record of the remote file next to the local one ("<path>.source"). It
// is replaced in one step, and only while the local file is empty or already
// holds bytes of the file it names, so a crash never leaves a record that
// vouches for bytes of another file. It also claims how many of the local
// file's bytes are on the disk: written only after they were flushed, so a
// power cut never leaves a claim on bytes the disk never got.
class SourceRecord {
 public:
  static std::wstring pathFor(const std::wstring& localPath);

  // Nothing when there is no record or it cannot be read (a launcher before
  // records were kept wrote none). claimed: the bytes it vouches for, -1
  // when it claims none (an earlier launcher's record).
  static std::optional<RemoteFile> read(const std::wstring& path, std::int64_t* claimed = nullptr);
  static bool write(const std::wstring& path, const RemoteFile& file, std::int64_t claimed = -1);
  // Rewrites the claim of a record that has one in place (its width is
  // fixed), flushed, so that a full disk cannot stop it; false when the
  // record has no claim to rewrite or the write fails.
  static bool updateClaim(const std::wstring& path, std::int64_t claimed);
};

}  // namespace vyrn::sdk
