#pragma once
// A system message, fetched without its inserts filled (the system must never
// read arguments it was not given), made fit to show the player: some
// messages name the file they are about as "%1".

#include <string>
#include <string_view>
#include <vector>

namespace vyrn {

// Replaces each insert "%N" (1 to 99, with an optional "!format!") by
// inserts[N - 1], and removes the ones there is no value for; the escapes
// "%%", "%n", "%r", "%t", "%b", "%.", "%!" become their characters and "%0"
// ends the text. Trailing line breaks and blanks go too.
std::string fillMessageInserts(std::string_view message, const std::vector<std::string>& inserts);

}  // namespace vyrn
