/*
 * Gathers the header lines of one HTTP response and keeps those that matter when a download is
 * resumed. line() fills the fields and clears them at each status line, so interim responses leave
 * nothing behind. The other methods read those fields, and they use httpDateSeconds to turn date
 * text into seconds.
 */
#include "sdk/install/response_headers.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <chrono>

namespace vyrn::sdk {
namespace {

// Header names are compared without regard to ASCII case; the casts to unsigned char keep tolower
// defined for bytes above 127.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

// Trailing CR and LF are stripped along with blanks, since each line arrives with its line ending.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

// A line without a colon, or with a name not listed, changes nothing; a repeated header overwrites
// the earlier value.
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
  } else if (sameName(name, "date")) {
    date_ = value;
  } else if (sameName(name, "retry-after")) {
    retryAfter_ = value;
  }
  return false;
}

bool ResponseHeaders::isStrongTag(const std::string& etag) {
  return etag.size() >= 2 && etag.front() == '"' && etag.back() == '"';
}

std::string ResponseHeaders::validator() const { return isStrongTag(etag_) ? etag_ : lastModified_; }

std::string ResponseHeaders::ifRangeValidator() const {
  if (isStrongTag(etag_)) return etag_;
  const auto modified = httpDateSeconds(lastModified_);
  const auto date = httpDateSeconds(date_);
  // Example: a Last-Modified of 10:00:05 with a Date of 10:00:06 gives 5 <= 5, so it is sent. With
  // both at 10:00:06, or when either date fails to parse, the answer is empty.
  return modified && date && *modified <= *date - 1 ? lastModified_ : std::string();
}

std::optional<std::int64_t> ResponseHeaders::retryAfterSeconds() const {
  if (retryAfter_.empty()) return std::nullopt;
  if (retryAfter_.find_first_not_of("0123456789") == std::string::npos) {
    // More digits than any wait worth keeping: as long as the longest.
    return retryAfter_.size() > 9 ? std::int64_t{999999999} : std::stoll(retryAfter_);
  }
  const auto at = httpDateSeconds(retryAfter_);
  if (!at) return std::nullopt;
  const auto date = httpDateSeconds(date_);
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch()).count();
  // Example: a Retry-After one minute past the Date header gives 60; a time already passed gives
  // 0, not a negative wait.
  return std::max<std::int64_t>(0, *at - (date ? *date : static_cast<std::int64_t>(now)));
}

bool ResponseHeaders::contradicts(const std::string& validator) const {
  if (validator.empty()) return false;
  // An ETag is compared with an ETag, a date with a date.
  if (validator.front() == '"') return !etag_.empty() && etag_ != validator;
  return !lastModified_.empty() && lastModified_ != validator;
}

std::optional<std::int64_t> httpDateSeconds(const std::string& text) {
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  char weekday[4] = {}, month[4] = {}, zone[4] = {};
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  if (std::sscanf(text.c_str(), "%3s, %d %3s %d %d:%d:%d %3s", weekday, &day, month, &year, &hour, &minute,
                  &second, zone) != 8 ||
      std::string(zone) != "GMT" || std::strlen(month) != 3)
    return std::nullopt;
  const char* found = std::strstr(kMonths, month);
  // A match must start on a multiple of three, so text spanning two month names is rejected.
  if (found == nullptr || (found - kMonths) % 3 != 0) return std::nullopt;
  const int m = static_cast<int>(found - kMonths) / 3 + 1;
  // Only ranges are checked: day 31 passes in any month, and second 60 allows a leap second.
  if (day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  // Days from 1970-01-01 of a date in the proleptic Gregorian calendar.
  const int y = year - (m <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Traced for 1 Jan 1970: m=1, y=1969, era=4, yoe=369, doy=306, doe=135080, and 4*146097 + 135080
  // - 719468 = 0.
  const std::int64_t days = static_cast<std::int64_t>(era) * 146097 + doe - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace vyrn::sdk
