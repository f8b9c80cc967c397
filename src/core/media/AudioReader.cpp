#include "core/media/AudioReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/media/FFmpeg.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace vistrel::media {

struct AudioTrackReader::Impl {
    std::string path;
    InputFormatPtr format;
    CodecContextPtr decoder;
    SwrPtr resampler;
    int index = -1;
    int rate = 0;
    int channels = 0;
    AVChannelLayout layout{};
    PacketPtr packet = makePacket();
    FramePtr frame = makeFrame();
    std::vector<float> buffer;  // decoded, resampled, not yet read
    size_t bufferOffset = 0;    // in floats
    bool primed = false;
    bool inputDone = false;
    bool flushed = false;
    int64_t start = 0;
    int64_t toDrop = 0;  // samples before the timeline's zero

    ~Impl() { av_channel_layout_uninit(&layout); }

    void setUpResampler() {
        SwrContext* raw = nullptr;
        check(swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_FLT, rate, &decoder->ch_layout,
                                  decoder->sample_fmt, decoder->sample_rate, 0, nullptr),
              "Could not set up the audio resampler");
        resampler.reset(raw);
        check(swr_init(resampler.get()), "Could not set up the audio resampler");
    }

    void append(const AVFrame* f) {
        int capacity = swr_get_out_samples(resampler.get(), f ? f->nb_samples : 0);
        if (capacity <= 0) return;
        size_t used = buffer.size();
        buffer.resize(used + static_cast<size_t>(capacity) * channels);
        uint8_t* dst[1] = {reinterpret_cast<uint8_t*>(buffer.data() + used)};
        int n = check(
            swr_convert(resampler.get(), dst, capacity,
                        f ? const_cast<const uint8_t**>(f->extended_data) : nullptr, f ? f->nb_samples : 0),
            "Could not resample the audio of " + path);
        buffer.resize(used + static_cast<size_t>(n) * channels);
        if (toDrop > 0) {
            size_t available = (buffer.size() - bufferOffset) / channels;
            size_t drop = std::min<size_t>(available, static_cast<size_t>(toDrop));
            bufferOffset += drop * channels;
            toDrop -= static_cast<int64_t>(drop);
        }
    }

    // Decodes more samples into the buffer; false at the end of the stream.
    bool decodeMore() {
        while (true) {
            int r = avcodec_receive_frame(decoder.get(), frame.get());
            if (r >= 0) {
                if (!primed) {
                    primed = true;
                    int64_t ts = frame->best_effort_timestamp;
                    double seconds = ts == AV_NOPTS_VALUE ? 0
                                                          : static_cast<double>(ts) *
                                                                av_q2d(format->streams[index]->time_base);
                    int64_t first = std::llround(seconds * rate);
                    start = std::max<int64_t>(0, first);
                    toDrop = first < 0 ? -first : 0;
                }
                append(frame.get());
                av_frame_unref(frame.get());
                return true;
            }
            if (r == AVERROR_EOF) {
                if (!flushed && resampler) {
                    flushed = true;
                    size_t before = buffer.size();
                    append(nullptr);
                    if (buffer.size() > before) return true;
                }
                return false;
            }
            if (r != AVERROR(EAGAIN)) check(r, "Could not decode the audio of " + path);
            if (inputDone) return false;
            r = av_read_frame(format.get(), packet.get());
            if (r == AVERROR_EOF) {
                if (format->pb && format->pb->error < 0) check(format->pb->error, "Could not read " + path);
                check(avcodec_send_packet(decoder.get(), nullptr), "Could not decode the audio of " + path);
                inputDone = true;
                continue;
            }
            check(r, "Could not read " + path);
            if (packet->stream_index == index) {
                int s = avcodec_send_packet(decoder.get(), packet.get());
                av_packet_unref(packet.get());
                check(s, "Could not decode the audio of " + path);
            } else {
                av_packet_unref(packet.get());
            }
        }
    }
};

AudioTrackReader::AudioTrackReader(const std::filesystem::path& path, int audioStream, int sampleRate,
                                   int channels)
    : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.path = path.string();
    d.rate = sampleRate;
    d.channels = channels;
    av_channel_layout_default(&d.layout, channels);
    d.format = openInput(d.path);
    for (unsigned i = 0, n = 0; i < d.format->nb_streams; ++i) {
        if (d.format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        if (static_cast<int>(n++) == audioStream) d.index = static_cast<int>(i);
    }
    if (d.index < 0) throw MediaError("No audio track " + std::to_string(audioStream) + " in " + d.path);
    for (unsigned i = 0; i < d.format->nb_streams; ++i)
        if (static_cast<int>(i) != d.index) d.format->streams[i]->discard = AVDISCARD_ALL;
    d.decoder = openDecoder(d.format->streams[d.index], 1);
    d.setUpResampler();
}

AudioTrackReader::~AudioTrackReader() = default;

bool AudioTrackReader::prime() {
    Impl& d = *impl_;
    while (!d.primed)
        if (!d.decodeMore()) return false;
    return true;
}

int64_t AudioTrackReader::startSample() {
    prime();
    return impl_->start;
}

int AudioTrackReader::read(float* out, int frames) {
    Impl& d = *impl_;
    int done = 0;
    while (done < frames) {
        size_t available = (d.buffer.size() - d.bufferOffset) / d.channels;
        if (available == 0) {
            d.buffer.clear();
            d.bufferOffset = 0;
            if (!d.decodeMore()) break;
            continue;
        }
        size_t n = std::min<size_t>(available, static_cast<size_t>(frames - done));
        std::memcpy(out + static_cast<size_t>(done) * d.channels, d.buffer.data() + d.bufferOffset,
                    n * d.channels * sizeof(float));
        d.bufferOffset += n * d.channels;
        done += static_cast<int>(n);
    }
    return done;
}

int AudioTrackReader::sampleRate() const { return impl_->rate; }
int AudioTrackReader::channels() const { return impl_->channels; }

std::vector<float> decodeMixedAudio(const std::filesystem::path& path, int sampleRate, int channels) {
    InputFormatPtr probe = openInput(path.string());
    int tracks = 0;
    for (unsigned i = 0; i < probe->nb_streams; ++i)
        tracks += probe->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
    probe.reset();
    std::vector<float> mix;
    std::vector<float> chunk(static_cast<size_t>(4096) * channels);
    for (int t = 0; t < tracks; ++t) {
        AudioTrackReader reader(path, t, sampleRate, channels);
        if (!reader.prime()) continue;
        size_t position = static_cast<size_t>(reader.startSample()) * channels;
        while (int n = reader.read(chunk.data(), 4096)) {
            size_t count = static_cast<size_t>(n) * channels;
            if (mix.size() < position + count) mix.resize(position + count, 0.0f);
            for (size_t i = 0; i < count; ++i) mix[position + i] += chunk[i];
            position += count;
        }
    }
    return mix;
}

}  // namespace vistrel::media
