#pragma once

// Text equality by Unicode canonical equivalence: a letter with a precomposed accent equals the same
// letter followed by a combining accent. Letter case counts; nothing is trimmed. Texts of ASCII only (or
// equal byte for byte) are compared without normalising. Invalid UTF-8 compares byte for byte.

#include <string>
#include <string_view>

namespace cutlane {

bool canonicallyEqual(std::string_view a, std::string_view b);

// The text in normalisation form C (canonically equivalent texts give the same bytes); ASCII and
// invalid UTF-8 come back unchanged. For hashing what canonicallyEqual compares.
std::string canonicalForm(std::string_view text);

}  // namespace cutlane
