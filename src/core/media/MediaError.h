#pragma once

#include <stdexcept>
#include <string>

namespace vistrel::media {

// A failure of the media core: opening, decoding, encoding or writing. what() names the step and
// carries the library's own reason.
class MediaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The run was cancelled by its caller; the partial output has been removed.
class CancelledError : public MediaError {
public:
    CancelledError() : MediaError("The operation was cancelled.") {}
};

}  // namespace vistrel::media
