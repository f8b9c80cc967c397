#pragma once

// A fragmented QuickTime/MP4 movie as the recordings' writer leaves it (MuxerMode::fragmented):
// top-level boxes, the header (`ftyp`, then `moov` holding an `mvex`), a `moof`+`mdat` pair for
// each fragment, and at the end of a finished movie its fragment index (`mfra`). A write cut off
// (a process killed mid-write, a power cut, a full disk) ends the file inside a box; a cut inside
// a `moof` can leave a movie that does not open at all.

#include <cstdint>
#include <filesystem>

namespace vistrel::media {

// Where a fragmented movie's last whole fragment ends.
struct WholeFragments {
    // The movie is fragmented and its header is whole. Without one (a cut inside the header, or
    // a movie of another kind) nothing of it would play, and nothing is cut.
    bool wholeHeader = false;
    std::uintmax_t length = 0;    // up to the end of the last whole fragment and whole boxes after it
    std::uintmax_t beyondIt = 0;  // the bytes after that: what a cut-off write left
};

// Reads where `movie`'s whole fragments end: a box the file ends inside and a `moof` whose `mdat`
// is not whole lie beyond them. Whole boxes after the last fragment (a finished movie's index)
// count, so a movie that was not cut off has nothing beyond. Throws MediaError when the file
// cannot be read.
WholeFragments findWholeFragments(const std::filesystem::path& movie);

// Cuts `movie` back to its whole fragments (findWholeFragments), leaving a movie that was not
// cut off byte for byte as it was; returns what it found (beyondIt: the bytes it cut off). Throws
// MediaError when the file cannot be read or cut.
WholeFragments cutBackToWholeFragments(const std::filesystem::path& movie);

}  // namespace vistrel::media
