#pragma once
// Whether a response carries exactly the bytes a connection asked for: the
// whole file (200 with its length) or one range of it (206 with that length
// and a Content-Range naming that range of a file of that size), and if not,
// what that says about the server and the file.

#include <cstdint>
#include <string>
#include <string_view>

#include "sdk/install/response_headers.h"
#include "sdk/install/side_file.h"

namespace vyrn::sdk {

class RangeReply {
 public:
  enum class Verdict {
    Undecided,       // no final status yet
    Accepted,
    RangeIgnored,    // 200 with the same file to a range request
    WrongRange,      // 206 of a file of this size, but not the range or length asked for
    NoContentRange,  // 206 that does not say which bytes it holds (a multipart answer, say)
    OtherFile,       // the bytes of another file: another size or validator, or a 200 to If-Range
    Unsatisfiable,   // 416: the file is shorter than it was
    HttpError,       // any other status
  };

  // What a refused response means for the attempt.
  enum class Consequence {
    Use,          // accepted, or not decided yet
    DropRequest,  // a passing error: only this request is lost
    Fail,         // the file's end was refused: the attempt fails
    OneStream,    // ranges are served badly or ignored: one stream from now on, keeping what is stored
    FileChanged,  // the server has another file now: measure again, start over
  };

  // A new request for range of a file of total bytes; the whole file when
  // range is [0, total). An answer whose validator contradicts `validator`
  // carries another file; `ifRange`, when not empty, goes out as If-Range
  // (a strong validator only, see ResponseHeaders::ifRangeValidator).
  // keepHeaders: the answer's headers are in already (the first request's,
  // which asked before the file was known).
  void expect(ByteRange range, std::int64_t total, std::string validator, std::string ifRange,
              bool keepHeaders = false);
  bool wholeFile() const { return range_.begin == 0 && range_.end == total_; }
  // The Range header's value ("0-" for the whole file).
  std::string rangeHeader() const;
  // The If-Range header line, "" when the request has none.
  std::string ifRangeHeader() const;

  // One header line as libcurl hands it over; true at the end of a header block.
  bool headerLine(std::string_view line) { return headers_.line(line); }
  // Judges the final response from its status and length (-1: none given).
  Verdict judge(long status, std::int64_t length);

  Verdict verdict() const { return verdict_; }
  const ResponseHeaders& headers() const { return headers_; }
  long status() const { return status_; }
  // atFileEnd: the request continues the local file (its first piece).
  Consequence consequence(bool atFileEnd) const;

 private:
  Verdict judgeRange(std::int64_t length) const;

  ByteRange range_;
  std::int64_t total_ = 0;
  std::string validator_;
  std::string ifRange_;
  ResponseHeaders headers_;
  Verdict verdict_ = Verdict::Undecided;
  long status_ = 0;
};

}  // namespace vyrn::sdk
