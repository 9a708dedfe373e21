// Which bytes the connections of a download are given: every piece after a
// lone stream's cut starts on a whole MiB of the file, the file is covered
// once, to its end; each connection gets an equal share of what is left, in
// one request; a piece is halved only on a whole MiB.

#include "sdk/install/piece_planner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using vyrn::sdk::PiecePlanner;

constexpr std::int64_t kMebibyte = 1024 * 1024;

TEST(PiecePlannerTest, PiecesAfterALoneStreamsCutStartOnWholeMiB) {
  const struct {
    std::int64_t total;
    std::int64_t pieceBytes;
    std::int64_t aheadLimit;  // with 8 sharers, a share is an eighth of it
    std::int64_t streamed;    // what the lone stream had received when the second connection came
    std::int64_t cut;         // where its piece ends then
  } cases[] = {
      // The next whole MiB below a share (4 MiB) on.
      {64 * kMebibyte, 4 * kMebibyte, 32 * kMebibyte, 6259450, 9 * kMebibyte},
      // Already on one: a whole share.
      {64 * kMebibyte, 4 * kMebibyte, 32 * kMebibyte, 2 * kMebibyte, 6 * kMebibyte},
      // The lone stream's flow has not arrived yet (a round trip late): cut all the same.
      {64 * kMebibyte, 4 * kMebibyte, 32 * kMebibyte, 0, 4 * kMebibyte},
      // Shares under a MiB are a MiB, reaching the next whole one first.
      {64 * kMebibyte, 64 * 1024, 1 * kMebibyte, 5 * kMebibyte - 10, 5 * kMebibyte},
      // The last piece ends with the file.
      {10 * kMebibyte + 5, 1 * kMebibyte, 8 * kMebibyte, 7 * kMebibyte + 3, 8 * kMebibyte},
  };
  for (const bool share : {false, true}) {
  for (const auto& c : cases) {
    SCOPED_TRACE(share ? "pieces are shares" : "pieces of their own length");
    PiecePlanner planner(0, c.total, {}, c.pieceBytes, c.aheadLimit);
    planner.shareWhatIsLeft(share);
    const auto lone = planner.take(1);
    ASSERT_TRUE(lone);
    planner.received(*lone, c.streamed);
    const auto second = planner.take(8);
    EXPECT_EQ(planner.piece(*lone).end, c.cut) << c.streamed;
    ASSERT_TRUE(second) << c.streamed;
    EXPECT_EQ(planner.piece(*second).begin, c.cut);
    planner.received(*lone, planner.piece(*lone).remaining());
    planner.release(*lone);

    // The rest, piece by piece: contiguous, each begun on a whole MiB once the
    // first of them is, and together the file to its end.
    std::int64_t at = c.cut;
    for (auto id = second; id; id = planner.take(8)) {
      const auto& piece = planner.piece(*id);
      EXPECT_EQ(piece.begin, at);
      // Pieces under a MiB are not cut on whole ones; shares never are under one.
      if (share || c.pieceBytes >= kMebibyte) {
        EXPECT_EQ(piece.begin % kMebibyte, 0) << piece.begin;
      }
      at = piece.end;
      planner.received(*id, piece.remaining());
      planner.release(*id);
    }
    EXPECT_EQ(at, c.total) << c.streamed;
  }
  }
}

// On a long path, connections that come together share what is left
// equally, each in one piece, as far as the side file's bound lets them run
// ahead.
TEST(PiecePlannerTest, ConnectionsShareWhatIsLeft) {
  const struct {
    const char* what;
    std::int64_t total;
    std::int64_t streamed;  // by the lone stream before the others came
    int sharers;
    std::vector<std::int64_t> ends;  // of each connection's piece, in MiB, the lone stream's first
  } cases[] = {
      {"64 MiB over 8", 64 * kMebibyte, 838861, 8, {8, 16, 24, 32, 40, 48, 56, 64}},
      {"64 MiB over 4", 64 * kMebibyte, 0, 4, {16, 32, 48, 64}},
      // An eighth of the bound each: the side file stays within it.
      {"256 MiB over 8", 256 * kMebibyte, 0, 8, {8, 16, 24, 32, 40, 48, 56, 64}},
      // Over a long path each connection and its successor: the bound holds them all.
      {"256 MiB over 8 and their successors", 256 * kMebibyte, 0, 16,
       {4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60, 64}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PiecePlanner planner(0, c.total, {}, vyrn::sdk::kPieceBytes, 64 * kMebibyte);
    planner.shareWhatIsLeft(true);
    std::vector<int> ids{*planner.take(1)};
    planner.received(ids.front(), c.streamed);
    while (static_cast<int>(ids.size()) < c.sharers) {
      const auto id = planner.take(c.sharers);
      if (!id) break;
      ids.push_back(*id);
    }
    std::vector<std::int64_t> ends;
    for (const int id : ids) ends.push_back(planner.piece(id).end / kMebibyte);
    EXPECT_EQ(ends, c.ends);
  }
}

// Nothing is open: the largest piece still being fetched is halved on the
// whole MiB nearest its middle, or not at all when either side would be small.
TEST(PiecePlannerTest, HalvingSplitsOnAWholeMiB) {
  const struct {
    const char* what;
    std::int64_t total;
    std::int64_t received;  // by the piece's connection before another comes
    std::int64_t middle;    // where the new piece begins, -1 for none
  } cases[] = {
      {"nothing received yet (its flow a round trip late)", 2 * kMebibyte, 0, 1 * kMebibyte},
      {"nearest below", 2 * kMebibyte, 300000, 1 * kMebibyte},
      {"nearest above", 3 * kMebibyte, 314572, 2 * kMebibyte},
      {"the whole MiB too near the end", 2 * kMebibyte, 1300000, -1},
      {"the whole MiB too near the cursor", 2 * kMebibyte, 900000, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PiecePlanner planner(0, c.total, {}, vyrn::sdk::kPieceBytes, 64 * kMebibyte);
    const auto first = planner.take(1);
    ASSERT_TRUE(first);
    planner.received(*first, c.received);
    EXPECT_FALSE(planner.takeOpen(2)) << "a successor only takes bytes nobody fetches";
    const auto second = planner.take(2);
    if (c.middle < 0) {
      EXPECT_FALSE(second);
      EXPECT_EQ(planner.piece(*first).end, c.total);
      continue;
    }
    ASSERT_TRUE(second);
    EXPECT_EQ(planner.piece(*first).end, c.middle);
    EXPECT_EQ(planner.piece(*second).begin, c.middle);
    EXPECT_EQ(planner.piece(*second).end, c.total);
  }
}

}  // namespace
