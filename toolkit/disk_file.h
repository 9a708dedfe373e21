#pragma once
// Whole small files from the disk (layouts and images outside the package).

#include <optional>
#include <string>

namespace vyrn::toolkit {

// The file's bytes; none when it cannot be read or is larger than 64 MiB.
std::optional<std::string> readDiskFile(const std::wstring& path);

}  // namespace vyrn::toolkit
