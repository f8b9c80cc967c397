#include "core/editor/TranscriptCue.h"

#include <algorithm>
#include <optional>

namespace vistrel {

std::vector<TranscriptCue> groupIntoCues(const std::vector<TranscriptSegment>& segments) {
    std::vector<TranscriptCue> cues;
    std::optional<double> openStart;
    std::vector<std::string> words;
    auto flush = [&](double endTime) {
        if (!openStart || words.empty()) return;
        std::string text;
        for (size_t i = 0; i < words.size(); ++i) text += (i ? " " : "") + words[i];
        cues.push_back({*openStart, std::max(endTime - *openStart, 0.1), std::move(text)});
        words.clear();
        openStart.reset();
    };
    for (const TranscriptSegment& segment : segments) {
        if (!openStart) openStart = segment.timestamp;
        words.push_back(segment.substring);
        const double end = segment.timestamp + segment.duration;
        if (words.size() >= 8 || end - *openStart >= 4.0) flush(end);
    }
    if (!segments.empty()) flush(segments.back().timestamp + segments.back().duration);
    return cues;
}

}  // namespace vistrel
