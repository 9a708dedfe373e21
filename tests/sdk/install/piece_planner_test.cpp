// Which bytes the connections of a download are given: every piece after a
// lone stream's cut starts on a whole MiB of the file, the file is covered
// once, to its end.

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
    std::int64_t streamed;  // what the lone stream had received when the second connection came
    std::int64_t cut;       // where its piece ends then
  } cases[] = {
      // The next whole MiB below 4 MiB on.
      {64 * kMebibyte, 4 * kMebibyte, 6259450, 9 * kMebibyte},
      // Already on one: a whole piece.
      {64 * kMebibyte, 4 * kMebibyte, 2 * kMebibyte, 6 * kMebibyte},
      {64 * kMebibyte, 4 * kMebibyte, 0, 4 * kMebibyte},
      // Pieces under a MiB reach the next one first.
      {64 * kMebibyte, 64 * 1024, 5 * kMebibyte - 10, 5 * kMebibyte},
      // The last piece ends with the file.
      {10 * kMebibyte + 5, 1 * kMebibyte, 7 * kMebibyte + 3, 8 * kMebibyte},
  };
  for (const auto& c : cases) {
    PiecePlanner planner(0, c.total, {}, c.pieceBytes, 64 * kMebibyte);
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
      if (c.pieceBytes >= kMebibyte) {
        EXPECT_EQ(piece.begin % kMebibyte, 0) << piece.begin;
      }
      at = piece.end;
      planner.received(*id, piece.remaining());
      planner.release(*id);
    }
    EXPECT_EQ(at, c.total) << c.streamed;
  }
}

}  // namespace
