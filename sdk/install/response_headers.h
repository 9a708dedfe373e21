#pragma once
// The header lines of one HTTP response that decide whether its bytes belong
// to the file being fetched: Content-Range, and the validators (ETag,
// Last-Modified) that tell one version of a file from another.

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

 private:
  bool hasContentRange_ = false;
  std::string contentRange_;
  std::string etag_;
  std::string lastModified_;
};

}  // namespace vyrn::sdk
