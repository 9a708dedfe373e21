#pragma once
// Which bytes each connection of a download fetches. The bytes not yet
// received are either open (nobody fetches them) or in a piece a connection
// is fetching. An idle connection gets the next open piece: an equal share of
// what is left for each sharer (a connection, and over a long path its
// successor too), so that few requests are needed, but no less than
// kPieceBytes and no more than the side file's bound allows for each. Pieces
// end on a whole MiB of the file. When nothing is open a connection takes
// over half of the largest piece still being fetched, split on a whole MiB,
// so one slow connection cannot hold up the end.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "sdk/install/side_file.h"

namespace vyrn::sdk {

// The smallest piece a connection is given (bar the file's last bytes): a new
// request costs a round trip, so one is worth its set-up only for this much.
inline constexpr std::int64_t kPieceBytes = 4 * 1024 * 1024;

struct Piece {
  std::int64_t begin = 0;
  std::int64_t cursor = 0;  // next byte to receive
  std::int64_t end = 0;     // may move down when another connection takes over the rest
  std::int64_t remaining() const { return end - cursor; }
};

class PiecePlanner {
 public:
  // Everything in [prefix, total) but the stored ranges is open. Pieces are
  // at least pieceBytes; no byte further than aheadLimitBytes ahead of the
  // lowest one still missing is given out.
  PiecePlanner(std::int64_t prefix, std::int64_t total, const std::vector<ByteRange>& stored,
               std::int64_t pieceBytes, std::int64_t aheadLimitBytes);

  // A new piece for an idle connection, its id. sharers: the connections
  // what is left is shared among; a lone one (1) takes the first open range
  // in one piece, as a plain resume does.
  // A half of a piece being fetched is taken over only when it is at least
  // smallestHalf long: a shorter one ends sooner where it is than a new
  // request's answer could begin.
  std::optional<int> take(int sharers, std::int64_t smallestHalf = 0);
  // The next open piece only, never a part of one being fetched.
  std::optional<int> takeOpen(int sharers);
  // Whether pieces are equal shares of what is left (a request waits long for
  // its answer) or all kPieceBytes long (it does not: shorter pieces rebalance
  // sooner, and a server that lets each request start with a burst sends more).
  void shareWhatIsLeft(bool share) { share_ = share; }

  const Piece& piece(int id) const { return active_.at(id); }
  void received(int id, std::int64_t bytes) { active_.at(id).cursor += bytes; }
  // The connection stopped: what it did not receive is open again.
  void release(int id);

  bool done() const { return open_.empty() && active_.empty(); }
  // Bytes open or not yet received in a piece.
  std::int64_t remaining() const;

 private:
  // The length of a piece when sharers connections share what is left.
  std::int64_t shareBytes(int sharers) const;
  // Where a piece from begin ends: about length on, at a whole MiB of the
  // file, never past limit.
  static std::int64_t pieceEnd(std::int64_t begin, std::int64_t length, std::int64_t limit);
  void reopen(ByteRange range);
  std::int64_t lowestPending() const;

  std::int64_t pieceBytes_;
  bool share_ = false;  // until an answer shows a long path
  std::int64_t aheadLimitBytes_;
  std::vector<ByteRange> open_;  // sorted, apart
  std::map<int, Piece> active_;
  int nextId_ = 0;
};

}  // namespace vyrn::sdk
