#pragma once
// A PNG of the whole screen as the player sees it, from inside a Wine test:
// layered windows included, as the session's compositor shows them.

#include <string>

namespace vyrn::test {

// Writes the screen to path (a PNG); false when it could not.
bool saveScreenshot(const std::wstring& path);

}  // namespace vyrn::test
