#include "core/media/StillPicture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "core/media/FFmpeg.h"
#include "core/media/MediaError.h"
#include "core/media/MovieFacts.h"
#include "core/media/SwsConvert.h"

namespace vistrel::media {
namespace {

// The size that fits within the limits with the picture's aspect ratio, never larger than it.
std::pair<int, int> fittedSize(int width, int height, int maxWidth, int maxHeight) {
    double factor = 1;
    if (maxWidth > 0) factor = std::min(factor, static_cast<double>(maxWidth) / width);
    if (maxHeight > 0) factor = std::min(factor, static_cast<double>(maxHeight) / height);
    return {std::max(1, static_cast<int>(std::lround(width * factor))),
            std::max(1, static_cast<int>(std::lround(height * factor)))};
}

// A movie opened for its first video stream, the other streams left unread.
struct VideoInput {
    InputFormatPtr format;
    int videoIndex = -1;
    CodecContextPtr decoder;
    std::string path;

    VideoInput(const std::filesystem::path& movie, int decoderThreads)
        : format(openInput(movie.string())), path(movie.string()) {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && videoIndex < 0)
                videoIndex = static_cast<int>(i);
            else
                format->streams[i]->discard = AVDISCARD_ALL;
        }
        if (videoIndex < 0) throw MediaError("The movie has no video track: " + path);
        decoder = openDecoder(stream(), decoderThreads);
    }

    AVStream* stream() const { return format->streams[videoIndex]; }

    // A time in seconds (negative and non-finite times count as 0) in the stream's time base.
    int64_t ptsAt(double seconds) const {
        const double target = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
        return static_cast<int64_t>(std::floor(target / av_q2d(stream()->time_base) + 1e-6)) +
               (stream()->start_time == AV_NOPTS_VALUE ? 0 : stream()->start_time);
    }
};

}  // namespace

std::unique_ptr<Image> readPictureAt(const std::filesystem::path& movie, double seconds, int maxWidth,
                                     int maxHeight) {
    VideoInput input(movie, 2);
    const std::string& path = input.path;
    AVFormatContext* format = input.format.get();
    AVCodecContext* decoder = input.decoder.get();
    const int videoIndex = input.videoIndex;
    const int64_t targetPts = input.ptsAt(seconds);
    // A failed seek (a stream without an index) decodes from the start instead.
    if (av_seek_frame(format, videoIndex, targetPts, AVSEEK_FLAG_BACKWARD) >= 0)
        avcodec_flush_buffers(decoder);

    PacketPtr packet = makePacket();
    FramePtr frame = makeFrame();
    FramePtr shown = makeFrame();
    bool haveShown = false;
    bool done = false;
    auto receive = [&] {
        while (!done) {
            const int r = avcodec_receive_frame(decoder, frame.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            check(r, "Could not decode a picture of " + path);
            const int64_t pts = frame->best_effort_timestamp;
            if (haveShown && pts != AV_NOPTS_VALUE && pts > targetPts) {
                done = true;  // the picture held is the one on screen at the time
                return;
            }
            av_frame_unref(shown.get());
            av_frame_move_ref(shown.get(), frame.get());
            haveShown = true;
            if (pts != AV_NOPTS_VALUE && pts > targetPts)
                done = true;  // the time lies before the first picture
        }
    };
    while (!done) {
        const int r = av_read_frame(format, packet.get());
        if (r == AVERROR_EOF) break;
        check(r, "Could not read " + path);
        if (packet->stream_index == videoIndex)
            check(avcodec_send_packet(decoder, packet.get()), "Could not decode " + path);
        av_packet_unref(packet.get());
        receive();
    }
    if (!done) {
        check(avcodec_send_packet(decoder, nullptr), "Could not decode " + path);
        receive();
    }
    if (!haveShown) throw MediaError("The movie has no picture to show: " + path);

    const auto [width, height] = fittedSize(shown->width, shown->height, maxWidth, maxHeight);
    auto image = std::make_unique<Image>(width, height);
    ToImageConverter converter;
    converter.convert(shown.get(), *image);
    return image;
}

struct KeyPictureReader::Input : VideoInput {
    // One thread: a key picture comes out of the decoder as soon as its packet went in (frame
    // threads hold each picture back until the next ones are sent).
    Input(const std::filesystem::path& movie, int maxWidth, int maxHeight) : VideoInput(movie, 1) {
        const auto [width, height] = fittedSize(decoder->width, decoder->height, maxWidth, maxHeight);
        pool = std::make_unique<ImagePool>(width, height);
    }

    std::unique_ptr<ImagePool> pool;
    ToImageConverter converter;
    PacketPtr packet = makePacket();
    FramePtr frame = makeFrame();
    // The key frame of the last picture given: its timestamp in the index, or, for a movie
    // without one, the picture's own.
    std::optional<int64_t> lastKey;

    // The index's key frame a seek to `pts` lands on; none for a stream without an index.
    std::optional<int64_t> keyFrameAt(int64_t pts) const {
        const AVIndexEntry* entry =
            avformat_index_get_entry_from_timestamp(stream(), pts, AVSEEK_FLAG_BACKWARD);
        // A time before the first key frame: the seek starts at the movie's first picture.
        if (!entry && avformat_index_get_entries_count(stream()) > 0)
            entry = avformat_index_get_entry(stream(), 0);
        if (!entry) return std::nullopt;
        return entry->timestamp;
    }

    // The first picture the decoder gives from where the file is read now.
    bool decodeFirstPicture() {
        AVFormatContext* input = format.get();
        while (true) {
            const int r = av_read_frame(input, packet.get());
            if (r == AVERROR_EOF) {
                check(avcodec_send_packet(decoder.get(), nullptr), "Could not decode " + path);
                return receive();
            }
            check(r, "Could not read " + path);
            const bool video = packet->stream_index == videoIndex;
            if (video) check(avcodec_send_packet(decoder.get(), packet.get()), "Could not decode " + path);
            av_packet_unref(packet.get());
            if (video && receive()) return true;
        }
    }

    bool receive() {
        const int r = avcodec_receive_frame(decoder.get(), frame.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return false;
        check(r, "Could not decode a picture of " + path);
        return true;
    }
};

KeyPictureReader::KeyPictureReader(const std::filesystem::path& movie, int maxWidth, int maxHeight)
    : input_(std::make_unique<Input>(movie, maxWidth, maxHeight)) {}

KeyPictureReader::~KeyPictureReader() = default;

std::optional<DecodedFrame> KeyPictureReader::pictureAt(double seconds) {
    Input& in = *input_;
    const int64_t target = in.ptsAt(seconds);
    const std::optional<int64_t> key = in.keyFrameAt(target);
    if (key && key == in.lastKey) return std::nullopt;
    // A failed seek (a stream without an index) reads from the start.
    if (av_seek_frame(in.format.get(), in.videoIndex, target, AVSEEK_FLAG_BACKWARD) < 0)
        check(avformat_seek_file(in.format.get(), -1, INT64_MIN, 0, 0, 0), "Could not read " + in.path);
    avcodec_flush_buffers(in.decoder.get());
    av_frame_unref(in.frame.get());
    if (!in.decodeFirstPicture()) throw MediaError("The movie has no picture to show: " + in.path);
    int64_t pts = in.frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = 0;
    const std::optional<int64_t> shown = key ? key : std::optional<int64_t>(pts);
    if (!key && shown == in.lastKey) return std::nullopt;
    in.lastKey = shown;
    ImageRef image = in.pool->acquire();
    in.converter.convert(in.frame.get(), *image);
    const AVRational tb = in.stream()->time_base;
    return DecodedFrame{std::move(image), pts, Rational{tb.num, tb.den},
                        static_cast<double>(pts) * av_q2d(tb), 0};
}

}  // namespace vistrel::media
