#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/media/BoundedQueue.h"
#include "core/media/Encoding.h"
#include "core/media/Image.h"

namespace vistrel::media {

namespace detail {
struct StreamCopyAccess;
}

class PartialFile;

// Writes a movie: one encoded video stream fed from a bounded queue on an encoder thread of its
// own (for ProRes, which codes every picture on its own, several encoder threads that each code
// whole pictures, their packets written back in order), streams copied packet for packet from a
// source (FrameReader::copyAudioInto, AudioPacketPump), and AAC audio encoded from float samples. The file
// appears under its name only when finish() succeeds (see Muxer).
class MovieWriter {
public:
    MovieWriter(const std::filesystem::path& destination, const std::string& format = "mov");
    // Writes in place into `into`, a temporary file the caller made and holds: the file keeps its
    // name, and what an unfinished writer wrote stays there for its owner to remove.
    MovieWriter(const PartialFile& into, const std::string& format = "mov");
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // Set up the streams, then start(). Each returns the output stream index.
    int addVideo(const VideoOutput& output);
    int addAudio(const AudioOutput& output);

    void start(const std::map<std::string, std::string>& muxerOptions = {});

    // Queues a picture for encoding at `pts` (in VideoOutput::timeBase); waits while the encoder is
    // behind. Call from one thread, in presentation order. The writer owns the picture from here
    // (ProRes: its colours are un-premultiplied in place). Throws the encoder's error, if it failed.
    void submitVideo(ImageRef picture, int64_t pts);
    // The same picture as the previous submitVideo/repeatVideo at a new time: for intra-only codecs
    // (ProRes) the earlier packet is written again instead of encoding the picture twice.
    void repeatVideo(int64_t pts);

    // Encodes interleaved float samples (channels × frames) into the AAC stream.
    void writeAudio(const float* interleaved, int frames);

    // Drains the encoders and renames the file into place.
    void finish();

    // Abandons the file (the temporary is removed); safe to call at any time.
    void cancel();

    std::size_t videoQueueHighWater() const;
    int64_t encodedPictures() const { return encodedPictures_; }
    int64_t repeatedPictures() const { return repeatedPictures_; }

private:
    friend struct detail::StreamCopyAccess;
    struct Impl;
    struct VideoJob {
        ImageRef picture;  // null = repeat the previous packet
        int64_t pts = 0;
        int64_t sequence = 0;
    };
    void encodeLoop();
    void intraLoop(std::size_t worker);
    void rethrowEncoderError();

    std::unique_ptr<Impl> impl_;
    std::unique_ptr<BoundedQueue<VideoJob>> videoQueue_;
    std::vector<std::thread> encoders_;
    std::mutex errorMutex_;
    std::exception_ptr encoderError_;
    std::atomic<int64_t> encodedPictures_{0};
    std::atomic<int64_t> repeatedPictures_{0};
};

}  // namespace vistrel::media
