#include "media/TestMedia.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>

namespace vistrel::test::media {

namespace {

struct Closer {
    void operator()(AVFormatContext* c) const {
        if (c->oformat && c->pb && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
        if (c->iformat)
            avformat_close_input(&c);
        else
            avformat_free_context(c);
    }
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    void operator()(AVFrame* f) const { av_frame_free(&f); }
    void operator()(AVPacket* p) const { av_packet_free(&p); }
    void operator()(SwsContext* s) const { sws_freeContext(s); }
    void operator()(SwrContext* s) const { swr_free(&s); }
};
template <class T>
using Own = std::unique_ptr<T, Closer>;

void ok(int code, const std::string& what) {
    if (code < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(code, text, sizeof text);
        throw std::runtime_error("test media: " + what + ": " + text);
    }
}

std::string tagText(uint32_t tag) {
    if (tag == 0) return {};
    std::string text;
    for (int i = 0; i < 4; ++i) text += static_cast<char>((tag >> (8 * i)) & 0xff);
    return text;
}

std::string hashOf(const uint8_t* data, int size) {
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ull;
    static const char* digits = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, h >>= 4) text[i] = digits[h & 15];
    return text;
}

struct OutStream {
    AVStream* stream = nullptr;
    Own<AVCodecContext> codec;
};

void drain(AVFormatContext* out, OutStream& s, AVFrame* frame, int64_t frameTicks = 1) {
    ok(avcodec_send_frame(s.codec.get(), frame), "send frame");
    Own<AVPacket> packet(av_packet_alloc());
    while (true) {
        int r = avcodec_receive_packet(s.codec.get(), packet.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
        ok(r, "receive packet");
        if (packet->duration <= 0 && s.codec->codec_type == AVMEDIA_TYPE_VIDEO) packet->duration = frameTicks;
        av_packet_rescale_ts(packet.get(), s.codec->time_base, s.stream->time_base);
        packet->stream_index = s.stream->index;
        ok(av_interleaved_write_frame(out, packet.get()), "write packet");
    }
}

}  // namespace

Rgb colorOfFrame(int index) {
    return Rgb{static_cast<uint8_t>((index * 37) % 200 + 20), static_cast<uint8_t>((index * 91) % 200 + 20),
               static_cast<uint8_t>((index * 53) % 200 + 20)};
}

void makeMovie(const std::filesystem::path& path, const MovieSpec& spec) {
    AVFormatContext* raw = nullptr;
    ok(avformat_alloc_output_context2(&raw, nullptr, nullptr, path.string().c_str()),
       "output " + path.string());
    Own<AVFormatContext> out(raw);

    OutStream video;
    const int timescale = spec.timescale > 0 ? spec.timescale : spec.fps;
    const int64_t frameTicks = std::max<int64_t>(1, timescale / spec.fps);
    if (spec.video) {
        const AVCodec* codec = avcodec_find_encoder_by_name(spec.videoCodec.c_str());
        if (!codec) throw std::runtime_error("test media: no encoder " + spec.videoCodec);
        video.codec.reset(avcodec_alloc_context3(codec));
        video.codec->width = spec.width;
        video.codec->height = spec.height;
        video.codec->time_base = AVRational{1, timescale};
        video.codec->framerate = AVRational{spec.fps, 1};
        video.codec->gop_size = spec.keyFrameInterval > 0 ? spec.keyFrameInterval : spec.fps;
        video.codec->pix_fmt = spec.videoCodec == "png"         ? AV_PIX_FMT_RGB24
                               : spec.videoCodec == "prores_aw" ? AV_PIX_FMT_YUV422P10LE
                                                                : AV_PIX_FMT_YUV420P;
        if (video.codec->pix_fmt != AV_PIX_FMT_RGB24) {
            video.codec->color_primaries = AVCOL_PRI_BT709;
            video.codec->color_trc = AVCOL_TRC_BT709;
            video.codec->colorspace = AVCOL_SPC_BT709;
            video.codec->color_range = AVCOL_RANGE_MPEG;
        }
        if (spec.videoCodec == "libx264") {
            av_opt_set(video.codec->priv_data, "preset", "ultrafast", 0);
            av_opt_set(video.codec->priv_data, "crf", "12", 0);
        }
        if (spec.videoCodec == "libx265") {  // as the capture writes a recording
            av_opt_set(video.codec->priv_data, "preset", "ultrafast", 0);
            av_opt_set(video.codec->priv_data, "x265-params", "log-level=error:bframes=0", 0);
        }
        if (out->oformat->flags & AVFMT_GLOBALHEADER) video.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok(avcodec_open2(video.codec.get(), codec, nullptr), "open video encoder");
        video.stream = avformat_new_stream(out.get(), nullptr);
        ok(avcodec_parameters_from_context(video.stream->codecpar, video.codec.get()), "video parameters");
        video.stream->time_base = video.codec->time_base;
        if (spec.rotation) {
            uint8_t* matrix =
                av_stream_new_side_data(video.stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
            if (!matrix) throw std::runtime_error("test media: no memory for the display matrix");
            av_display_rotation_set(reinterpret_cast<int32_t*>(matrix), spec.rotation);  // clockwise
        }
    }

    std::vector<OutStream> audio(spec.audio.size());
    for (size_t i = 0; i < spec.audio.size(); ++i) {
        const ToneSpec& tone = spec.audio[i];
        const AVCodec* codec = avcodec_find_encoder_by_name(tone.codec.c_str());
        if (!codec) throw std::runtime_error("test media: no encoder " + tone.codec);
        audio[i].codec.reset(avcodec_alloc_context3(codec));
        AVCodecContext* c = audio[i].codec.get();
        c->sample_rate = tone.sampleRate;
        av_channel_layout_default(&c->ch_layout, tone.channels);
        c->sample_fmt = tone.codec == "aac" ? AV_SAMPLE_FMT_FLTP : AV_SAMPLE_FMT_S16;
        c->time_base = AVRational{1, tone.sampleRate};
        c->bit_rate = 192000;
        if (out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        ok(avcodec_open2(c, codec, nullptr), "open audio encoder");
        audio[i].stream = avformat_new_stream(out.get(), nullptr);
        ok(avcodec_parameters_from_context(audio[i].stream->codecpar, c), "audio parameters");
        audio[i].stream->time_base = c->time_base;
    }

    ok(avio_open(&out->pb, path.string().c_str(), AVIO_FLAG_WRITE), "open " + path.string());
    AVDictionary* options = nullptr;
    if (spec.fastStart) av_dict_set(&options, "movflags", "+faststart", 0);
    int header = avformat_write_header(out.get(), &options);
    av_dict_free(&options);
    ok(header, "write header");

    if (spec.video) {
        const int frames = spec.frameTimes.empty()
                               ? std::max(1, static_cast<int>(std::lround(spec.seconds * spec.fps)))
                               : static_cast<int>(spec.frameTimes.size());
        std::vector<uint8_t> rgb(static_cast<size_t>(spec.width) * spec.height * 3);
        Own<SwsContext> sws(sws_getContext(spec.width, spec.height, AV_PIX_FMT_RGB24, spec.width, spec.height,
                                           video.codec->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr));
        const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(sws.get(), coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
        Own<AVFrame> frame(av_frame_alloc());
        frame->format = video.codec->pix_fmt;
        frame->width = spec.width;
        frame->height = spec.height;
        ok(av_frame_get_buffer(frame.get(), 0), "frame buffer");
        for (int i = 0; i < frames; ++i) {
            if (spec.picture) {
                spec.picture(i, rgb.data(), spec.width * 3, spec.width, spec.height);
            } else {
                Rgb c = colorOfFrame(i);
                for (size_t p = 0; p < rgb.size(); p += 3) {
                    rgb[p] = c.r;
                    rgb[p + 1] = c.g;
                    rgb[p + 2] = c.b;
                }
            }
            ok(av_frame_make_writable(frame.get()), "writable frame");
            const uint8_t* src[1] = {rgb.data()};
            int srcStride[1] = {spec.width * 3};
            sws_scale(sws.get(), src, srcStride, 0, spec.height, frame->data, frame->linesize);
            if (!spec.frameTimes.empty()) {
                frame->pts = std::llround(spec.frameTimes[static_cast<std::size_t>(i)] * timescale);
            } else {
                frame->pts =
                    (spec.gapAfterFrame >= 0 && i > spec.gapAfterFrame ? i + spec.gapFrames : i) * frameTicks;
            }
            drain(out.get(), video, frame.get(), frameTicks);
        }
        drain(out.get(), video, nullptr, frameTicks);
    }

    for (size_t i = 0; i < spec.audio.size(); ++i) {
        const ToneSpec& tone = spec.audio[i];
        AVCodecContext* c = audio[i].codec.get();
        double length = tone.duration < 0 ? spec.seconds - tone.startTime : tone.duration;
        int64_t total = std::max<int64_t>(0, std::llround(length * tone.sampleRate));
        int64_t first = std::llround(tone.startTime * tone.sampleRate);
        int chunk = c->frame_size > 0 ? c->frame_size : 1024;
        Own<AVFrame> frame(av_frame_alloc());
        for (int64_t done = 0; done < total; done += chunk) {
            int n = static_cast<int>(std::min<int64_t>(chunk, total - done));
            if (c->frame_size > 0) n = chunk;  // AAC wants whole frames; the tail is padded with the tone
            frame.reset(av_frame_alloc());
            frame->format = c->sample_fmt;
            frame->sample_rate = c->sample_rate;
            frame->nb_samples = n;
            av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
            ok(av_frame_get_buffer(frame.get(), 0), "audio buffer");
            for (int s = 0; s < n; ++s) {
                double t = static_cast<double>(done + s) / tone.sampleRate;
                double v =
                    (done + s) < total ? tone.amplitude * std::sin(2 * M_PI * tone.frequency * t) : 0.0;
                if (!tone.beeps.empty()) {
                    const double movieTime = tone.startTime + t;
                    const bool beeping = std::any_of(tone.beeps.begin(), tone.beeps.end(), [&](double beep) {
                        return movieTime >= beep && movieTime < beep + tone.beepLength;
                    });
                    if (!beeping) v = 0;
                }
                for (int ch = 0; ch < tone.channels; ++ch) {
                    if (c->sample_fmt == AV_SAMPLE_FMT_FLTP)
                        reinterpret_cast<float*>(frame->data[ch])[s] = static_cast<float>(v);
                    else
                        reinterpret_cast<int16_t*>(frame->data[0])[s * tone.channels + ch] =
                            static_cast<int16_t>(std::lround(v * 32767));
                }
            }
            frame->pts = first + done;
            drain(out.get(), audio[i], frame.get());
        }
        drain(out.get(), audio[i], nullptr);
    }
    ok(av_write_trailer(out.get()), "write trailer");
}

void writeWav(const std::filesystem::path& path, const std::vector<int16_t>& samples, int sampleRate,
              int channels) {
    std::ofstream file(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { file.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { file.write(reinterpret_cast<const char*>(&v), 2); };
    uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    file.write("RIFF", 4);
    u32(36 + bytes);
    file.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(sampleRate));
    u32(static_cast<uint32_t>(sampleRate * channels * 2));
    u16(static_cast<uint16_t>(channels * 2));
    u16(16);
    file.write("data", 4);
    u32(bytes);
    file.write(reinterpret_cast<const char*>(samples.data()), bytes);
    if (!file) throw std::runtime_error("test media: could not write " + path.string());
}

const StreamFacts* FileFacts::firstOf(const std::string& type) const {
    for (const auto& s : streams)
        if (s.type == type) return &s;
    return nullptr;
}

int FileFacts::count(const std::string& type) const {
    int n = 0;
    for (const auto& s : streams) n += s.type == type;
    return n;
}

double streamEnd(const StreamFacts& stream) {
    double end = 0;
    for (std::size_t i = 0; i < stream.packetSeconds.size(); ++i)
        end = std::max(
            end, stream.packetSeconds[i] + static_cast<double>(stream.packetDurations[i]) * stream.timeBase);
    return end;
}

double loudness(const std::vector<float>& samples, double from, double to) {
    const auto first = static_cast<std::size_t>(std::max(0.0, from) * 48000 * 2);
    const auto last = std::min(samples.size(), static_cast<std::size_t>(std::max(0.0, to) * 48000 * 2));
    double sum = 0;
    for (std::size_t i = first; i < last; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0;
}

FileFacts probe(const std::filesystem::path& path) {
    AVFormatContext* raw = nullptr;
    ok(avformat_open_input(&raw, path.string().c_str(), nullptr, nullptr), "open " + path.string());
    Own<AVFormatContext> in(raw);
    ok(avformat_find_stream_info(in.get(), nullptr), "stream info");
    FileFacts facts;
    facts.formatName = in->iformat->name;
    facts.duration = in->duration > 0 ? static_cast<double>(in->duration) / AV_TIME_BASE : 0;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream* st = in->streams[i];
        const AVCodecParameters* p = st->codecpar;
        StreamFacts s;
        s.index = static_cast<int>(i);
        const char* type = av_get_media_type_string(p->codec_type);
        s.type = type ? type : "unknown";
        s.codec = avcodec_get_name(p->codec_id);
        s.codecTag = tagText(p->codec_tag);
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
            const char* pix = av_get_pix_fmt_name(static_cast<AVPixelFormat>(p->format));
            s.pixelFormat = pix ? pix : "";
        }
        const char* profile = avcodec_profile_name(p->codec_id, p->profile);
        s.profile = profile ? profile : "";
        s.width = p->width;
        s.height = p->height;
        s.sampleRate = p->sample_rate;
        s.channels = p->ch_layout.nb_channels;
        s.colorPrimaries = p->color_primaries;
        s.colorTransfer = p->color_trc;
        s.colorMatrix = p->color_space;
        s.timeBase = av_q2d(st->time_base);
        facts.streams.push_back(s);
    }
    Own<AVPacket> packet(av_packet_alloc());
    while (av_read_frame(in.get(), packet.get()) >= 0) {
        StreamFacts& s = facts.streams[packet->stream_index];
        s.packetPts.push_back(packet->pts);
        s.packetSeconds.push_back(static_cast<double>(packet->pts) * s.timeBase);
        s.packetDurations.push_back(packet->duration);
        s.packetHashes.push_back(hashOf(packet->data, packet->size));
        av_packet_unref(packet.get());
    }
    return facts;
}

namespace {

Own<AVCodecContext> openDecoderFor(const AVStream* st) {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) throw std::runtime_error("test media: no decoder");
    Own<AVCodecContext> c(avcodec_alloc_context3(codec));
    ok(avcodec_parameters_to_context(c.get(), st->codecpar), "decoder parameters");
    c->pkt_timebase = st->time_base;
    ok(avcodec_open2(c.get(), codec, nullptr), "open decoder");
    return c;
}

}  // namespace

namespace {

// Decodes the first video stream's frames in order and converts those `keep` asks for (by their
// index); stops reading after frame `last` (-1: reads the whole file).
std::vector<Picture> decodePictures(const std::filesystem::path& path, const std::function<bool(int)>& keep,
                                    int last) {
    AVFormatContext* raw = nullptr;
    ok(avformat_open_input(&raw, path.string().c_str(), nullptr, nullptr), "open " + path.string());
    Own<AVFormatContext> in(raw);
    ok(avformat_find_stream_info(in.get(), nullptr), "stream info");
    int index = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ok(index, "video stream");
    const AVStream* st = in->streams[index];
    Own<AVCodecContext> dec = openDecoderFor(st);
    std::vector<Picture> pictures;
    Own<AVPacket> packet(av_packet_alloc());
    Own<AVFrame> frame(av_frame_alloc());
    int decoded = 0;
    auto take = [&]() {
        while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            if (!keep(decoded++)) {
                av_frame_unref(frame.get());
                continue;
            }
            Picture p;
            p.width = frame->width;
            p.height = frame->height;
            p.seconds = static_cast<double>(frame->best_effort_timestamp) * av_q2d(st->time_base);
            p.rgba.resize(static_cast<size_t>(p.width) * p.height * 4);
            Own<SwsContext> sws(sws_getContext(p.width, p.height, static_cast<AVPixelFormat>(frame->format),
                                               p.width, p.height, AV_PIX_FMT_RGBA,
                                               SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                               nullptr, nullptr));
            int cs = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
            const int* coefficients = sws_getCoefficients(cs);
            sws_setColorspaceDetails(sws.get(), coefficients, frame->color_range == AVCOL_RANGE_JPEG,
                                     coefficients, 1, 0, 1 << 16, 1 << 16);
            uint8_t* dst[1] = {p.rgba.data()};
            int dstStride[1] = {p.width * 4};
            sws_scale(sws.get(), frame->data, frame->linesize, 0, p.height, dst, dstStride);
            pictures.push_back(std::move(p));
            av_frame_unref(frame.get());
        }
    };
    while ((last < 0 || decoded <= last) && av_read_frame(in.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            ok(avcodec_send_packet(dec.get(), packet.get()), "decode");
            take();
        }
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(dec.get(), nullptr);
    take();
    return pictures;
}

}  // namespace

std::vector<Picture> readPictures(const std::filesystem::path& path, int maxFrames) {
    return decodePictures(
        path, [maxFrames](int i) { return maxFrames < 0 || i < maxFrames; }, -1);
}

std::vector<Picture> readPicturesAt(const std::filesystem::path& path, const std::vector<int>& indices) {
    if (indices.empty()) return {};
    std::vector<Picture> pictures = decodePictures(
        path, [&](int i) { return std::find(indices.begin(), indices.end(), i) != indices.end(); },
        *std::max_element(indices.begin(), indices.end()));
    if (pictures.size() != std::set<int>(indices.begin(), indices.end()).size())
        throw std::runtime_error("the movie has fewer pictures than asked for: " + path.string());
    return pictures;
}

std::vector<float> readAudio(const std::filesystem::path& path, int audioStream, int sampleRate,
                             int channels) {
    AVFormatContext* raw = nullptr;
    ok(avformat_open_input(&raw, path.string().c_str(), nullptr, nullptr), "open " + path.string());
    Own<AVFormatContext> in(raw);
    ok(avformat_find_stream_info(in.get(), nullptr), "stream info");
    int index = -1;
    for (unsigned i = 0, n = 0; i < in->nb_streams; ++i) {
        if (in->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        if (static_cast<int>(n++) == audioStream) index = static_cast<int>(i);
    }
    if (index < 0) throw std::runtime_error("test media: no such audio stream");
    const AVStream* st = in->streams[index];
    Own<AVCodecContext> dec = openDecoderFor(st);
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    SwrContext* swrRaw = nullptr;
    ok(swr_alloc_set_opts2(&swrRaw, &layout, AV_SAMPLE_FMT_FLT, sampleRate, &dec->ch_layout, dec->sample_fmt,
                           dec->sample_rate, 0, nullptr),
       "resampler");
    Own<SwrContext> swr(swrRaw);
    ok(swr_init(swr.get()), "resampler init");
    std::vector<float> out;
    bool placed = false;
    Own<AVPacket> packet(av_packet_alloc());
    Own<AVFrame> frame(av_frame_alloc());
    auto convert = [&](AVFrame* f) {
        int capacity = swr_get_out_samples(swr.get(), f ? f->nb_samples : 0);
        if (capacity <= 0) return;
        std::vector<float> chunk(static_cast<size_t>(capacity) * channels);
        uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(chunk.data())};
        int n =
            swr_convert(swr.get(), dst, capacity, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                        f ? f->nb_samples : 0);
        ok(n, "resample");
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<size_t>(n) * channels);
    };
    auto take = [&]() {
        while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            if (!placed) {
                placed = true;
                int64_t ts = frame->best_effort_timestamp;
                if (ts != AV_NOPTS_VALUE && ts > 0) {
                    double start = static_cast<double>(ts) * av_q2d(st->time_base);
                    out.assign(static_cast<size_t>(std::llround(start * sampleRate)) * channels, 0.0f);
                }
            }
            convert(frame.get());
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(in.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            ok(avcodec_send_packet(dec.get(), packet.get()), "decode audio");
            take();
        }
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(dec.get(), nullptr);
    take();
    convert(nullptr);
    av_channel_layout_uninit(&layout);
    return out;
}

}  // namespace vistrel::test::media
