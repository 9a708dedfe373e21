// Which bytes the connections of a download are given: every piece after a
// lone stream's cut starts on a whole MiB of the file, the file is covered
// once, to its end.

#include "sdk/install/piece_planner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using vyrn::sdk::PiecePlanner;

constexpr std::int64_t kMiB = 1024 * 1024;

TEST(PiecePlannerTest, PiecesAfterALoneStreamsCutStartOnWholeMiB) {
  const struct {
    std::int64_t total;
    std::int64_t pieceBytes;
    std::int64_t streamed;  // what the lone stream had received when the second connection came
    std::int64_t cut;       // where its piece ends then
  } cases[] = {
      {64 * kMiB, 4 * kMiB, 6259450, 9 * kMiB},       // the next whole MiB below 4 MiB on
      {64 * kMiB, 4 * kMiB, 2 * kMiB, 6 * kMiB},      // already on one: a whole piece
      {64 * kMiB, 4 * kMiB, 0, 4 * kMiB},
      {64 * kMiB, 64 * 1024, 5 * kMiB - 10, 5 * kMiB},  // pieces under a MiB reach the next one first
      {10 * kMiB + 5, 1 * kMiB, 7 * kMiB + 3, 8 * kMiB},  // the last piece ends with the file
  };
  for (const auto& c : cases) {
    PiecePlanner planner(0, c.total, {}, c.pieceBytes, 64 * kMiB);
    const auto lone = planner.take(true);
    ASSERT_TRUE(lone);
    planner.received(*lone, c.streamed);
    const auto second = planner.take(false);
    EXPECT_EQ(planner.piece(*lone).end, c.cut) << c.streamed;
    ASSERT_TRUE(second) << c.streamed;
    EXPECT_EQ(planner.piece(*second).begin, c.cut);
    planner.received(*lone, planner.piece(*lone).remaining());
    planner.release(*lone);

    // The rest, piece by piece: contiguous, each begun on a whole MiB once the
    // first of them is, and together the file to its end.
    std::int64_t at = c.cut;
    for (auto id = second; id; id = planner.take(false)) {
      const auto& piece = planner.piece(*id);
      EXPECT_EQ(piece.begin, at);
      if (c.pieceBytes >= kMiB) {
        EXPECT_EQ(piece.begin % kMiB, 0) << piece.begin;
      }
      at = piece.end;
      planner.received(*id, piece.remaining());
      planner.release(*id);
    }
    EXPECT_EQ(at, c.total) << c.streamed;
  }
}

}  // namespace
