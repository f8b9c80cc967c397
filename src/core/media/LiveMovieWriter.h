#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/media/Encoding.h"
#include "core/media/Image.h"

namespace vistrel::media {

// Writes a movie as its samples arrive, encoding on the calling thread: the writer of recordings.
// The file is written under its own name from the start and, when fragmented, in fragments handed
// to the file as they complete (at each key frame and at each cutFragment()), so a process that
// dies leaves a movie readable up to the last fragment (see MuxerMode); the disk gets them at
// least once a second, synced on a thread of the writer's own. Until it is finished the file is
// held with the writer's lock (see movieBeingWritten). Errors are MediaError. Not thread-safe.
class LiveMovieWriter {
public:
    // Creates the file at once: a folder that cannot take it fails here, leaving nothing.
    LiveMovieWriter(const std::filesystem::path& path, const std::string& format, bool fragmented);
    // An unfinished movie is closed where it stands (not removed).
    ~LiveMovieWriter();
    LiveMovieWriter(const LiveMovieWriter&) = delete;
    LiveMovieWriter& operator=(const LiveMovieWriter&) = delete;

    // Before start(). Each returns the stream's index.
    int addVideo(const VideoOutput& output);
    int addAudio(const AudioOutput& output);
    // Samples per encoded audio frame of an audio stream (give writeAudio that many, except last).
    int audioFrameSize(int stream) const;

    // Writes the header.
    void start();

    // Encodes `picture` (of the encoder's size and format: a PictureConverter's) at `pts` (in the
    // stream's VideoOutput::timeBase).
    void writeVideo(int stream, const Image& picture, int64_t pts);
    // Encodes `frames` samples, one float plane per channel, at `pts` (in samples).
    void writeAudio(int stream, const float* const* planes, int frames, int64_t pts);
    // Drains what the stream's encoder still holds; later writes to it are errors.
    void endStream(int stream);

    // Fragmented: what the encoders gave so far goes to the file now as a fragment (the header
    // first, once every stream has given something), but the newest packet of each stream.
    // Whether the file has its header now.
    bool cutFragment();
    // The packets of `stream` in the file's fragments so far: a video stream's pictures, in the
    // order they were given, but those its encoder or the newest packet still holds.
    std::int64_t packetsWritten(int stream) const;

    // Writes the trailer and closes the file, also after an earlier error so that what was
    // written stays readable, and syncs it to the disk with the folder entry that names it: when
    // it returns, a power cut no longer takes any of it.
    void finish();
    // Closes the file without a trailer and removes it.
    void abandon();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Whether a LiveMovieWriter, of this process or another, is writing `movie` now: a movie whose
// writer is gone (finished, or its process ended however it ended) is not.
bool movieBeingWritten(const std::filesystem::path& movie);

}  // namespace vistrel::media
