#pragma once
// Room left on the volume that holds a path.

#include <cstdint>
#include <string>

namespace vyrn::platform {

// Bytes the calling user may still write on the volume that holds path. The
// path need not exist yet: the nearest folder above it that exists stands
// for it. -1 when the system cannot tell.
std::int64_t freeDiskBytes(const std::wstring& path);

}  // namespace vyrn::platform
