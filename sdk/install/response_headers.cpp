#include "sdk/install/response_headers.h"

#include <cctype>

namespace vyrn::sdk {
namespace {

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

bool ResponseHeaders::line(std::string_view text) {
  if (text.substr(0, 5) == "HTTP/") {
    *this = ResponseHeaders();
    return false;
  }
  if (trimmed(text).empty()) return true;
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view name = text.substr(0, colon);
  const std::string value(trimmed(text.substr(colon + 1)));
  if (sameName(name, "content-range")) {
    hasContentRange_ = true;
    contentRange_ = value;
  } else if (sameName(name, "etag")) {
    etag_ = value;
  } else if (sameName(name, "last-modified")) {
    lastModified_ = value;
  }
  return false;
}

std::string ResponseHeaders::validator() const {
  const bool strong = etag_.size() >= 2 && etag_.front() == '"' && etag_.back() == '"';
  return strong ? etag_ : lastModified_;
}

}  // namespace vyrn::sdk
