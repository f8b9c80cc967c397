#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/media/BoundedQueue.h"
#include "core/media/Image.h"
#include "core/media/MovieFacts.h"
#include "core/media/MovieWriter.h"

namespace vistrel::media {

// One decoded picture of the source, in the reader's pixel format.
struct DecodedFrame {
    ImageRef image;
    int64_t pts = 0;     // presentation time in the source stream's time base
    Rational timeBase;   // that time base
    double seconds = 0;  // pts in seconds
    int64_t index = 0;   // 0-based position in decode output order
};

struct FrameReaderOptions {
    std::size_t queueCapacity = 6;  // decoded pictures waiting for the consumer
    int decoderThreads = 0;         // 0: as many as the machine has
    int outputWidth = 0;            // > 0: pictures are scaled to this size on the reader thread
    int outputHeight = 0;
    // BGRA (BT.709 or BT.601 as the stream is tagged), or yuv420p: the decoded samples as they are
    // (copied, or converted to 4:2:0 keeping the matrix; meant for decodesToEncoderPictures()).
    PixelFormat pixelFormat = PixelFormat::bgra;
    // Sampling: when sampleRate > 0 the reader delivers exactly sampleCount pictures, the one shown
    // at sampleStart + i / sampleRate for i = 0, 1, … (the last frame at or before that time; the
    // first frame for earlier times), and converts only those. DecodedFrame::index is then i.
    double sampleRate = 0;
    double sampleStart = 0;
    int64_t sampleCount = 0;
    // > 0: reading starts at the key frame at or before this time (seconds), for a player that
    // jumps; the pictures from the one on screen at that time on are delivered as usual (those
    // before it are decoded, not converted). Not for exports.
    double seekTo = 0;
};

// Reads and decodes a movie's first video stream on a thread of its own, converting every picture
// to the options' pixel format into a bounded queue that next() takes from.
// A read or decode error, or a file that ends before its own index says it should, is thrown from
// next(): a damaged source never passes for a shorter one.
class FrameReader {
public:
    FrameReader(const std::filesystem::path& source, FrameReaderOptions options = {});
    ~FrameReader();  // stops the thread
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    const MovieFacts& facts() const { return facts_; }

    // Copies every audio track of the source into `writer` packet for packet, written from the
    // reader thread as it meets them. Call before writer.start() and start(); the writer must
    // outlive the reading. A track the writer's container cannot hold is left out and its
    // position among the source's audio tracks handed to `skipped`. Returns the tracks copied.
    std::size_t copyAudioInto(MovieWriter& writer, const std::function<void(std::size_t)>& skipped = {});

    // Starts the reader thread.
    void start();

    // The next picture in presentation order, or nothing at the end of the stream.
    // Throws MediaError for a damaged source.
    std::optional<DecodedFrame> next();

    // Stops reading early (the consumer is done or cancelled).
    void stop();

    std::size_t queueHighWater() const { return queue_.highWater(); }

private:
    struct Input;
    void run();

    MovieFacts facts_;
    FrameReaderOptions options_;
    std::unique_ptr<Input> input_;
    BoundedQueue<DecodedFrame> queue_;
    std::thread thread_;
    std::atomic<bool> stopRequested_{false};
    std::exception_ptr error_;  // written by the thread before the queue closes
};

}  // namespace vistrel::media
