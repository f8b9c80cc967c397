#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/media/MovieWriter.h"

namespace vistrel::media {

// Copies the audio tracks of another file (a mixed sound track, the webcam microphone) into a
// MovieWriter packet for packet, in file order, up to a time, so that the audio stays
// interleaved with the video the writer is given meanwhile.
class AudioPacketPump {
public:
    // Opens the file. Throws MediaError when it cannot be read.
    explicit AudioPacketPump(const std::filesystem::path& source);
    ~AudioPacketPump();
    AudioPacketPump(const AudioPacketPump&) = delete;
    AudioPacketPump& operator=(const AudioPacketPump&) = delete;

    std::size_t trackCount() const;

    // Adds a copy of every audio track to `writer` (before writer.start()). A track the writer's
    // container cannot hold is left out and its position handed to `skipped`. Returns the tracks
    // copied.
    std::size_t copyInto(MovieWriter& writer, const std::function<void(std::size_t)>& skipped = {});

    // Writes every packet that starts at or before `until` seconds. Throws MediaError
    // ("Could not read <file>: <reason>") when the file cannot be read on.
    void pump(double until);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vistrel::media
