#pragma once

// One picture of a movie at a moment, decoded on the caller's thread: for previews that show
// the recording at the playhead without decoding it from the start.

#include <filesystem>
#include <memory>

#include "core/media/Image.h"

namespace vistrel::media {

// The picture shown at `seconds` (the last frame that starts at or before it; the first frame
// for earlier times, the last one for times past the end), converted to BGRA and scaled to fit
// within maxWidth × maxHeight with its aspect ratio kept (never enlarged; 0 means no limit).
// Seeks to the key frame before the time and decodes from there. Throws MediaError for a
// file that cannot be opened or decoded or that has no video track.
std::unique_ptr<Image> readPictureAt(const std::filesystem::path& movie, double seconds, int maxWidth = 0,
                                     int maxHeight = 0);

}  // namespace vistrel::media
