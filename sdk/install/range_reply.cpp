#include "sdk/install/range_reply.h"

#include <cctype>
#include <cstdio>

namespace vyrn::sdk {
namespace {

std::string lowerCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return result;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

}  // namespace

void RangeReply::expect(ByteRange range, std::int64_t total) {
  range_ = range;
  total_ = total;
  contentRange_.clear();
  verdict_ = Verdict::Undecided;
  status_ = 0;
}

std::string RangeReply::rangeHeader() const {
  if (wholeFile()) return {};
  // Open-ended to the end, as a plain resume asks.
  if (range_.end == total_) return std::to_string(range_.begin) + "-";
  return std::to_string(range_.begin) + "-" + std::to_string(range_.end - 1);
}

bool RangeReply::headerLine(std::string_view line) {
  if (line.substr(0, 5) == "HTTP/") {
    // Every response, interim ones too, starts a new header block.
    contentRange_.clear();
    verdict_ = Verdict::Undecided;
    return false;
  }
  if (trimmed(line).empty()) return true;
  const auto colon = line.find(':');
  if (colon != std::string_view::npos && lowerCase(line.substr(0, colon)) == "content-range") {
    contentRange_ = std::string(trimmed(line.substr(colon + 1)));
  }
  return false;
}

RangeReply::Verdict RangeReply::judge(long status, std::int64_t length) {
  status_ = status;
  if (status < 200) return verdict_ = Verdict::Undecided;
  if (wholeFile()) {
    if (status == 200) return verdict_ = (length < 0 || length == total_) ? Verdict::Accepted : Verdict::Disagrees;
  } else if (status == 206) {
    long long first = -1, last = -1, size = -1;
    const bool named = std::sscanf(contentRange_.c_str(), "bytes %lld-%lld/%lld", &first, &last, &size) == 3;
    const bool rangeMatches = named ? (first == range_.begin && last == range_.end - 1 && size == total_)
                                    : contentRange_.empty();
    const bool lengthMatches = length < 0 || length == range_.length();
    return verdict_ = (rangeMatches && lengthMatches) ? Verdict::Accepted : Verdict::Disagrees;
  } else if (status == 200) {
    return verdict_ = Verdict::RangeIgnored;
  }
  if (status == 416) return verdict_ = Verdict::Unsatisfiable;
  return verdict_ = Verdict::HttpError;
}

}  // namespace vyrn::sdk
