/*
 * Applies the game tree's join rule: the child's creation time must fall between its parent's and
 * the snapshot's, both ends included.
 */
#include "app/game_tree_rule.h"

namespace vyrn {

bool mayJoinGameTree(std::uint64_t parentCreated, std::uint64_t childCreated, std::uint64_t snapshotTaken) {
  if (parentCreated == 0 || childCreated == 0 || snapshotTaken == 0) return false;
  // Parent 100, snapshot 500: a child created at 100 or 500 joins; one at 99 or 501 does not.
  return parentCreated <= childCreated && childCreated <= snapshotTaken;
}

}  // namespace vyrn
