#include "sdk/install/range_reply.h"

#include <cstdio>

namespace vyrn::sdk {

void RangeReply::expect(ByteRange range, std::int64_t total, std::string validator, std::string ifRange,
                        bool keepHeaders) {
  range_ = range;
  total_ = total;
  validator_ = std::move(validator);
  ifRange_ = std::move(ifRange);
  if (!keepHeaders) headers_ = ResponseHeaders();
  verdict_ = Verdict::Undecided;
  status_ = 0;
}

std::string RangeReply::rangeHeader() const {
  // Open-ended to the end, as a plain resume asks; the whole file too, so
  // that the answer says whether ranges are served.
  if (range_.end == total_) return std::to_string(range_.begin) + "-";
  return std::to_string(range_.begin) + "-" + std::to_string(range_.end - 1);
}

std::string RangeReply::ifRangeHeader() const {
  if (wholeFile() || ifRange_.empty()) return {};
  return "If-Range: " + ifRange_;
}

RangeReply::Verdict RangeReply::judge(long status, std::int64_t length) {
  status_ = status;
  if (status < 200) return verdict_ = Verdict::Undecided;
  // The whole file may come as a range too: the first request asks "0-".
  if (status == 206) return verdict_ = judgeRange(length);
  if (wholeFile()) {
    if (status == 200) {
      const bool sameFile = (length < 0 || length == total_) && !headers_.contradicts(validator_);
      return verdict_ = sameFile ? Verdict::Accepted : Verdict::OtherFile;
    }
  } else if (status == 200) {
    // To If-Range, a 200 means the validator no longer matches. A server that
    // ignores ranges answers 200 too, but names the same version.
    const bool sameFile = validator_.empty() || headers_.validator() == validator_;
    return verdict_ = sameFile ? Verdict::RangeIgnored : Verdict::OtherFile;
  }
  if (status == 416) return verdict_ = Verdict::Unsatisfiable;
  return verdict_ = Verdict::HttpError;
}

RangeReply::Verdict RangeReply::judgeRange(std::int64_t length) const {
  if (!headers_.hasContentRange()) return Verdict::NoContentRange;
  long long first = -1, last = -1, size = -1;
  if (std::sscanf(headers_.contentRange().c_str(), "bytes %lld-%lld/%lld", &first, &last, &size) != 3) {
    return Verdict::NoContentRange;
  }
  // Without If-Range (a weak validator) this is the only guard; with it, a
  // node of a farm that gives the same bytes another tag is caught here too.
  if (size != total_ || headers_.contradicts(validator_)) return Verdict::OtherFile;
  const bool rangeMatches = first == range_.begin && last == range_.end - 1;
  const bool lengthMatches = length < 0 || length == range_.length();
  return rangeMatches && lengthMatches ? Verdict::Accepted : Verdict::WrongRange;
}

RangeReply::Consequence RangeReply::consequence(bool atFileEnd) const {
  switch (verdict_) {
    case Verdict::Undecided:
    case Verdict::Accepted:
      return Consequence::Use;
    case Verdict::OtherFile:
      return Consequence::FileChanged;
    case Verdict::RangeIgnored:
    case Verdict::WrongRange:
    case Verdict::NoContentRange:
      // Only the total says the file changed; what is stored stays. A server
      // that ignores ranges answers the next attempt's resume with the whole
      // file, which is received from byte 0 then.
      return Consequence::OneStream;
    case Verdict::Unsatisfiable:
      return atFileEnd ? Consequence::FileChanged : Consequence::OneStream;
    case Verdict::HttpError:
      return atFileEnd ? Consequence::Fail : Consequence::DropRequest;
  }
  return Consequence::Fail;
}

}  // namespace vyrn::sdk
