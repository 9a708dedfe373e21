// What the game start decides without the system: which processes may join
// the game's tree, and the system's reason made fit for the player.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/game_tree_rule.h"
#include "app/system_message_text.h"

namespace {

// A child joins only when none of the three times is zero and parent ≤ child ≤ snapshot, with both
// ends counted: in the case 100, 200, 200 the child joins, but with 201 it does not.
TEST(GameTreeRule, AcceptsOnlyChildrenBornBetweenTheirParentAndTheSnapshot) {
  struct Case {
    std::uint64_t parent, child, snapshot;
    bool joins;
    const char* why;
  };
  const Case cases[] = {
      {100, 150, 200, true, "born after its parent, before the snapshot"},
      {100, 100, 200, true, "born in the parent's clock tick"},
      {100, 200, 200, true, "born in the snapshot's clock tick"},
      {100, 99, 200, false, "older than its parent: an earlier holder of the parent's id"},
      {100, 201, 200, false, "younger than the snapshot: took a listed child's id afterwards"},
      {100, 5000, 200, false, "long after the snapshot"},
      {0, 150, 200, false, "the parent's time unknown"},
      {100, 0, 200, false, "the child's time unknown"},
      {100, 150, 0, false, "the snapshot's time unknown"},
  };
  // Streaming c.why names the failing case in the test output.
  for (const Case& c : cases) EXPECT_EQ(vyrn::mayJoinGameTree(c.parent, c.child, c.snapshot), c.joins) << c.why;
}

TEST(SystemMessageText, FillsTheInsertsItHasAndDropsTheOthers) {
  // There is a single insert, so %1 is filled and %2 or %10 have nothing to take.
  const std::vector<std::string> path{"C:\\Games\\vyrn\\Game.exe"};
  struct Case {
    std::string message;
    std::string shown;
  };
  // Trailing "\r\n" and spaces are trimmed, "!s!" after an insert is dropped, %t gives a tab, %b a
  // space, and %0 ends the text. Unknown escapes and a lone trailing % stay as written.
  const Case cases[] = {
      {"%1 的 EXE 格式无效。\r\n", "C:\\Games\\vyrn\\Game.exe 的 EXE 格式无效。"},
      {"%1 is not a valid Win32 application. \r\n", "C:\\Games\\vyrn\\Game.exe is not a valid Win32 application."},
      {"系统找不到指定的文件。\r\n", "系统找不到指定的文件。"},
      {"%1!s! cannot run", "C:\\Games\\vyrn\\Game.exe cannot run"},
      {"from %1 to %2, %10 more", "from C:\\Games\\vyrn\\Game.exe to ,  more"},
      {"100%% done%n", "100% done"},
      {"a%tb%bc%.%!", "a\tb c.!"},
      {"shown%0hidden", "shown"},
      {"odd %q and end %", "odd %q and end %"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(vyrn::fillMessageInserts(c.message, path), c.shown) << c.message;
  // With an empty insert list, %1 is dropped rather than kept.
  EXPECT_EQ(vyrn::fillMessageInserts("%1 is gone", {}), " is gone");
}

}  // namespace
