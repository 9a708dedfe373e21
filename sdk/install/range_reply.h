#pragma once
// Whether a response carries exactly the bytes a connection asked for: the
// whole file (200 with its length) or one range of it (206 with that length
// and a Content-Range naming that range of a file of that size).

#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/install/side_file.h"

namespace vyrn::sdk {

class RangeReply {
 public:
  enum class Verdict {
    Undecided,     // no final status yet
    Accepted,
    RangeIgnored,  // 200 to a range request
    Disagrees,     // 206, but not the range asked for, or the whole file with another length
    Unsatisfiable, // 416: the file is shorter than it was
    HttpError,     // any other status
  };

  // A new request for range of a file of total bytes; the whole file when
  // range is [0, total).
  void expect(ByteRange range, std::int64_t total);
  bool wholeFile() const { return range_.begin == 0 && range_.end == total_; }
  // The Range header's value, "" for the whole file.
  std::string rangeHeader() const;

  // One header line as libcurl hands it over; true at the end of a header block.
  bool headerLine(std::string_view line);
  // Judges the final response from its status and length (-1: none given).
  Verdict judge(long status, std::int64_t length);

  Verdict verdict() const { return verdict_; }
  long status() const { return status_; }

 private:
  ByteRange range_;
  std::int64_t total_ = 0;
  std::string contentRange_;
  Verdict verdict_ = Verdict::Undecided;
  long status_ = 0;
};

}  // namespace vyrn::sdk
