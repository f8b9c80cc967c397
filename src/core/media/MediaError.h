#pragma once

#include <stdexcept>
#include <string>

namespace vistrel::media {

// A failure of the media core: opening, decoding, encoding or writing. what() names the step and
// carries the library's own reason.
class MediaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    // `reason`: the library's own reason alone ("No space left on device"), for messages that
    // name the step themselves.
    MediaError(const std::string& message, std::string reason)
        : std::runtime_error(message), reason_(std::move(reason)) {}
    // The library's reason, or the whole message when there is none of its own.
    std::string reason() const { return reason_.empty() ? what() : reason_; }

private:
    std::string reason_;
};

// The output file could not be written (a full disk, a file-size limit, a device gone): the file
// is lost, and whatever else was to go into it fails with this same error.
class WriteError : public MediaError {
public:
    using MediaError::MediaError;
};

// The run was cancelled by its caller; the partial output has been removed.
class CancelledError : public MediaError {
public:
    CancelledError() : MediaError("The operation was cancelled.") {}
};

}  // namespace vistrel::media
