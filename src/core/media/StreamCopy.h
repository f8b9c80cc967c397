#pragma once

// Inside the media core: packet-for-packet copies of a source's streams into a MovieWriter, for
// the readers that feed them (FrameReader, AudioPacketPump).

#include "core/media/FFmpeg.h"
#include "core/media/MovieWriter.h"

namespace vistrel::media::detail {

struct StreamCopyAccess {
    // Adds a stream to `writer` that takes `source`'s packets unchanged (before the writer
    // starts); -1 when the writer's container cannot hold that codec.
    static int addCopy(MovieWriter& writer, const AVStream* source);
    // Writes one packet of `source` to the copy `outputStream` (thread-safe).
    static void write(MovieWriter& writer, int outputStream, const AVPacket* packet, const AVStream* source);
};

}  // namespace vistrel::media::detail
