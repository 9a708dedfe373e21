/*
 * Keeps the identity of a remote file (its address, size and validator) in a small text record
 * beside the local file. The record may carry a fixed-width claim of the bytes stored, which
 * updateClaim rewrites in place. Two identities are compared by the address's file name, size and
 * validator, and the side file's key is derived from those same three parts.
 */
#include "sdk/install/remote_file.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/files.h"
#include "sdk/install/side_file.h"

namespace vyrn::sdk {
namespace {

constexpr char kRecordMagic[] = "VYRN-SOURCE 1";
constexpr char kRecordEnd[] = "end";
constexpr char kClaim[] = "stored ";

// Of one width whatever the number, so a new claim takes the old one's place.
std::string claimLine(std::int64_t claimed) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%020lld", static_cast<long long>(claimed));
  return std::string(kClaim) + digits + "\n";
}

// A line break in the address or validator would shift the line-based read, so write refuses such
// values.
bool oneLine(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

}  // namespace

// The query and fragment are cut off first. An address with no slash after its host, or one ending
// in a slash, gives "".
std::string fileName(const std::string& url) {
  const std::string path = url.substr(0, url.find_first_of("?#"));
  const std::size_t scheme = path.find("://");
  const std::size_t hostEnd = path.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  if (hostEnd == std::string::npos) return {};
  return path.substr(path.rfind('/') + 1);
}

// Checked in this order, so the first difference found is the one logged.
const char* RemoteFile::differenceFrom(const RemoteFile& stored) const {
  if (fileName(stored.url) != fileName(url)) return "本地文件来自另一下载地址，从头下载";
  if (stored.size != size) return "服务器文件大小已变化，从头下载";
  if (stored.validator != validator) return "服务器文件已更换（ETag/Last-Modified不同），从头下载";
  return nullptr;
}

std::uint64_t RemoteFile::sideFileKey() const {
  const std::string name = fileName(url);
  // The size seeds the checksum of the name, and that result seeds the validator's checksum, so
  // all three feed the key.
  const std::uint64_t key = checksum64(static_cast<std::uint64_t>(size), name.data(), name.size());
  return checksum64(key, validator.data(), validator.size());
}

std::wstring SourceRecord::pathFor(const std::wstring& localPath) { return localPath + L".source"; }

std::optional<RemoteFile> SourceRecord::read(const std::wstring& path, std::int64_t* claimed) {
  // Reset first, so every early return leaves -1.
  if (claimed != nullptr) *claimed = -1;
  if (!platform::pathExists(path)) return std::nullopt;
  const platform::UniqueFile file = platform::openFile(path, "rb");
  if (!file) return std::nullopt;
  std::string text;
  char chunk[1024];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) {
    text.append(chunk, got);
    if (text.size() > 64 * 1024) return std::nullopt;
  }
  std::istringstream lines(text);
  std::string magic, size, end;
  RemoteFile stored;
  // The fixed layout is five lines: magic, address, size, validator, end marker.
  if (!std::getline(lines, magic) || magic != kRecordMagic || !std::getline(lines, stored.url) ||
      !std::getline(lines, size) || !std::getline(lines, stored.validator) || !std::getline(lines, end) ||
      end != kRecordEnd) {
    return std::nullopt;
  }
  const auto parsed = std::from_chars(size.data(), size.data() + size.size(), stored.size);
  // The size line must consist of digits only and be positive.
  if (parsed.ec != std::errc() || parsed.ptr != size.data() + size.size() || stored.size <= 0) return std::nullopt;
  // The claim follows the end, where an earlier launcher reads no further.
  std::string claim;
  std::int64_t bytes = -1;
  // The claim is parsed only when the caller asks for it. A malformed claim leaves -1, but the
  // record is still returned.
  if (claimed != nullptr && std::getline(lines, claim) && claim.rfind(kClaim, 0) == 0) {
    const char* first = claim.data() + std::strlen(kClaim);
    const auto got = std::from_chars(first, claim.data() + claim.size(), bytes);
    if (got.ec == std::errc() && got.ptr == claim.data() + claim.size() && bytes >= 0) *claimed = bytes;
  }
  return stored;
}

bool SourceRecord::write(const std::wstring& path, const RemoteFile& file, std::int64_t claimed) {
  if (!oneLine(file.url) || !oneLine(file.validator)) return false;
  std::string text = std::string(kRecordMagic) + "\n" + file.url + "\n" + std::to_string(file.size) + "\n" +
                     file.validator + "\n" + kRecordEnd + "\n";
  if (claimed >= 0) text += claimLine(claimed);
  return platform::writeWholeFile(path, text.data(), text.size()) == platform::WholeFileWrite::Written;
}

// Reads up to 4096 bytes. The record must end in exactly one claim line of the fixed width, so a
// record without a claim fails the length check.
bool SourceRecord::updateClaim(const std::wstring& path, std::int64_t claimed) {
  const platform::UniqueFile file = platform::openFile(path, "rb+");
  if (!file) return false;
  char text[4096];
  const std::size_t length = std::fread(text, 1, sizeof text, file.get());
  const std::string content(text, length);
  const std::string end = std::string("\n") + kRecordEnd + "\n";
  const std::size_t at = content.find(end);
  const std::string line = claimLine(claimed);
  if (at == std::string::npos || content.size() != at + end.size() + line.size() ||
      content.compare(at + end.size(), std::strlen(kClaim), kClaim) != 0)
    return false;
  // The new line has the old one's width, so the file's length does not change.
  return platform::seekFile(file.get(), static_cast<std::int64_t>(at + end.size()), SEEK_SET) &&
         std::fwrite(line.data(), 1, line.size(), file.get()) == line.size() && platform::flushFile(file.get());
}

}  // namespace vyrn::sdk
