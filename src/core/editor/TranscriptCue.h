#pragma once

#include <string>
#include <vector>

namespace vistrel {

// One caption cue: where it starts and how long it lasts (seconds, on the recording's clock) and
// its words joined by single spaces. Never shorter than 0.1 s.
struct TranscriptCue {
    double startTime = 0;
    double duration = 0;
    std::string text;

    friend bool operator==(const TranscriptCue&, const TranscriptCue&) = default;
};

// A recognised word with its place in the audio, as the grouping into cues reads it.
struct TranscriptSegment {
    std::string substring;
    double timestamp = 0;
    double duration = 0;
};

// Groups words into cues: a cue closes with the word that makes it 8 words long or that ends 4 s or
// more after the cue's start; that word belongs to the cue it closes.
std::vector<TranscriptCue> groupIntoCues(const std::vector<TranscriptSegment>& segments);

}  // namespace vistrel
