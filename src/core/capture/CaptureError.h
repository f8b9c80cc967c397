#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace vistrel {

// The capture engine's errors. Each case reads as one sentence a person can act on: what
// failed, and, where there is one, the file or folder it concerns and the underlying cause
// ("The recording could not be written to “/media/usb/Recordings/Recording_…”: No space left on
// device."). Two errors are equal when their cases are, whatever cause they carry, so the same
// failure twice raises one alert.
class CaptureError : public std::exception {
public:
    enum class Code {
        streamStartFailed = 0,  // the screen stream could not be created (bad source, X refused it)
        streamFailed = 1,
        writerSetupFailed = 2,
        contentRefreshFailed = 3,
        metadataSaveFailed = 4,
        permissionDenied = 5,
        noDisplayAvailable = 6,
        outputURLInvalid = 7,
    };

    // `cause`: the underlying error's own text (empty for the cases without one); `path`: the
    // file or folder the failure concerns, when there is one.
    explicit CaptureError(Code code, std::string cause = {}, std::filesystem::path path = {});

    Code code() const { return code_; }
    // The underlying error's text (empty for the cases without a payload).
    const std::string& underlyingDescription() const { return cause_; }
    const std::filesystem::path& path() const { return path_; }
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const CaptureError& a, const CaptureError& b) { return a.code_ == b.code_; }

private:
    Code code_;
    std::string cause_;
    std::filesystem::path path_;
    std::string description_;
};

// The reason an exception gives, for a CaptureError's cause: the system's own text for a
// system or file-system error ("No space left on device"), otherwise what() itself.
std::string failureCause(const std::exception& error);
// The file or folder an exception names (a file-system error's or an atomic write's path);
// empty when it names none.
std::filesystem::path failurePath(const std::exception& error);

}  // namespace vistrel
