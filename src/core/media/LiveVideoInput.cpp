#include "core/media/LiveVideoInput.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <mutex>

#include "core/media/FFmpeg.h"

namespace vistrel::media {

struct LiveVideoInput::Impl {
    InputFormatPtr input;
    CodecContextPtr decoder;
    SwsPtr sws;
    int streamIndex = 0;
};

LiveVideoInput::LiveVideoInput(const std::string& inputFormat, const std::string& device)
    : impl_(std::make_unique<Impl>()) {
    static std::once_flag registered;
    std::call_once(registered, [] { avdevice_register_all(); });
    const AVInputFormat* format = av_find_input_format(inputFormat.c_str());
    if (!format) throw MediaError("This FFmpeg has no " + inputFormat + " input");
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) throw MediaError("Out of memory opening " + device);
    raw->interrupt_callback.callback = [](void* self) {
        return static_cast<LiveVideoInput*>(self)->interrupted_.load() ? 1 : 0;
    };
    raw->interrupt_callback.opaque = this;
    check(avformat_open_input(&raw, device.c_str(), format, nullptr), "Cannot open " + device);
    impl_->input.reset(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0 || raw->nb_streams == 0)
        throw MediaError(device + " delivers no video");
    const int stream = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) throw MediaError(device + " delivers no video");
    impl_->streamIndex = stream;
    impl_->decoder = openDecoder(raw->streams[stream], 1);
}

LiveVideoInput::~LiveVideoInput() = default;

void LiveVideoInput::run(const std::function<std::int64_t()>& clock, const PictureHandler& onPicture) {
    Impl& d = *impl_;
    PacketPtr packet = makePacket();
    FramePtr frame = makeFrame();
    while (!interrupted_) {
        const int read = av_read_frame(d.input.get(), packet.get());
        if (read == AVERROR(EAGAIN)) continue;
        if (read < 0) {
            if (interrupted_) return;
            throw MediaError(errorText(read));
        }
        const std::int64_t time = clock();
        if (packet->stream_index == d.streamIndex &&
            avcodec_send_packet(d.decoder.get(), packet.get()) >= 0) {
            while (avcodec_receive_frame(d.decoder.get(), frame.get()) >= 0) {
                const AVFrame& picture = *frame;
                if (picture.width > 0 && picture.height > 0) {
                    d.sws.reset(sws_getCachedContext(d.sws.release(), picture.width, picture.height,
                                                     static_cast<AVPixelFormat>(picture.format),
                                                     picture.width, picture.height, AV_PIX_FMT_BGRA,
                                                     SWS_BILINEAR, nullptr, nullptr, nullptr));
                    if (d.sws) {
                        LivePicture out;
                        out.width = picture.width;
                        out.height = picture.height;
                        out.stride = picture.width * 4;
                        out.pixels = std::shared_ptr<std::uint8_t>(
                            new std::uint8_t[static_cast<std::size_t>(out.stride) * out.height],
                            std::default_delete<std::uint8_t[]>());
                        std::uint8_t* planes[4] = {out.pixels.get(), nullptr, nullptr, nullptr};
                        const int strides[4] = {out.stride, 0, 0, 0};
                        sws_scale(d.sws.get(), picture.data, picture.linesize, 0, picture.height, planes,
                                  strides);
                        out.timeNanos = time;
                        onPicture(std::move(out));
                    }
                }
                av_frame_unref(frame.get());
            }
        }
        av_packet_unref(packet.get());
    }
}

}  // namespace vistrel::media
