#pragma once

#include <exception>
#include <string>

namespace vistrel {

// The capture engine's errors. They carry no texts of their own: what() is the generic
// description naming the type and the case's code (0…7 in declaration order), and two errors
// are equal when their cases are, whatever underlying error they carry.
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

    explicit CaptureError(Code code, std::string underlying = {});

    Code code() const { return code_; }
    // The underlying error's text (empty for the cases without a payload).
    const std::string& underlyingDescription() const { return underlying_; }
    // "The operation couldn’t be completed. (OrvaneVistrel.CaptureError error 5.)"
    const char* what() const noexcept override { return description_.c_str(); }

    friend bool operator==(const CaptureError& a, const CaptureError& b) {
        return a.description_ == b.description_;
    }

private:
    Code code_;
    std::string underlying_;
    std::string description_;
};

}  // namespace vistrel
