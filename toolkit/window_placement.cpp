#include "toolkit/window_placement.h"

#include <algorithm>

namespace vyrn::toolkit {

UiRect centredPlacement(const UiRect* owner, const UiRect& work, UiSize size) {
  const UiRect& centre = owner ? *owner : work;
  int left = (centre.left + centre.right - size.cx) / 2;
  int top = (centre.top + centre.bottom - size.cy) / 2;
  // The far edge first, so a window larger than the work area ends at its near one.
  left = std::max(work.left, std::min(left, work.right - size.cx));
  top = std::max(work.top, std::min(top, work.bottom - size.cy));
  return {left, top, left + size.cx, top + size.cy};
}

}  // namespace vyrn::toolkit
