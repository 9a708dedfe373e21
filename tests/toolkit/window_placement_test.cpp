// The placement rule as geometry: two monitors side by side (1280 wide, a
// 40-pixel taskbar at the bottom) and one left of the primary.

#include "toolkit/window_placement.h"

#include <gtest/gtest.h>

namespace {

using vyrn::toolkit::UiRect;
using vyrn::toolkit::UiSize;

// Monitor rectangles here are work areas, so the primary's bottom at 760 already leaves out the
// taskbar.
const UiRect kPrimary{0, 0, 1280, 760};
const UiRect kSecond{1280, 0, 2560, 760};
const UiRect kLeftOfPrimary{-1920, 0, 0, 1040};
constexpr UiSize kPay{900, 560};

TEST(WindowPlacement, CentresOverTheOwnerInsideItsMonitorsWorkArea) {
  struct Case {
    const char* why;
    bool hasOwner;
    UiRect owner;
    UiRect work;
    UiSize size;
    int left, top;
  };
  // Each case centres the window over the owner, or over the work area when there is none, then
  // pushes it inside the work area. With no owner, left = (1280 - 900) / 2 = 190 and top = (760 -
  // 560) / 2 = 100. When the owner straddles the monitors, its centre x is 1450, so left = 1450 -
  // 450 = 1000, which lies left of 1280 and is moved there. A window wider than the work area gets
  // the area's top-left corner.
  const Case cases[] = {
      {"no owner: the middle of the work area", false, {}, kPrimary, kPay, 190, 100},
      {"owner on the second monitor", true, {1400, 40, 2440, 760}, kSecond, kPay, 1470, 120},
      {"owner left of the primary, at negative coordinates", true, {-1000, 100, -200, 700}, kLeftOfPrimary, kPay,
       -1050, 120},
      {"owner straddling into the first: pushed right into its own", true, {1100, 200, 1800, 700}, kSecond, kPay,
       1280, 170},
      {"owner straddling past the far edge: pushed back", true, {2300, 100, 2800, 600}, kSecond, kPay, 1660, 70},
      {"owner above the top edge: pushed down", true, {100, -300, 900, 200}, kPrimary, kPay, 50, 0},
      {"owner at the bottom: above the taskbar", true, {200, 500, 1000, 800}, kPrimary, kPay, 150, 200},
      {"larger than the work area: its top-left corner there", true, {1400, 40, 2440, 760}, kSecond, {1400, 900},
       1280, 0},
      {"larger, without an owner", false, {}, kPrimary, {1400, 900}, 0, 0},
      {"owner smaller than the window", true, {1800, 300, 2000, 400}, kSecond, kPay, 1450, 70},
  };
  for (const Case& c : cases) {
    // A null owner selects centring on the work area itself.
    const UiRect placed = vyrn::toolkit::centredPlacement(c.hasOwner ? &c.owner : nullptr, c.work, c.size);
    EXPECT_EQ(placed, (UiRect{c.left, c.top, c.left + c.size.cx, c.top + c.size.cy}))
        << c.why << ": got " << placed.left << "," << placed.top;
  }
}

}  // namespace
