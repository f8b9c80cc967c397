#include "core/media/StillPicture.h"

#include <algorithm>
#include <cmath>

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

}  // namespace

std::unique_ptr<Image> readPictureAt(const std::filesystem::path& movie, double seconds, int maxWidth,
                                     int maxHeight) {
    const std::string path = movie.string();
    InputFormatPtr format = openInput(path);
    int videoIndex = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && videoIndex < 0)
            videoIndex = static_cast<int>(i);
        else
            format->streams[i]->discard = AVDISCARD_ALL;
    }
    if (videoIndex < 0) throw MediaError("The movie has no video track: " + path);
    AVStream* stream = format->streams[videoIndex];
    CodecContextPtr decoder = openDecoder(stream, 2);
    const AVRational tb = stream->time_base;
    const double target = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
    const int64_t targetPts = static_cast<int64_t>(std::floor(target / av_q2d(tb) + 1e-6)) +
                              (stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time);
    // A failed seek (a stream without an index) decodes from the start instead.
    if (av_seek_frame(format.get(), videoIndex, targetPts, AVSEEK_FLAG_BACKWARD) >= 0)
        avcodec_flush_buffers(decoder.get());

    PacketPtr packet = makePacket();
    FramePtr frame = makeFrame();
    FramePtr shown = makeFrame();
    bool haveShown = false;
    bool done = false;
    auto receive = [&] {
        while (!done) {
            const int r = avcodec_receive_frame(decoder.get(), frame.get());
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
        const int r = av_read_frame(format.get(), packet.get());
        if (r == AVERROR_EOF) break;
        check(r, "Could not read " + path);
        if (packet->stream_index == videoIndex)
            check(avcodec_send_packet(decoder.get(), packet.get()), "Could not decode " + path);
        av_packet_unref(packet.get());
        receive();
    }
    if (!done) {
        check(avcodec_send_packet(decoder.get(), nullptr), "Could not decode " + path);
        receive();
    }
    if (!haveShown) throw MediaError("The movie has no picture to show: " + path);

    const auto [width, height] = fittedSize(shown->width, shown->height, maxWidth, maxHeight);
    auto image = std::make_unique<Image>(width, height);
    ToImageConverter converter;
    converter.convert(shown.get(), *image);
    return image;
}

}  // namespace vistrel::media
