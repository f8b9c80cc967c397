#pragma once

#include <stdexcept>
#include <string>

namespace vistrel {

// The feedback request's own failures; `what()` is the fixed text. Failures of the connection
// itself arrive as platform::HttpTransportError, an unreadable reply as json::DecodingError.
class FeedbackError : public std::runtime_error {
public:
    enum class Code { httpError, invalidURL, invalidResponse };

    // "HTTP <status>: " and the first 200 user-perceived characters of the reply body.
    static FeedbackError httpError(long status, const std::string& body);
    static FeedbackError invalidURL();       // "Ungültige Feedback-URL"
    static FeedbackError invalidResponse();  // "Ungültige Antwort vom Feedback-Server"

    Code code() const { return code_; }
    long status() const { return status_; }
    const std::string& body() const { return body_; }

private:
    FeedbackError(Code code, const std::string& text, long status = 0, std::string body = {});

    Code code_;
    long status_;
    std::string body_;
};

}  // namespace vistrel
