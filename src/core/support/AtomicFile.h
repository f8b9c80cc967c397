#pragma once

#include <filesystem>
#include <string_view>

#include <sys/types.h>

namespace vistrel {

// Writes bytes to a temporary file in the destination's folder, flushes it to disk and
// renames it over the destination. On any failure the temporary file is removed, the
// destination is left as it was, and std::system_error is thrown. The file gets `mode`
// (0600 for files that hold personal data).
void writeFileAtomically(const std::filesystem::path& destination, std::string_view bytes,
                         mode_t mode = 0644);

}  // namespace vistrel
