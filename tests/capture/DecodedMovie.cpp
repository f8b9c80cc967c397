#include "DecodedMovie.h"

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "core/media/FFmpeg.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace vistrel::test {

Rgb DecodedFrame::at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

bool DecodedFrame::contains(Rgb c, int tolerance) const {
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        if (std::abs(rgb[i] - c.r) <= tolerance && std::abs(rgb[i + 1] - c.g) <= tolerance &&
            std::abs(rgb[i + 2] - c.b) <= tolerance)
            return true;
    }
    return false;
}

double DecodedAudioTrack::rms(double from, double to) const {
    const auto first = static_cast<std::size_t>(std::max(0.0, from) * sampleRate);
    const auto last = std::min(samples.size() / channels, static_cast<std::size_t>(to * sampleRate));
    if (last <= first) return 0;
    double sum = 0;
    for (std::size_t i = first; i < last; ++i) sum += double(samples[i * channels]) * samples[i * channels];
    return std::sqrt(sum / double(last - first));
}

DecodedMovie decodeMovie(const std::filesystem::path& path, bool keepPixels) {
    auto input = vistrel::media::openInput(path.string());
    DecodedMovie movie;
    movie.duration = input->duration > 0 ? double(input->duration) / AV_TIME_BASE : 0;
    int videoIndex = -1;
    std::vector<int> audioIndexes;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* p = input->streams[i]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && videoIndex < 0) {
            videoIndex = static_cast<int>(i);
            movie.videoCodec = avcodec_get_name(p->codec_id);
            char tag[5] = {char(p->codec_tag & 0xff), char((p->codec_tag >> 8) & 0xff),
                           char((p->codec_tag >> 16) & 0xff), char((p->codec_tag >> 24) & 0xff), 0};
            movie.videoTag = tag;
            movie.width = p->width;
            movie.height = p->height;
            movie.colorPrimaries = av_color_primaries_name(p->color_primaries);
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
            audioIndexes.push_back(static_cast<int>(i));
            DecodedAudioTrack track;
            track.codec = avcodec_get_name(p->codec_id);
            track.sampleRate = p->sample_rate;
            track.channels = p->ch_layout.nb_channels;
            const AVStream* s = input->streams[i];
            track.startTime = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time * av_q2d(s->time_base);
            movie.audio.push_back(track);
        }
    }
    vistrel::media::CodecContextPtr video;
    if (videoIndex >= 0) video = vistrel::media::openDecoder(input->streams[videoIndex], 1);
    std::vector<vistrel::media::CodecContextPtr> audio;
    for (int index : audioIndexes) audio.push_back(vistrel::media::openDecoder(input->streams[index], 1));

    vistrel::media::SwsPtr sws;
    auto packet = vistrel::media::makePacket();
    auto frame = vistrel::media::makeFrame();
    auto takeVideo = [&](AVFrame* f) {
        DecodedFrame decoded;
        const AVStream* s = input->streams[videoIndex];
        decoded.time = (f->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : f->best_effort_timestamp) *
                       av_q2d(s->time_base);
        decoded.width = f->width;
        decoded.height = f->height;
        if (keepPixels) {
            sws.reset(sws_getCachedContext(sws.release(), f->width, f->height, AVPixelFormat(f->format),
                                           f->width, f->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr,
                                           nullptr));
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            sws_setColorspaceDetails(sws.get(), bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
            decoded.rgb.resize(static_cast<std::size_t>(f->width) * f->height * 3);
            uint8_t* dst[4] = {decoded.rgb.data(), nullptr, nullptr, nullptr};
            int dstStride[4] = {f->width * 3, 0, 0, 0};
            sws_scale(sws.get(), f->data, f->linesize, 0, f->height, dst, dstStride);
        }
        movie.frames.push_back(std::move(decoded));
    };
    auto takeAudio = [&](std::size_t track, AVFrame* f) {
        auto& out = movie.audio[track];
        const int channels = f->ch_layout.nb_channels;
        for (int i = 0; i < f->nb_samples; ++i)
            for (int c = 0; c < channels; ++c) {
                float v = 0;
                if (f->format == AV_SAMPLE_FMT_FLTP)
                    v = reinterpret_cast<const float*>(f->data[c])[i];
                else if (f->format == AV_SAMPLE_FMT_FLT)
                    v = reinterpret_cast<const float*>(f->data[0])[i * channels + c];
                out.samples.push_back(v);
            }
    };
    auto drain = [&](AVCodecContext* codec, auto&& take) {
        while (avcodec_receive_frame(codec, frame.get()) == 0) {
            take(frame.get());
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == videoIndex) {
            avcodec_send_packet(video.get(), packet.get());
            drain(video.get(), takeVideo);
        } else {
            for (std::size_t t = 0; t < audioIndexes.size(); ++t)
                if (packet->stream_index == audioIndexes[t]) {
                    avcodec_send_packet(audio[t].get(), packet.get());
                    drain(audio[t].get(), [&](AVFrame* f) { takeAudio(t, f); });
                }
        }
        av_packet_unref(packet.get());
    }
    if (video) {
        avcodec_send_packet(video.get(), nullptr);
        drain(video.get(), takeVideo);
    }
    for (std::size_t t = 0; t < audio.size(); ++t) {
        avcodec_send_packet(audio[t].get(), nullptr);
        drain(audio[t].get(), [&](AVFrame* f) { takeAudio(t, f); });
    }
    return movie;
}

}  // namespace vistrel::test
