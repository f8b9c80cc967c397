#include "core/capture/CaptureError.h"

#include <cstring>
#include <system_error>

#include "core/support/AtomicFile.h"

namespace vistrel {
namespace {

// A cause as the end of a sentence: its own final full stop and line breaks dropped.
std::string clause(std::string cause) {
    while (!cause.empty() && (cause.back() == '.' || cause.back() == '\n' || cause.back() == ' '))
        cause.pop_back();
    return cause;
}

std::string quoted(const std::filesystem::path& path) { return "\u201C" + path.string() + "\u201D"; }

// "<head>[ “path”][: cause]."
std::string sentence(const std::string& head, const std::filesystem::path& path, const std::string& cause) {
    std::string text = head;
    if (!path.empty()) text += " " + quoted(path);
    const std::string reason = clause(cause);
    if (!reason.empty()) text += ": " + reason;
    return text + ".";
}

std::string describe(CaptureError::Code code, const std::string& cause, const std::filesystem::path& path) {
    using Code = CaptureError::Code;
    switch (code) {
        case Code::streamStartFailed:
            return sentence("The recording could not be started", path, cause);
        case Code::streamFailed:
            if (path.empty()) return sentence("The recording stopped", {}, cause.empty() ? "unknown error" : cause);
            return sentence("The recording could not be written to", path, cause);
        case Code::writerSetupFailed:
            return sentence(path.empty() ? "The recording could not be created" : "The recording could not be created in",
                            path, cause);
        case Code::contentRefreshFailed:
            return sentence("The displays and windows could not be read", path, cause);
        case Code::metadataSaveFailed:
            return sentence(path.empty() ? "The cursor and keyboard data could not be saved"
                                         : "The cursor and keyboard data could not be saved to",
                            path, cause);
        case Code::permissionDenied:
            return sentence("The screen cannot be recorded", path,
                            cause.empty() ? "the X display could not be opened" : cause);
        case Code::noDisplayAvailable:
            return "There is no display to record.";
        case Code::outputURLInvalid:
            return "The recording has no file to write the screen movie to.";
    }
    return "The recording failed.";
}

}  // namespace

CaptureError::CaptureError(Code code, std::string cause, std::filesystem::path path)
    : code_(code), cause_(std::move(cause)), path_(std::move(path)), description_(describe(code_, cause_, path_)) {}

std::string failureCause(const std::exception& error) {
    // File-system and atomic-write errors are system errors too. The system's text in English,
    // whatever the locale, as the sentence around it is.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        const std::error_code& code = system->code();
        if (code.category() == std::generic_category() || code.category() == std::system_category())
            if (const char* text = strerrordesc_np(code.value())) return text;
        return code.message();
    }
    return error.what();
}

std::filesystem::path failurePath(const std::exception& error) {
    if (const auto* atomic = dynamic_cast<const AtomicWriteError*>(&error)) return atomic->destination();
    if (const auto* files = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) return files->path1();
    return {};
}

}  // namespace vistrel
