#pragma once
// Which bytes each connection of a download fetches. The bytes not yet
// received are either open (nobody fetches them) or in a piece a connection
// is fetching. An idle connection gets the next open piece of a few MiB,
// ending on a whole MiB of the file; when nothing is open it takes over half
// of the largest piece still being fetched, so one slow connection cannot
// hold up the end.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "sdk/install/side_file.h"

namespace vyrn::sdk {

struct Piece {
  std::int64_t begin = 0;
  std::int64_t cursor = 0;  // next byte to receive
  std::int64_t end = 0;     // may move down when another connection takes over the rest
  std::int64_t remaining() const { return end - cursor; }
};

class PiecePlanner {
 public:
  // Everything in [prefix, total) but the stored ranges is open.
  PiecePlanner(std::int64_t prefix, std::int64_t total, const std::vector<ByteRange>& stored,
               std::int64_t pieceBytes, std::int64_t aheadLimitBytes);

  // A new piece for an idle connection, its id. whole: the first open range
  // in one piece, for a connection that is alone.
  std::optional<int> take(bool whole);

  const Piece& piece(int id) const { return active_.at(id); }
  void received(int id, std::int64_t bytes) { active_.at(id).cursor += bytes; }
  // The connection stopped: what it did not receive is open again.
  void release(int id);

  bool done() const { return open_.empty() && active_.empty(); }
  // Bytes open or not yet received in a piece.
  std::int64_t remaining() const;

 private:
  std::optional<int> takeOpen(bool whole);
  // Where a piece from begin ends: about pieceBytes on, at a whole MiB of
  // the file, never past limit.
  std::int64_t pieceEnd(std::int64_t begin, std::int64_t limit) const;
  void reopen(ByteRange range);
  std::int64_t lowestPending() const;

  const std::int64_t pieceBytes_;
  const std::int64_t aheadLimitBytes_;
  std::vector<ByteRange> open_;  // sorted, apart
  std::map<int, Piece> active_;
  int nextId_ = 0;
};

}  // namespace vyrn::sdk
