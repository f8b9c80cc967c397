#include "cutlane/extensions/Optional.h"

#include <charconv>

namespace cutlane {

std::string requiredValueMessage(const std::source_location& where, const std::optional<std::string>& hint) {
    char line[16];
    const auto r = std::to_chars(line, line + sizeof line, where.line());
    std::string text = "Required value was nil in " + std::string(where.file_name()) + ", at line " +
                       std::string(line, r.ptr);
    if (hint) text += ". Debugging hint: " + *hint;
    return text;
}

}  // namespace cutlane
