#pragma once
// Whether a process a snapshot lists as a child of the game's tree may join
// it. Process ids are reused: a child listed by a snapshot can end before it
// is opened, and its id go to an unrelated process. Times are in 100 ns
// units of the system clock; 0 means the system did not say.

#include <cstdint>

namespace vyrn {

// True when the candidate was created no earlier than its parent (an older
// one names an earlier holder of the parent's id) and no later than the
// moment just before the snapshot was taken (a younger one got a listed
// child's id after the snapshot). Unknown times never join.
bool mayJoinGameTree(std::uint64_t parentCreated, std::uint64_t childCreated, std::uint64_t snapshotTaken);

}  // namespace vyrn
