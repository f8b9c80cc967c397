#include "core/services/FeedbackError.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace vistrel {
namespace {

// The first `count` grapheme clusters of a UTF-8 text.
std::string firstCharacters(const std::string& text, int count) {
    const QString string = QString::fromStdString(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    qsizetype end = 0;
    for (int taken = 0; taken < count; ++taken) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0) return text;
        end = next;
    }
    return string.left(end).toStdString();
}

}  // namespace

FeedbackError::FeedbackError(Code code, const std::string& text, long status, std::string body)
    : std::runtime_error(text), code_(code), status_(status), body_(std::move(body)) {}

FeedbackError FeedbackError::httpError(long status, const std::string& body) {
    return FeedbackError(Code::httpError,
                         "HTTP " + std::to_string(status) + ": " + firstCharacters(body, 200), status, body);
}

FeedbackError FeedbackError::invalidURL() {
    return FeedbackError(Code::invalidURL, "Ungültige Feedback-URL");
}

FeedbackError FeedbackError::invalidResponse() {
    return FeedbackError(Code::invalidResponse, "Ungültige Antwort vom Feedback-Server");
}

}  // namespace vistrel
