/*
 * Reads and writes the file list as line-based text: a magic line, the package URL, its size and
 * its validator, then one line per file, closed by an "end" line. read loads the whole file before
 * parsing it and gives nothing on any malformed line or a missing end, so a list cut short is
 * never used. write refuses header fields that would break the line layout and hands the text to
 * writeWholeFile in one piece.
 */
#include "sdk/install/file_list.h"

#include <charconv>
#include <cstdio>
#include <sstream>

#include "platform/code_page.h"
#include "platform/files.h"

namespace vyrn::sdk {
namespace {

constexpr char kMagic[] = "VYRN-FILES 1";
constexpr char kEnd[] = "end";
constexpr char kNoCrc[] = "--------";

template <typename T>
bool parseNumber(const std::string& text, T& value, int base = 10) {
  // Accepts only text that is entirely a number in the given base: "12" parses, while "12x", ""
  // and an out-of-range value fail.
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return parsed.ec == std::errc() && parsed.ptr == text.data() + text.size() && !text.empty();
}

// A URL or validator containing a line break would shift every later line when the list is read
// back.
bool oneLine(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

}  // namespace

std::wstring FileList::pathIn(const std::wstring& launcherFolder) { return launcherFolder + L"\\vyrn.files"; }

std::optional<FileList> FileList::read(const std::wstring& path) {
  const platform::UniqueFile file = platform::openFile(path, "rb");
  if (!file) return std::nullopt;
  std::string text;
  char chunk[64 * 1024];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) text.append(chunk, got);
  if (std::ferror(file.get())) return std::nullopt;

  std::istringstream lines(text);
  std::string magic, size, line;
  FileList list;
  // Any missing header line, a wrong magic line or a size that is not a number rejects the whole
  // list.
  if (!std::getline(lines, magic) || magic != kMagic || !std::getline(lines, list.package.url) ||
      !std::getline(lines, size) || !std::getline(lines, list.package.validator) ||
      !parseNumber(size, list.package.size)) {
    return std::nullopt;
  }
  // "<crc or --------> <size> <name>" per file; the name is the rest of the line.
  while (std::getline(lines, line)) {
    if (line == kEnd) return list;
    const auto first = line.find(' ');
    // For "1a2b3c4d 10 a b.dat", first is 8 and second is 11, so the name is "a b.dat": names may
    // contain spaces, but the CRC and size may not.
    const auto second = first == std::string::npos ? first : line.find(' ', first + 1);
    if (second == std::string::npos) return std::nullopt;
    ListedFile entry;
    const std::string crc = line.substr(0, first);
    // The dashes mark an item without a CRC, and entry.crc stays empty.
    if (crc != kNoCrc) {
      std::uint32_t value = 0;
      if (!parseNumber(crc, value, 16)) return std::nullopt;
      entry.crc = value;
    }
    if (!parseNumber(line.substr(first + 1, second - first - 1), entry.size)) return std::nullopt;
    entry.relative = platform::toWide(platform::CodePage::Utf8, line.substr(second + 1));
    if (entry.relative.empty()) return std::nullopt;
    list.files.push_back(std::move(entry));
  }
  return std::nullopt;  // cut short: no "end"
}

bool FileList::write(const std::wstring& path) const {
  if (!oneLine(package.url) || !oneLine(package.validator)) return false;
  std::string text = std::string(kMagic) + "\n" + package.url + "\n" + std::to_string(package.size) + "\n" +
                     package.validator + "\n";
  for (const ListedFile& entry : files) {
    char crc[16];
    if (entry.crc)
      std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(*entry.crc));
    else
      std::snprintf(crc, sizeof crc, "%s", kNoCrc);
    text += std::string(crc) + " " + std::to_string(entry.size) + " " +
            platform::fromWide(platform::CodePage::Utf8, entry.relative) + "\n";
  }
  text += std::string(kEnd) + "\n";
  return platform::writeWholeFile(path, text.data(), text.size()) == platform::WholeFileWrite::Written;
}

}  // namespace vyrn::sdk
