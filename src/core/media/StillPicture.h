#pragma once

// One picture of a movie at a moment, decoded on the caller's thread: for previews that show
// the recording at the playhead without decoding it from the start.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/media/FrameReader.h"
#include "core/media/Image.h"

namespace vistrel::media {

// The picture shown at `seconds` (the last frame that starts at or before it; the first frame
// for earlier times, the last one for times past the end), converted to BGRA and scaled to fit
// within maxWidth × maxHeight with its aspect ratio kept (never enlarged; 0 means no limit).
// Seeks to the key frame before the time and decodes from there. Throws MediaError for a
// file that cannot be opened or decoded or that has no video track.
std::unique_ptr<Image> readPictureAt(const std::filesystem::path& movie, double seconds, int maxWidth = 0,
                                     int maxHeight = 0);

// A movie kept open for its key pictures, read one at a time at the times asked for: what a
// player shows while the handle of its scrub bar is dragged. A key picture decodes on its own, so
// each read costs one picture's decoding however far the time lies from the key frame before it.
// Not thread-safe: one reader per thread.
class KeyPictureReader {
public:
    // Pictures are converted to BGRA and scaled to fit within maxWidth × maxHeight (never
    // enlarged; 0: no limit). Throws MediaError for a file that cannot be opened or that has no
    // video track.
    explicit KeyPictureReader(const std::filesystem::path& movie, int maxWidth = 0, int maxHeight = 0);
    ~KeyPictureReader();
    KeyPictureReader(const KeyPictureReader&) = delete;
    KeyPictureReader& operator=(const KeyPictureReader&) = delete;

    // The key picture at or before `seconds` (the first picture for earlier times); nothing when
    // it is the one the last read gave, which is then not decoded again. Throws MediaError for a
    // file that cannot be read or decoded there.
    std::optional<DecodedFrame> pictureAt(double seconds);

private:
    struct Input;
    std::unique_ptr<Input> input_;
};

}  // namespace vistrel::media
