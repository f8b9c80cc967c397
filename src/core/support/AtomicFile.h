#pragma once

#include <filesystem>
#include <string_view>

namespace vistrel {

// Writes bytes to a temporary file in the destination's folder, flushes it to disk and
// renames it over the destination. On any failure the temporary file is removed, the
// destination is left as it was, and std::system_error is thrown.
void writeFileAtomically(const std::filesystem::path& destination, std::string_view bytes);

}  // namespace vistrel
