/*
 * The package is read by ranged GETs on one reused curl handle. Each Request gathers its headers
 * and decides, on its first body buffer, whether to keep the answer. open fetches the first 32
 * bytes to learn the size and the validators, and every later fetch passes these to RangeReply so
 * that answers of another file are refused. read serves bytes from the kept pieces, fetching a new
 * piece sized by pieceEnd when none covers the offset and evicting the oldest piece beyond
 * keptPieces. Until open succeeds, size_ is 0 and every read returns nothing.
 */
#include "sdk/install/ranged_source.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>

#include "platform/debug_output.h"
#include "sdk/install/range_reply.h"
#include "sdk/install/response_headers.h"

namespace vyrn::sdk {
namespace {

using platform::debugOutput;

// The signature header at the start, which the module reads first.
constexpr std::uint64_t kFirstBytes = 32;

}  // namespace

// One GET and what its answer said; the callbacks' client data.
struct RangedSource::Request {
  CURL* easy = nullptr;
  bool opening = false;     // the first request: the file's size is not known yet
  ResponseHeaders headers;  // the first request's
  RangeReply reply;         // every later one's
  // Set once decide has run, on the first body buffer; accepted holds its result from then on.
  bool decided = false;
  bool accepted = false;
  std::string bytes;
  // The length of the range asked for; the body is cut off past it.
  std::uint64_t wanted = 0;
  // Counters owned by the RangedSource, added to by both callbacks.
  std::int64_t* body = nullptr;
  std::int64_t* received = nullptr;

  // For the first request only a 206 counts here, and open checks its Content-Range afterwards.
  // Later requests are judged by RangeReply from the status and Content-Length, which curl reports
  // as -1 when absent.
  bool decide() {
    long status = 0;
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    decided = true;
    if (opening) {
      accepted = status == 206;
    } else {
      accepted = reply.judge(status, static_cast<std::int64_t>(length)) == RangeReply::Verdict::Accepted;
    }
    return accepted;
  }

  // Every header byte is counted into received. Returning the full length lets curl go on.
  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* to) {
    auto& self = *static_cast<Request*>(to);
    const std::size_t length = size * count;
    *self.received += static_cast<std::int64_t>(length);
    const std::string_view line(data, length);
    if (self.opening) {
      self.headers.line(line);
    } else {
      self.reply.headerLine(line);
    }
    return length;
  }

  // Returning less than length makes curl abort the transfer with CURLE_WRITE_ERROR.
  static std::size_t onData(char* data, std::size_t size, std::size_t count, void* to) {
    auto& self = *static_cast<Request*>(to);
    const std::size_t length = size * count;
    *self.received += static_cast<std::int64_t>(length);
    *self.body += static_cast<std::int64_t>(length);
    // A refused answer (the whole file, say) ends here, after its first buffer.
    if (!self.decided && !self.decide()) return 0;
    // A body longer than wanted is refused as soon as a buffer would overrun it, so no more than
    // the range is ever held.
    if (!self.accepted || self.bytes.size() + length > self.wanted) return 0;
    self.bytes.append(data, length);
    return length;
  }
};

RangedSource::RangedSource(Settings settings) : settings_(std::move(settings)) {}

// The handle is created on first use. The Range value is inclusive, so begin 0 and end 32 ask for
// "0-31".
CURLcode RangedSource::get(std::uint64_t begin, std::uint64_t end, Request& request) {
  if (!easy_) easy_ = makeCurlEasy();
  if (!easy_) return CURLE_FAILED_INIT;
  CURL* easy = easy_.get();
  request.easy = easy;
  request.wanted = end - begin;
  request.body = &bodyBytes_;
  request.received = &receivedBytes_;
  const std::string range = std::to_string(begin) + "-" + std::to_string(end - 1);
  CurlHeaderList headers;
  if (!request.opening) {
    const std::string ifRange = request.reply.ifRangeHeader();
    // The list lives in headers only until this method returns.
    if (!ifRange.empty()) headers.reset(curl_slist_append(nullptr, ifRange.c_str()));
  }
  // The same handle each time: its connection stays open for the next piece.
  curl_easy_setopt(easy, CURLOPT_URL, settings_.url.c_str());
  curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, settings_.timeoutSeconds);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Request::onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &request);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Request::onData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &request);
  // prepare runs after the options above, so whatever it sets overrides them.
  if (settings_.prepare) settings_.prepare(easy);
  ++requests_;
  const CURLcode result = curl_easy_perform(easy);
  // Cleared before headers is freed, so the handle keeps no pointer to the list.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
  return result;
}

RangedSource::Opened RangedSource::open() {
  Request request;
  request.opening = true;
  const CURLcode result = get(0, kFirstBytes, request);
  long status = 0;
  // The status is read from the handle even after a write error, since onData aborts any refused
  // answer after its first buffer.
  curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status == 200) {
    debugOutput("服务器不支持分段下载（对Range请求返回整个文件）");
    return Opened::NoRanges;
  }
  if (result != CURLE_OK || status != 206) {
    error_ = result != CURLE_OK ? std::string("分段下载失败：") + curl_easy_strerror(result)
                                : "分段下载的HTTP状态：" + std::to_string(status);
    debugOutput(error_);
    return Opened::Failed;
  }
  long long first = -1, last = -1, total = -1;
  const std::string& contentRange = request.headers.contentRange();
  // Requires "bytes 0-31/N" with N of at least 32, or for a shorter file the whole of it: a total
  // of 10 needs last 9 and 10 bytes held.
  if (!request.headers.hasContentRange() ||
      std::sscanf(contentRange.c_str(), "bytes %lld-%lld/%lld", &first, &last, &total) != 3 || first != 0 ||
      total <= 0 || last != std::min<long long>(kFirstBytes, total) - 1 ||
      request.bytes.size() != static_cast<std::size_t>(last + 1)) {
    debugOutput("服务器的分段应答不符：Content-Range: " + contentRange);
    return Opened::NoRanges;
  }
  size_ = static_cast<std::uint64_t>(total);
  validator_ = request.headers.validator();
  ifRange_ = request.headers.ifRangeValidator();
  // Kept as the first piece, so the module's first read of the signature header costs no further
  // request.
  pieces_.push_back({0, std::move(request.bytes)});
  return Opened::Ready;
}

const RangedSource::Piece* RangedSource::pieceAt(std::uint64_t offset) const {
  for (const Piece& piece : pieces_)
    if (offset >= piece.begin && offset < piece.begin + piece.bytes.size()) return &piece;
  return nullptr;
}

std::uint64_t RangedSource::pieceEnd(std::uint64_t offset) const {
  // For example, a size of 5 MiB and an offset of 4.5 MiB give an end of 5 MiB. An expected span
  // ending at 4.6 MiB cuts this to 4.6 MiB, and a kept piece that begins at 4.55 MiB cuts it to
  // 4.55 MiB. Since read only asks when no piece holds the offset, the end stays past it.
  std::uint64_t end = std::min<std::uint64_t>(size_, offset + settings_.pieceBytes);
  for (const archive::ByteSpan& span : expected_)
    if (offset >= span.begin && offset < span.end) end = std::min(end, span.end);
  // Bytes already here are not fetched again.
  for (const Piece& piece : pieces_)
    if (piece.begin > offset) end = std::min(end, piece.begin);
  return end;
}

bool RangedSource::fetch(std::uint64_t begin, std::uint64_t end) {
  // Only passing errors are retried, up to triesPerPiece attempts.
  for (int attempt = 1;; ++attempt) {
    Request request;
    request.reply.expect({static_cast<std::int64_t>(begin), static_cast<std::int64_t>(end)},
                         static_cast<std::int64_t>(size_), validator_, ifRange_);
    request.bytes.reserve(end - begin);
    const CURLcode result = get(begin, end, request);
    if (result == CURLE_OK && request.accepted && request.bytes.size() == end - begin) {
      // A keptPieces of 0 is treated as 1. The new piece goes last, where read picks it up.
      if (pieces_.size() >= std::max<std::size_t>(1, settings_.keptPieces)) pieces_.pop_front();
      pieces_.push_back({begin, std::move(request.bytes)});
      return true;
    }
    const RangeReply::Verdict verdict = request.reply.verdict();
    // The server holds another package now, so this is not retried.
    if (verdict == RangeReply::Verdict::OtherFile || verdict == RangeReply::Verdict::Unsatisfiable) {
      error_ = "服务器上的安装包已更换";
      debugOutput(error_);
      return false;
    }
    // A decided refusal other than an HTTP error (an ignored or wrong range) is not retried.
    if (request.decided && !request.accepted && verdict != RangeReply::Verdict::HttpError) {
      error_ = "服务器的分段应答不符";
      debugOutput(error_);
      return false;
    }
    // A write error here is one that onData raised, so the status is reported instead of the curl
    // text.
    error_ = result != CURLE_OK && result != CURLE_WRITE_ERROR
                 ? std::string("分段下载失败：") + curl_easy_strerror(result)
                 : "分段下载的HTTP状态：" + std::to_string(request.reply.status());
    debugOutput(error_);
    if (attempt >= settings_.triesPerPiece) return false;
    // Waits 500 ms, then 1000 ms: with three tries, two waits at most.
    std::this_thread::sleep_for(std::chrono::milliseconds(500 * attempt));
  }
}

// Returns at most the rest of one piece, so a read that crosses into the next piece gets a short
// count. At or past the end it succeeds with got 0.
bool RangedSource::read(std::uint64_t offset, void* data, std::uint32_t count, std::uint32_t& got) {
  got = 0;
  if (count == 0 || offset >= size_) return true;
  const Piece* piece = pieceAt(offset);
  if (piece == nullptr) {
    if (!fetch(offset, pieceEnd(offset))) return false;
    // fetch pushed the new piece last.
    piece = &pieces_.back();
  }
  const std::uint64_t at = offset - piece->begin;
  got = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, piece->bytes.size() - at));
  std::memcpy(data, piece->bytes.data() + at, got);
  return true;
}

}  // namespace vyrn::sdk
