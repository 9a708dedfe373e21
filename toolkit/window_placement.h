#pragma once
// The one placement rule of the toolkit's windows, as plain geometry: which
// monitor holds the owner is the system's to say; where the window goes on
// that monitor's work area is decided here.

#include "toolkit/ui_types.h"

namespace vyrn::toolkit {

// Where the window goes: centred over `owner` when there is one (a
// minimised owner counts as none), else in the middle of `work`; kept inside
// `work`, and a window larger than `work` keeps its top-left corner there.
UiRect centredPlacement(const UiRect* owner, const UiRect& work, UiSize size);

}  // namespace vyrn::toolkit
