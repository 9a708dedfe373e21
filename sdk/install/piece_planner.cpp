#include "sdk/install/piece_planner.h"

#include <algorithm>

namespace vyrn::sdk {
namespace {

// Splitting a piece smaller than this costs more in new requests than it saves.
constexpr std::int64_t kSmallestHalf = 256 * 1024;

// Pieces end on whole MiB of the file, so that after the first cut (at any
// byte a lone stream had reached) every request starts on one. Servers keep
// and send a file in aligned blocks (pages, a CDN's slices of a MiB or more):
// nginx's limit_rate, for one, lets a range that starts on a page begin with
// a second's worth at once, and one that starts elsewhere not at all.
constexpr std::int64_t kPieceAlignment = 1024 * 1024;

}  // namespace

std::int64_t PiecePlanner::pieceEnd(std::int64_t begin, std::int64_t length, std::int64_t limit) {
  const std::int64_t end = begin + length;
  const std::int64_t aligned = end / kPieceAlignment * kPieceAlignment;
  return std::min(aligned > begin ? aligned : end, limit);
}

std::int64_t PiecePlanner::shareBytes(int sharers) const {
  if (!share_) return pieceBytes_;
  // Bytes beyond the bound could not be given out now anyway.
  const std::int64_t left = std::min(remaining(), aheadLimitBytes_);
  const std::int64_t share = (left / std::max(sharers, 1) + kPieceAlignment - 1) / kPieceAlignment * kPieceAlignment;
  return std::max(pieceBytes_, share);
}

PiecePlanner::PiecePlanner(std::int64_t prefix, std::int64_t total, const std::vector<ByteRange>& stored,
                           std::int64_t pieceBytes, std::int64_t aheadLimitBytes)
    : pieceBytes_(pieceBytes), aheadLimitBytes_(aheadLimitBytes) {
  std::int64_t at = prefix;
  for (const ByteRange& range : stored) {
    if (range.end <= at) continue;
    if (range.begin > at) open_.push_back({at, std::min(range.begin, total)});
    at = std::max(at, range.end);
  }
  if (at < total) open_.push_back({at, total});
}

std::optional<int> PiecePlanner::take(int sharers, std::int64_t smallestHalf) {
  if (auto id = takeOpen(sharers)) return id;
  auto largest = std::max_element(active_.begin(), active_.end(), [](const auto& a, const auto& b) {
    return a.second.remaining() < b.second.remaining();
  });
  if (largest == active_.end()) return std::nullopt;
  Piece& victim = largest->second;
  const std::int64_t share = shareBytes(sharers);
  if (victim.remaining() > 2 * share) {
    // A long stream (a lone connection's whole range) keeps one share; the rest is open again.
    const std::int64_t cut = pieceEnd(victim.cursor, share, victim.end);
    reopen({cut, victim.end});
    victim.end = cut;
    return takeOpen(sharers);
  }
  // Halved on the whole MiB nearest the middle, with enough on either side.
  const std::int64_t middle =
      (victim.cursor + victim.remaining() / 2 + kPieceAlignment / 2) / kPieceAlignment * kPieceAlignment;
  const std::int64_t smallest = std::max(kSmallestHalf, smallestHalf);
  if (middle - victim.cursor < smallest || victim.end - middle < smallest) return std::nullopt;
  const int id = nextId_++;
  active_[id] = {middle, middle, victim.end};
  victim.end = middle;
  return id;
}

std::optional<int> PiecePlanner::takeOpen(int sharers) {
  if (open_.empty()) return std::nullopt;
  ByteRange& first = open_.front();
  const bool whole = sharers <= 1;
  // Bytes far ahead of the file's end would only pile up in the side file.
  if (!whole && first.begin - lowestPending() > aheadLimitBytes_) return std::nullopt;
  const std::int64_t end = whole ? first.end : pieceEnd(first.begin, shareBytes(sharers), first.end);
  const int id = nextId_++;
  active_[id] = {first.begin, first.begin, end};
  first.begin = end;
  if (first.begin == first.end) open_.erase(open_.begin());
  return id;
}

void PiecePlanner::release(int id) {
  const auto found = active_.find(id);
  if (found == active_.end()) return;
  if (found->second.remaining() > 0) reopen({found->second.cursor, found->second.end});
  active_.erase(found);
}

void PiecePlanner::reopen(ByteRange range) {
  auto at = std::lower_bound(open_.begin(), open_.end(), range.begin,
                             [](const ByteRange& r, std::int64_t begin) { return r.begin < begin; });
  at = open_.insert(at, range);
  if (at + 1 != open_.end() && at->end == (at + 1)->begin) {
    at->end = (at + 1)->end;
    open_.erase(at + 1);
  }
  if (at != open_.begin() && (at - 1)->end == at->begin) {
    (at - 1)->end = at->end;
    open_.erase(at);
  }
}

std::int64_t PiecePlanner::lowestPending() const {
  std::int64_t lowest = open_.empty() ? INT64_MAX : open_.front().begin;
  for (const auto& entry : active_) lowest = std::min(lowest, entry.second.cursor);
  return lowest;
}

std::int64_t PiecePlanner::remaining() const {
  std::int64_t bytes = 0;
  for (const ByteRange& range : open_) bytes += range.length();
  for (const auto& entry : active_) bytes += entry.second.remaining();
  return bytes;
}

}  // namespace vyrn::sdk
