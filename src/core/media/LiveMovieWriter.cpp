#include "core/media/LiveMovieWriter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <optional>
#include <vector>

#include "core/media/Encoders.h"
#include "core/support/SerialQueue.h"

namespace vistrel::media {

namespace {

// The fragments handed to the file reach the disk at least this often (a power cut).
constexpr auto kDiskSyncInterval = std::chrono::seconds(1);

// An open file that syncs it to the disk on a thread of its own, one sync at a time: the writing
// thread would otherwise wait for a slow disk as long as it takes, and a finished movie's writer
// goes without waiting for a sync under way.
class DiskSync {
public:
    explicit DiskSync(int file) : file_(file) {}
    ~DiskSync() { ::close(file_); }
    DiskSync(const DiskSync&) = delete;
    DiskSync& operator=(const DiskSync&) = delete;

    // Asks for a sync unless one is under way; whether it asked.
    static bool request(const std::shared_ptr<DiskSync>& sync) {
        if (sync->syncing_.exchange(true)) return false;
        // One thread for every movie's syncs, for the life of the process.
        static SerialQueue queue("com.orvane.vistrel.movie-sync");
        queue.async([sync] {
            ::fdatasync(sync->file_);
            sync->syncing_ = false;
        });
        return true;
    }

private:
    int file_;
    std::atomic<bool> syncing_{false};
};

// The writer's lock on its movie (an flock on a descriptor of its own), from the file's creation
// until it is finished or the writer goes: it tells a movie being written from one whose writer
// is gone (movieBeingWritten), and the system drops it with the process, however it ends. A file
// that cannot be opened again or locked is written all the same.
class WriterLock {
public:
    explicit WriterLock(const std::filesystem::path& path)
        : file_(::open(path.c_str(), O_WRONLY | O_CLOEXEC)) {
        if (file_ >= 0) (void)::flock(file_, LOCK_EX | LOCK_NB);
    }
    ~WriterLock() {
        if (file_ >= 0) ::close(file_);
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;
    int fd() const { return file_; }

private:
    int file_;
};

// Puts the movie on the disk before it is said to be saved: its data (fdatasync, through `file`,
// the writer's own descriptor, which reaches the file wherever its name went), then the entry in
// its folder that names it (the file was created there), so that a power cut afterwards finds
// the whole movie under its name. A folder that is gone has no entry to keep. Throws WriteError
// when the disk did not take it; a file system with nothing to sync (EINVAL) is no failure.
void syncFinishedFile(const std::filesystem::path& path, int file) {
    const auto synced = [&](int fd, int (*call)(int)) {
        if (call(fd) == 0 || errno == EINVAL || errno == ENOSYS || errno == EROFS) return;
        const std::string reason = errorText(AVERROR(errno));
        throw WriteError("Could not write " + path.string() + ": " + reason, reason);
    };
    if (file >= 0) synced(file, ::fdatasync);
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    const int entry = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (entry < 0) return;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{entry};
    synced(entry, ::fsync);
}

}  // namespace

struct LiveMovieWriter::Impl {
    std::filesystem::path path;
    // Until the movie is finished; let go after the muxer, which may still write as it closes.
    std::optional<WriterLock> lock;
    std::unique_ptr<Muxer> muxer;
    std::vector<OpenedEncoder> streams;  // by stream index
    FramePtr audioFrame = makeFrame();
    PacketPtr packet = makePacket();
    std::shared_ptr<DiskSync> diskSync;
    std::chrono::steady_clock::time_point lastSync{};

    void syncToDisk() {
        const auto now = std::chrono::steady_clock::now();
        if (now - lastSync < kDiskSyncInterval) return;
        if (!diskSync) {
            const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (file < 0) return;
            diskSync = std::make_shared<DiskSync>(file);
        }
        // A sync still under way is asked for again at the next fragment.
        if (DiskSync::request(diskSync)) lastSync = now;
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
    impl_->lock.emplace(path);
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

void LiveMovieWriter::finish() {
    // What was written is synced also when the trailer failed; the first failure is the one thrown.
    std::exception_ptr failure;
    try {
        impl_->muxer->finish();
    } catch (const MediaError&) {
        failure = std::current_exception();
    }
    try {
        syncFinishedFile(impl_->path, impl_->lock ? impl_->lock->fd() : -1);
    } catch (const MediaError&) {
        if (!failure) failure = std::current_exception();
    }
    impl_->lock.reset();  // the movie is no longer being written
    if (failure) std::rethrow_exception(failure);
}

void LiveMovieWriter::abandon() {
    impl_->muxer->abandon();
    impl_->lock.reset();
}

bool movieBeingWritten(const std::filesystem::path& movie) {
    const int file = ::open(movie.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    const bool held = ::flock(file, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(file);
    return held;
}

}  // namespace vistrel::media
