#pragma once

// Which part of the screens a recording shows, in global points with the origin at the bottom
// left of the primary display: the cursor track's positions are mapped onto the movie through it.

#include <cstddef>
#include <optional>
#include <vector>

#include "core/editor/CursorMetadata.h"
#include "core/support/Geometry.h"

namespace vistrel::recording {

struct ScreenBoundsGuess {
    enum class Source {
        videoSize,      // nothing to go by: the movie's own size at the origin
        fittingScreen,  // the screen holding every position (50 points of slack)
        busiestScreen,  // the screen holding most positions
        estimate,       // the positions' box, 10 % larger, brought to the movie's aspect
    };
    Rect bounds;
    Source source = Source::videoSize;
    Rect positionsBox;      // the box of every position (none of a track without positions)
    std::size_t count = 0;  // busiestScreen: the positions that screen holds
};

struct ScreenBoundsOptions {
    // When no screen holds every position, take the one holding most of them before estimating.
    bool preferBusiestScreen = true;
};

// The bounds a cursor track was recorded in when recording_info.json does not tell them
// (RecordingInfo.h's recordedArea does). A track without positions gives the movie's size; all
// positions at one point give a box of the movie's size around it, so the bounds always have
// an area.
ScreenBoundsGuess guessScreenBounds(const CursorMetadata& track, const std::vector<Rect>& screens,
                                    Size videoResolution, ScreenBoundsOptions options = {});

}  // namespace vistrel::recording
