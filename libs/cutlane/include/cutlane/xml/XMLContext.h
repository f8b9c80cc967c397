#pragma once

#include "cutlane/model/FCPXMLVersion.h"

namespace cutlane {

// Travels unchanged through every read and write: the version of the document being read, or the
// target version of the document being written.
struct XMLContext {
    FCPXMLVersion version = version::maxVersion;

    friend constexpr bool operator==(const XMLContext&, const XMLContext&) = default;
};

}  // namespace cutlane
