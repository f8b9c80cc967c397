#pragma once

// One feedback message, as the sheet builds it, the request sends it and the retry queue
// stores it. The wire names ("user_name", …) belong to the request; the names here are the
// queue file's keys.

#include <optional>
#include <string>

#include "core/support/JsonFwd.h"

namespace vistrel {

struct FeedbackPayload {
    std::string text;
    std::string userName;
    std::string appVersion;
    std::string osVersion;
    std::string appModule;
    std::string diagnose;
    std::optional<std::string> submitterEmail;
    std::optional<std::string> screenshotPNG;  // PNG bytes

    friend bool operator==(const FeedbackPayload&, const FeedbackPayload&) = default;
};

namespace json {
// The queue file's form: the six texts required, "submitterEmail" and "screenshotPNG"
// (Base64, standard alphabet with padding) left out when absent.
Value toJson(const FeedbackPayload& payload);
// Throws DecodingError naming the path for a missing text, a value of the wrong type or a
// screenshot that is not Base64.
FeedbackPayload asFeedbackPayload(const Value& value, const std::string& path);
}  // namespace json

}  // namespace vistrel
