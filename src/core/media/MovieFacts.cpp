#include "core/media/MovieFacts.h"

#include <cmath>

#include "core/media/FFmpeg.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

namespace vistrel::media {

namespace {

double seconds(int64_t value, AVRational base) {
    if (value == AV_NOPTS_VALUE) return 0;
    return static_cast<double>(value) * av_q2d(base);
}

int rotationOf(const AVStream* stream) {
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (!matrix) return 0;
    double angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (std::isnan(angle)) return 0;
    int degrees = static_cast<int>(std::lround(angle)) % 360;
    if (degrees < 0) degrees += 360;
    return (degrees + 45) / 90 * 90 % 360;
}

std::string tagText(uint32_t tag) {
    if (tag == 0) return {};
    std::string text;
    for (int i = 0; i < 4; ++i) text += static_cast<char>((tag >> (8 * i)) & 0xff);
    return text;
}

}  // namespace

int MovieFacts::displayWidth() const {
    if (video && (video->rotation == 90 || video->rotation == 270)) return height;
    return width;
}

int MovieFacts::displayHeight() const {
    if (video && (video->rotation == 90 || video->rotation == 270)) return width;
    return height;
}

MovieFacts probeMovie(const std::filesystem::path& path) {
    InputFormatPtr input = openInput(path.string());
    MovieFacts facts;
    facts.formatName = input->iformat->name;
    double fileDuration = input->duration > 0 ? static_cast<double>(input->duration) / AV_TIME_BASE : 0;
    double longest = 0;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        double duration = stream->duration > 0 ? seconds(stream->duration, stream->time_base) : fileDuration;
        double start =
            stream->start_time != AV_NOPTS_VALUE ? seconds(stream->start_time, stream->time_base) : 0;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO && !facts.video &&
            !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            VideoStreamInfo v;
            v.index = static_cast<int>(i);
            v.codec = avcodec_get_name(par->codec_id);
            v.codecTag = tagText(par->codec_tag);
            const char* pix = av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format));
            v.pixelFormat = pix ? pix : "";
            v.width = par->width;
            v.height = par->height;
            v.rotation = rotationOf(stream);
            AVRational rate = stream->avg_frame_rate.num > 0 ? stream->avg_frame_rate : stream->r_frame_rate;
            if (rate.num > 0 && rate.den > 0) v.frameRate = {rate.num, rate.den};
            if (stream->r_frame_rate.num > 0 && stream->r_frame_rate.den > 0)
                v.baseFrameRate = {stream->r_frame_rate.num, stream->r_frame_rate.den};
            v.timeBase = {stream->time_base.num, stream->time_base.den};
            v.startTime = start;
            v.duration = duration;
            v.frameCount = stream->nb_frames;
            v.colorPrimaries = par->color_primaries;
            v.colorTransfer = par->color_trc;
            v.colorMatrix = par->color_space;
            v.fullRange = par->color_range == AVCOL_RANGE_JPEG || par->format == AV_PIX_FMT_YUVJ420P;
            facts.video = v;
            facts.width = v.width;
            facts.height = v.height;
            facts.frameRate = v.frameRate.toDouble();
            longest = std::max(longest, start + duration);
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            AudioStreamInfo a;
            a.index = static_cast<int>(i);
            a.codec = avcodec_get_name(par->codec_id);
            a.sampleRate = par->sample_rate;
            a.channels = par->ch_layout.nb_channels;
            a.startTime = start;
            a.duration = duration;
            facts.audio.push_back(a);
            longest = std::max(longest, start + duration);
        }
    }
    facts.duration = fileDuration > 0 ? fileDuration : longest;
    return facts;
}

bool decodesToEncoderPictures(const MovieFacts& facts) {
    const std::optional<VideoStreamInfo>& v = facts.video;
    return v && v->pixelFormat == "yuv420p" && !v->fullRange && v->colorMatrix == AVCOL_SPC_BT709 &&
           v->width > 0 && v->height > 0 && v->width % 2 == 0 && v->height % 2 == 0 && v->rotation == 0;
}

}  // namespace vistrel::media
