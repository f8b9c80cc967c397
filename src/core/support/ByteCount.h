#pragma once

#include <cstdint>
#include <string>

namespace vistrel {

// A file's size as a person reads it: "0 KB", "2 KB", "1024 KB", "1.0 MB", "1.5 MB": kilobytes
// without decimals below 1024 KB, megabytes with one decimal from there; a full stop, no
// grouping, whatever the locale.
std::string formatBytes(std::int64_t bytes);

}  // namespace vistrel
