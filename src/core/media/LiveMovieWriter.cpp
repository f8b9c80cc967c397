#include "core/media/LiveMovieWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "core/media/Encoders.h"
#include "core/support/SerialQueue.h"

namespace vistrel::media {

namespace {

// The fragments handed to the file reach the disk at least this often (a power cut).
constexpr auto kDiskSyncInterval = std::chrono::seconds(1);

}  // namespace

struct LiveMovieWriter::Impl {
    std::filesystem::path path;
    std::unique_ptr<Muxer> muxer;
    std::vector<OpenedEncoder> streams;  // by stream index
    FramePtr audioFrame = makeFrame();
    PacketPtr packet = makePacket();
    // The disk sync: off the writing thread, which a slow disk would otherwise hold up for as long
    // as it takes; one at a time.
    int syncFile = -1;
    std::unique_ptr<SerialQueue> syncQueue;
    std::atomic<bool> syncing{false};
    std::chrono::steady_clock::time_point lastSync{};

    ~Impl() {
        syncQueue.reset();  // waits for a sync under way
        if (syncFile >= 0) ::close(syncFile);
    }

    void syncToDisk() {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastSync < kDiskSyncInterval || syncing.load()) return;
        if (syncFile < 0) syncFile = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (syncFile < 0) return;
        if (!syncQueue) syncQueue = std::make_unique<SerialQueue>("com.orvane.vistrel.movie-sync");
        lastSync = now;
        syncing = true;
        syncQueue->async([this] {
            ::fdatasync(syncFile);
            syncing = false;
        });
    }

    OpenedEncoder& stream(int index, AVMediaType type) {
        if (index < 0 || index >= static_cast<int>(streams.size()) || !streams[index].context ||
            streams[index].context->codec_type != type)
            throw MediaError("The movie has no such stream: " + std::to_string(index));
        return streams[index];
    }
    int add(OpenedEncoder opened) {
        const int index = opened.stream->index;
        if (static_cast<int>(streams.size()) <= index) streams.resize(static_cast<std::size_t>(index) + 1);
        streams[static_cast<std::size_t>(index)] = std::move(opened);
        return index;
    }
};

LiveMovieWriter::LiveMovieWriter(const std::filesystem::path& path, const std::string& format,
                                 bool fragmented)
    : impl_(std::make_unique<Impl>()) {
    impl_->path = path;
    impl_->muxer =
        std::make_unique<Muxer>(path, format, MuxerMode{.inPlace = true, .fragmented = fragmented});
}

LiveMovieWriter::~LiveMovieWriter() = default;

int LiveMovieWriter::addVideo(const VideoOutput& output) {
    return impl_->add(openVideoEncoder(output, *impl_->muxer));
}

int LiveMovieWriter::addAudio(const AudioOutput& output) {
    return impl_->add(openAudioEncoder(output, *impl_->muxer));
}

int LiveMovieWriter::audioFrameSize(int stream) const {
    const AVCodecContext* c = impl_->stream(stream, AVMEDIA_TYPE_AUDIO).context.get();
    return c->frame_size > 0 ? c->frame_size : 1024;
}

void LiveMovieWriter::start() { impl_->muxer->open(); }

void LiveMovieWriter::writeVideo(int stream, const Image& picture, int64_t pts) {
    OpenedEncoder& encoder = impl_->stream(stream, AVMEDIA_TYPE_VIDEO);
    // A reference of its own: the picture goes back to its converter while the encoder may still
    // hold the pixels (the converter waits for them).
    FramePtr frame(av_frame_clone(frameOf(picture)));
    if (!frame) throw MediaError("Out of memory encoding a frame");
    frame->pts = pts;
    encodeInto(encoder.context.get(), frame.get(), *impl_->muxer, stream, impl_->packet.get(),
               encoder.frameDuration, "Encoding a frame failed");
}

void LiveMovieWriter::writeAudio(int stream, const float* const* planes, int frames, int64_t pts) {
    OpenedEncoder& encoder = impl_->stream(stream, AVMEDIA_TYPE_AUDIO);
    AVCodecContext* a = encoder.context.get();
    AVFrame* f = impl_->audioFrame.get();
    av_frame_unref(f);
    f->format = a->sample_fmt;
    f->sample_rate = a->sample_rate;
    check(av_channel_layout_copy(&f->ch_layout, &a->ch_layout), "Encoding audio failed");
    f->nb_samples = frames;
    check(av_frame_get_buffer(f, 0), "Out of memory encoding audio");
    for (int c = 0; c < a->ch_layout.nb_channels; ++c)
        std::copy_n(planes[c], frames, reinterpret_cast<float*>(f->data[c]));
    f->pts = pts;
    encodeInto(a, f, *impl_->muxer, stream, impl_->packet.get(), 0, "Encoding audio failed");
}

void LiveMovieWriter::endStream(int stream) {
    if (stream < 0 || stream >= static_cast<int>(impl_->streams.size())) return;
    OpenedEncoder& encoder = impl_->streams[static_cast<std::size_t>(stream)];
    if (!encoder.context) return;
    const int64_t duration = encoder.context->codec_type == AVMEDIA_TYPE_VIDEO ? encoder.frameDuration : 0;
    encodeInto(encoder.context.get(), nullptr, *impl_->muxer, stream, impl_->packet.get(), duration,
               "Encoding failed");
}

bool LiveMovieWriter::cutFragment() {
    if (!impl_->muxer->cutFragment()) return false;
    impl_->syncToDisk();
    return true;
}

std::int64_t LiveMovieWriter::packetsWritten(int stream) const {
    return impl_->muxer->packetsWritten(stream);
}

void LiveMovieWriter::finish() { impl_->muxer->finish(); }

void LiveMovieWriter::abandon() { impl_->muxer->abandon(); }

}  // namespace vistrel::media
