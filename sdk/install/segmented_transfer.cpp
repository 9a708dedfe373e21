#include "sdk/install/segmented_transfer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "sdk/install/retry_cause.h"

namespace vyrn::sdk {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Larger reads than libcurl's 16 KiB default: fewer callbacks per byte.
constexpr long kReceiveBufferBytes = 128 * 1024;
constexpr auto kProgressEvery = milliseconds(100);
constexpr int kPollMs = 50;
// A connection's rate, which says when its piece ends, is known after this long.
constexpr auto kRateWindow = milliseconds(100);

// An attempt ends when it delivers less than this over its stall window.
constexpr double kStalledBytesPerSecond = 1024;

}  // namespace

struct SegmentedTransfer::Connection {
  SegmentedTransfer* owner = nullptr;
  CurlEasy easy;
  ProxyUse proxy;     // told how each of its requests ended
  std::string range;  // kept alive for CURLOPT_RANGE
  CurlHeaderList ifRange;
  RangeReply reply;
  int piece = -1;
  bool atPrefix = false;     // asks for the bytes at the local file's end
  bool measuring = false;    // the first request, before its answer named the file
  bool cut = false;          // ended on purpose: its piece was shortened
  bool storeFailed = false;
  bool receiving = false;
  bool handedOff = false;    // a successor fetches the next piece: this one ends with its own
  std::chrono::steady_clock::time_point asked;      // when its request went out
  std::chrono::steady_clock::time_point firstByte;  // when its answer began
  std::int64_t pieceReceived = 0;                   // bytes of this piece received
  ReceiveBuffer* buffer = nullptr;
};

SegmentedTransfer::SegmentedTransfer(Settings settings, PiecePlanner& planner, ConnectionTuner& tuner,
                                     DownloadWriter& writer)
    : settings_(std::move(settings)), planner_(planner), tuner_(tuner), writer_(writer) {}

SegmentedTransfer::~SegmentedTransfer() {
  for (auto& connection : connections_) stopConnection(*connection);
}

SegmentedTransfer::Outcome SegmentedTransfer::run(const Progress& progress) {
  const Outcome outcome = transfer(progress);
  // Whatever was received stays valid: it goes to the writer before the attempt ends.
  for (auto& connection : connections_) stopConnection(*connection);
  connections_.clear();
  return outcome;
}

SegmentedTransfer::Outcome SegmentedTransfer::transfer(const Progress& progress) {
  multi_ = makeCurlMulti();
  // A backstop only: the transfer itself never wants more than the bound.
  if (multi_) curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(kMostConnections));
  path_ = settings_.path ? settings_.path : &ownPath_;
  planner_.shareWhatIsLeft(path_->isLong());
  const auto began = Clock::now();
  began_ = began;
  window_ = {began, 0};
  // The first connection asks for everything from the file's end, as a plain
  // resume does; the next one to come takes all but a share of it. Without
  // a size, its answer measures the file first.
  measuring_ = settings_.total <= 0;
  if (!multi_) return Outcome::Failed;
  if (measuring_) {
    if (!addConnection(-1)) return Outcome::Failed;
  } else {
    const auto first = planner_.take(1);
    if (!first || !addConnection(*first)) return Outcome::Failed;
    // The others start with it: on a connection left open, a near server's
    // answer could otherwise arrive whole before they are asked.
    addWanted();
  }
  auto reported = began - kProgressEvery;
  const auto report = [&](Clock::time_point now) {
    // Nothing to tell before a response has been accepted.
    if (!accepted_) return;
    const double elapsed = std::chrono::duration<double>(now - began).count();
    if (progress) progress(settings_.present + received_, elapsed > 0 ? received_ / elapsed : 0.0);
    reported = now;
  };

  for (;;) {
    int running = 0;
    curl_multi_perform(multi_.get(), &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      const auto found = std::find_if(connections_.begin(), connections_.end(),
                                      [&](const auto& c) { return c->easy.get() == message->easy_handle; });
      if (found == connections_.end()) continue;
      Outcome outcome = Outcome::Failed;
      if (!finished(**found, message->data.result, outcome)) return outcome;
    }
    const auto now = Clock::now();
    if (!measuring_ && planner_.done()) {
      report(now);
      return Outcome::Complete;
    }
    // A lone stream that failed ends the attempt; with more wanted, another takes over its bytes.
    if (connections_.empty() && (measuring_ || tuner_.wanted() <= 1)) return Outcome::Failed;
    // The one end of an attempt that is still receiving: it stalled.
    if (stalled(now)) {
      result_ = CURLE_OPERATION_TIMEDOUT;
      return Outcome::Failed;
    }

    int receiving = 0;
    for (const auto& c : connections_) receiving += c->receiving && !c->handedOff ? 1 : 0;
    tuner_.observe({now, received_, writer_.waited(), writer_.busy(), idle_, receiving, planner_.remaining()});
    addWanted();
    if (held_ != nullptr) curl_easy_pause(std::exchange(held_, nullptr)->easy.get(), CURLPAUSE_CONT);
    while (leading() > tuner_.wanted()) {
      const auto last =
          std::find_if(connections_.rbegin(), connections_.rend(), [](const auto& c) { return !c->handedOff; });
      stopConnection(**last);
      connections_.erase(std::next(last).base());
    }
    if (connections_.empty()) return Outcome::Failed;
    if (handingOff()) handOff(now);
    if (now - reported >= kProgressEvery) report(now);
    const auto waitFrom = Clock::now();
    curl_multi_poll(multi_.get(), nullptr, 0, kPollMs, nullptr);
    idle_ += Clock::now() - waitFrom;
  }
}

bool SegmentedTransfer::stalled(Clock::time_point now) {
  if (now - window_.began < settings_.stallWindow) return false;
  const double seconds = std::chrono::duration<double>(now - window_.began).count();
  const bool slow = static_cast<double>(received_ - window_.received) < kStalledBytesPerSecond * seconds;
  window_ = {now, received_};
  return slow;
}

void SegmentedTransfer::addWanted() {
  if (measuring_) return;
  while (leading() < tuner_.wanted() && static_cast<int>(connections_.size()) < kMostConnections) {
    const auto piece = planner_.take(sharers(), halfWorthARequest(false));
    if (!piece || !addConnection(*piece)) return;
  }
}

std::int64_t SegmentedTransfer::halfWorthARequest(bool reused) const {
  if (!path_->isLong()) return 0;
  int receiving = 0;
  for (const auto& c : connections_) receiving += c->receiving ? 1 : 0;
  const double elapsed = std::chrono::duration<double>(Clock::now() - began_).count();
  if (receiving == 0 || elapsed <= 0) return 0;
  // What one connection receives while a new request waits for its answer.
  const double perConnection = static_cast<double>(received_) / elapsed / receiving;
  return static_cast<std::int64_t>(perConnection * std::chrono::duration<double>(path_->lead(reused)).count());
}

int SegmentedTransfer::leading() const {
  return static_cast<int>(std::count_if(connections_.begin(), connections_.end(),
                                        [](const auto& c) { return !c->handedOff; }));
}

int SegmentedTransfer::sharers() const {
  // With successors, each connection's share is cut in two: the side file's
  // bound holds a piece for each and one for its successor.
  return handingOff() && 2 * tuner_.wanted() <= kMostConnections ? 2 * tuner_.wanted() : tuner_.wanted();
}

bool SegmentedTransfer::handingOff() const { return settings_.handOff && path_->isLong() && tuner_.wanted() > 1; }

void SegmentedTransfer::handOff(Clock::time_point now) {
  // Asked a new connection's wait ahead: on a connection left open its
  // answer only comes sooner, and the two streams overlap for a moment.
  const double lead = std::chrono::duration<double>(path_->lead(false)).count();
  // By index: a successor is appended while the loop runs.
  for (std::size_t i = 0, count = connections_.size(); i < count; ++i) {
    Connection& connection = *connections_[i];
    if (connection.handedOff || !connection.receiving || connection.piece < 0) continue;
    // Successors count against the bound: a file of a few pieces keeps to one or two.
    if (static_cast<int>(connections_.size()) >= std::max(tuner_.wanted(), tuner_.worth(planner_.remaining()))) return;
    const double receiving = std::chrono::duration<double>(now - connection.firstByte).count();
    if (now - connection.firstByte < kRateWindow || connection.pieceReceived <= 0) continue;
    const double rate = static_cast<double>(connection.pieceReceived) / receiving;
    if (static_cast<double>(planner_.piece(connection.piece).remaining()) > rate * lead) continue;
    // Only bytes nobody fetches: taking over another's piece is for a connection left idle.
    const auto next = planner_.takeOpen(sharers());
    if (!next) return;
    if (!addConnection(*next)) return;
    connection.handedOff = true;
  }
}

bool SegmentedTransfer::addConnection(int piece) {
  auto connection = std::make_unique<Connection>();
  connection->owner = this;
  connection->easy = makeCurlEasy();
  if (!connection->easy) {
    planner_.release(piece);
    return false;
  }
  CURL* easy = connection->easy.get();
  curl_easy_setopt(easy, CURLOPT_URL, settings_.url.c_str());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &SegmentedTransfer::onHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, connection.get());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &SegmentedTransfer::onData);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, connection.get());
  // With successors there are twice as many connections, each receiving at a capped rate.
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, handingOff() ? kReceiveBufferBytes / 2 : kReceiveBufferBytes);
  // A connection's set-up is the one wait of its own a request has; the
  // rest is the attempt's stall window's.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.stallWindow.count()));
  if (settings_.prepare) connection->proxy = settings_.prepare(easy);
  const bool sent = piece < 0 ? [&] {
    // Everything from the local file's end: its answer names the file.
    Connection& first = *connection;
    first.measuring = true;
    first.atPrefix = true;
    first.asked = Clock::now();
    first.range = std::to_string(settings_.prefix) + "-";
    const std::string ifRange = settings_.prefix > 0 && !settings_.ifRange.empty() ? "If-Range: " + settings_.ifRange : "";
    first.ifRange.reset(ifRange.empty() ? nullptr : curl_slist_append(nullptr, ifRange.c_str()));
    return send(first);
  }() : startPiece(*connection, piece);
  if (!sent) {
    planner_.release(piece);
    return false;
  }
  connections_.push_back(std::move(connection));
  return true;
}

bool SegmentedTransfer::send(Connection& connection) {
  CURL* easy = connection.easy.get();
  curl_easy_setopt(easy, CURLOPT_RANGE, connection.range.empty() ? nullptr : connection.range.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, connection.ifRange.get());
  return curl_multi_add_handle(multi_.get(), easy) == CURLM_OK;
}

bool SegmentedTransfer::startPiece(Connection& connection, int piece) {
  const Piece& bytes = planner_.piece(piece);
  connection.piece = piece;
  connection.atPrefix = bytes.cursor == settings_.prefix;
  connection.cut = false;
  connection.receiving = false;
  connection.pieceReceived = 0;
  connection.asked = Clock::now();
  connection.reply.expect({bytes.cursor, bytes.end}, settings_.total, settings_.validator, settings_.ifRange);
  connection.range = connection.reply.rangeHeader();
  const std::string ifRange = connection.reply.ifRangeHeader();
  connection.ifRange.reset(ifRange.empty() ? nullptr : curl_slist_append(nullptr, ifRange.c_str()));
  return send(connection);
}

void SegmentedTransfer::stopConnection(Connection& connection) {
  if (held_ == &connection) held_ = nullptr;
  if (!connection.easy) return;
  curl_multi_remove_handle(multi_.get(), connection.easy.get());
  flush(connection);
  planner_.release(connection.piece);
  connection.piece = -1;
  connection.easy.reset();
}

void SegmentedTransfer::flush(Connection& connection) {
  writer_.submit(connection.buffer);
  connection.buffer = nullptr;
}

// False when the attempt ends here, with outcome.
bool SegmentedTransfer::finished(Connection& connection, CURLcode result, Outcome& outcome) {
  curl_multi_remove_handle(multi_.get(), connection.easy.get());
  if (held_ == &connection) held_ = nullptr;
  flush(connection);
  if (connection.storeFailed || writer_.failed()) {
    outcome = Outcome::StoreFailed;
    return false;
  }
  if (connection.measuring) {
    // The first request ended before its answer named a file it could use.
    long status = 0;
    curl_easy_getinfo(connection.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    status_ = status;
    result_ = result;
    curl_easy_getinfo(connection.easy.get(), CURLINFO_HTTP_CONNECTCODE, &connectStatus_);
    proxy_ = connection.proxy.proxy();
    connection.proxy.ended(connection.easy.get(), result);
    noteThrottling(connection);
    outcome = declined_ ? *declined_ : result == CURLE_OK || status >= 300 ? Outcome::HttpError : Outcome::Failed;
    return false;
  }
  if (connection.piece < 0) {
    // The first answer was measured, but its body is not the first piece:
    // its connection asks for one.
    return continueOrClose(connection, planner_.take(1));
  }
  if (connection.reply.verdict() == RangeReply::Verdict::Undecided) judgeResponse(connection);
  const RangeReply::Verdict verdict = connection.reply.verdict();
  const RangeReply::Consequence consequence = connection.reply.consequence(connection.atPrefix);
  const bool throttled = RetryCause::isThrottling(connection.reply.status());
  noteThrottling(connection);
  if (consequence != RangeReply::Consequence::Use) {
    outcome = outcomeOf(consequence);
    status_ = connection.reply.status();
    if (outcome != Outcome::Failed) return false;
  }
  const bool complete = planner_.piece(connection.piece).remaining() == 0 &&
                        verdict == RangeReply::Verdict::Accepted && (result == CURLE_OK || connection.cut);
  planner_.release(connection.piece);
  connection.piece = -1;
  std::optional<int> next;
  if (!complete) {
    result_ = result;
    proxy_ = connection.proxy.proxy();
    // A proxy it could not reach is left for the route's next entry by its successors.
    connection.proxy.ended(connection.easy.get(), result);
    // A connection handed off had already made way for its successor.
    if (!connection.handedOff && !throttled) tuner_.connectionLost();
  } else if (!connection.handedOff && leading() <= tuner_.wanted()) {
    // A lone connection takes the rest in one request, as a plain resume does.
    const int sharing = leading() == 1 ? 1 : sharers();
    next = planner_.take(sharing, halfWorthARequest(!connection.cut));
  }
  return continueOrClose(connection, next);
}

bool SegmentedTransfer::continueOrClose(Connection& connection, std::optional<int> next) {
  if (next) {
    if (startPiece(connection, *next)) return true;
    planner_.release(*next);
  }
  connection.easy.reset();
  connections_.erase(std::find_if(connections_.begin(), connections_.end(),
                                  [&](const auto& c) { return c.get() == &connection; }));
  return true;
}

void SegmentedTransfer::noteThrottling(const Connection& connection) {
  if (!RetryCause::isThrottling(connection.reply.status())) return;
  // Never answered with more connections: the count halves, and its wait is kept.
  throttled_ = true;
  const auto asked = connection.reply.headers().retryAfterSeconds().value_or(0);
  retryAfter_ = std::max(retryAfter_, std::chrono::seconds(asked));
  tuner_.throttled();
}

SegmentedTransfer::Outcome SegmentedTransfer::outcomeOf(RangeReply::Consequence consequence) {
  using Consequence = RangeReply::Consequence;
  switch (consequence) {
    case Consequence::Use:
    case Consequence::DropRequest:
      return Outcome::Failed;  // only this connection's request; another takes its bytes over
    case Consequence::Fail:
      return Outcome::HttpError;
    case Consequence::OneStream:
      return Outcome::SingleStream;
    case Consequence::FileChanged:
      return Outcome::RemoteChanged;
  }
  return Outcome::Failed;
}

std::size_t SegmentedTransfer::onHeader(char* data, std::size_t size, std::size_t count, void* connection) {
  auto& self = *static_cast<Connection*>(connection);
  const std::size_t bytes = size * count;
  if (!self.reply.headerLine(std::string_view(data, bytes))) return bytes;
  if (self.measuring) return self.owner->measure(self) ? bytes : 0;
  const RangeReply::Verdict verdict = judgeResponse(self);
  // Ending the transfer here keeps a refused response's body out of the file.
  return verdict == RangeReply::Verdict::Accepted || verdict == RangeReply::Verdict::Undecided ? bytes : 0;
}

bool SegmentedTransfer::measure(Connection& connection) {
  CURL* easy = connection.easy.get();
  long status = 0;
  curl_off_t length = -1;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (status < 200) return true;  // an interim answer: the final one follows
  RangeReply& reply = connection.reply;
  const ResponseHeaders& headers = reply.headers();
  // Only the file itself measures it: an error or redirect page has a length too.
  long long size = -1;
  // Nothing at the stored bytes' end: a 416 that names the file's size
  // measures it all the same (complete, or shorter than the stored bytes).
  const bool named = status == 416 && std::sscanf(headers.contentRange().c_str(), "bytes */%lld", &size) == 1 && size > 0;
  if (status != 200 && status != 206 && !named) {
    reply.judge(status, length);
    return false;
  }
  RemoteFile file{settings_.url, -1, headers.validator(), headers.ifRangeValidator()};
  const bool whole = status == 200;
  if (named) {
    file.size = size;
  } else if (whole) {
    file.size = length;  // -1 for a chunked answer
  } else {
    long long first = -1, last = -1, size = -1;
    if (!headers.hasContentRange() ||
        std::sscanf(headers.contentRange().c_str(), "bytes %lld-%lld/%lld", &first, &last, &size) != 3 ||
        first != settings_.prefix || last != size - 1) {
      // Not the range asked for: what is stored is sound, ranges are not.
      reply.judge(status, length);
      declined_ = Outcome::SingleStream;
      return false;
    }
    file.size = size;
  }
  if (!settings_.measured) {
    declined_ = Outcome::Failed;
    return false;
  }
  // The answer's wait tells the path before any piece is planned.
  long connects = 0;
  curl_easy_getinfo(easy, CURLINFO_NUM_CONNECTS, &connects);
  path_->answered(Clock::now() - connection.asked, connects > 0);
  const std::int64_t asked = settings_.prefix;
  const Plan plan = settings_.measured(file, whole);
  if (!plan.go) {
    declined_ = Outcome::Declined;
    return false;
  }
  // The planner was made for the measured file just now.
  planner_.shareWhatIsLeft(path_->isLong());
  measuring_ = false;
  settings_.total = file.size;
  settings_.prefix = plan.prefix;
  settings_.present = plan.present;
  settings_.validator = plan.validator;
  settings_.ifRange = plan.ifRange;
  if (path_->isLong()) tuner_.startAtOnce(planner_.remaining());
  // Its body is the first piece's when that piece begins where it does.
  const std::int64_t begins = whole ? 0 : asked;
  const auto piece = named ? std::nullopt : planner_.take(1);
  if (!piece || planner_.piece(*piece).begin != begins || planner_.piece(*piece).end != file.size) {
    if (piece) planner_.release(*piece);
    // Nothing is missing (a complete file ends here), or the stored bytes
    // start elsewhere now: other requests take over.
    connection.measuring = false;
    connection.piece = -1;
    return false;
  }
  connection.measuring = false;
  connection.piece = *piece;
  reply.expect({begins, file.size}, file.size, settings_.validator, settings_.ifRange, true);
  if (judgeResponse(connection) != RangeReply::Verdict::Accepted) return false;
  if (tuner_.wanted() > 1) held_ = &connection;
  return true;
}

RangeReply::Verdict SegmentedTransfer::judgeResponse(Connection& connection) {
  long status = 0;
  curl_off_t length = -1;
  curl_easy_getinfo(connection.easy.get(), CURLINFO_RESPONSE_CODE, &status);
  curl_easy_getinfo(connection.easy.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  const RangeReply::Verdict verdict = connection.reply.judge(status, length);
  if (verdict == RangeReply::Verdict::Accepted) connection.owner->accepted_ = true;
  return verdict;
}

std::size_t SegmentedTransfer::onData(char* data, std::size_t size, std::size_t count, void* connection) {
  auto& self = *static_cast<Connection*>(connection);
  return self.owner->receive(self, data, size * count);
}

std::size_t SegmentedTransfer::receive(Connection& connection, const char* data, std::size_t size) {
  if (connection.reply.verdict() == RangeReply::Verdict::Undecided) judgeResponse(connection);
  if (connection.reply.verdict() != RangeReply::Verdict::Accepted) return 0;
  // The others start before the first answer's body flows: a near server's
  // could otherwise arrive whole before they are asked.
  if (held_ == &connection) return CURL_WRITEFUNC_PAUSE;
  if (!connection.receiving) {
    connection.firstByte = Clock::now();
    const auto wait = connection.firstByte - connection.asked;
    long connects = 0;
    curl_easy_getinfo(connection.easy.get(), CURLINFO_NUM_CONNECTS, &connects);
    path_->answered(wait, connects > 0);
    planner_.shareWhatIsLeft(path_->isLong());
  }
  connection.receiving = true;
  const Piece& piece = planner_.piece(connection.piece);
  // The piece may have been shortened since it was asked for.
  const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(piece.remaining(), size));
  std::size_t taken = 0;
  while (taken < wanted) {
    if (connection.buffer == nullptr) {
      connection.buffer = writer_.acquire();
      if (connection.buffer == nullptr) {
        connection.storeFailed = true;
        return 0;
      }
      connection.buffer->offset = planner_.piece(connection.piece).cursor;
    }
    ReceiveBuffer& buffer = *connection.buffer;
    const std::size_t chunk = std::min(wanted - taken, buffer.room());
    std::memcpy(buffer.bytes.get() + buffer.size, data + taken, chunk);
    buffer.size += chunk;
    taken += chunk;
    planner_.received(connection.piece, static_cast<std::int64_t>(chunk));
    connection.pieceReceived += static_cast<std::int64_t>(chunk);
    received_ += static_cast<std::int64_t>(chunk);
    if (buffer.room() == 0) flush(connection);
  }
  if (wanted < size) {
    connection.cut = true;
    flush(connection);
    return wanted;  // libcurl ends this transfer
  }
  return size;
}

}  // namespace vyrn::sdk
