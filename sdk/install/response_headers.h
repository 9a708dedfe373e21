#pragma once
// The header lines of one HTTP response that decide whether its bytes belong
// to the file being fetched: Content-Range, and the validators (ETag,
// Last-Modified) that tell one version of a file from another.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vyrn::sdk {

class ResponseHeaders {
 public:
  // One header line as libcurl hands it over; true at the end of a header
  // block. A status line starts a new block (interim responses have their own).
  bool line(std::string_view text);

  bool hasContentRange() const { return hasContentRange_; }
  const std::string& contentRange() const { return contentRange_; }
  // What names this version of the file: its strong ETag, else its
  // Last-Modified; "" when it has neither. A weak ETag only promises
  // equivalent content, not the same bytes, so it cannot guard a resume.
  std::string validator() const;

  // What a resumed request may send as If-Range: a strong validator only. A
  // strong ETag; else a Last-Modified at least a second older than the
  // answer's Date (a file changed twice within its last-modified second
  // would carry the same date); else "". RFC 9110 §13.1.5.
  std::string ifRangeValidator() const;
  // A strong ETag (quoted, not W/): the same bytes, fit for If-Range.
  static bool isStrongTag(const std::string& etag);

  // How long the server asks to be left alone (Retry-After: seconds or an
  // HTTP date, the latter against the answer's Date, else the clock);
  // nothing when it says nothing usable.
  std::optional<std::int64_t> retryAfterSeconds() const;

  // Whether this answer names another version than `validator` (as
  // validator() gave it): it carries a validator of that kind which differs.
  bool contradicts(const std::string& validator) const;

 private:
  bool hasContentRange_ = false;
  std::string contentRange_;
  std::string etag_;
  std::string lastModified_;
  std::string date_;
  std::string retryAfter_;
};

// Seconds since 1970 of an HTTP date in the preferred form
// ("Sun, 06 Nov 1994 08:49:37 GMT"); nothing for any other text.
std::optional<std::int64_t> httpDateSeconds(const std::string& text);

}  // namespace vyrn::sdk
