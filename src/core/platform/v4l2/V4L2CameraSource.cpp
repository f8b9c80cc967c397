// A V4L2 camera read through libavdevice: packets (raw or MJPEG) are decoded and converted to
// BGRA on the source's thread.

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <atomic>
#include <mutex>
#include <thread>

#include "core/media/FFmpeg.h"
#include "core/platform/common/MonotonicClock.h"
#include "core/platform/v4l2/CameraSource.h"

namespace vistrel::platform {
namespace {

class V4L2CameraSource final : public CameraSource {
public:
    V4L2CameraSource(const std::string& path, std::string name) : name_(std::move(name)) {
        static std::once_flag registered;
        std::call_once(registered, [] { avdevice_register_all(); });
        const AVInputFormat* format = av_find_input_format("video4linux2");
        if (!format) throw CameraError("This FFmpeg has no video4linux2 input");
        AVFormatContext* raw = avformat_alloc_context();
        if (!raw) throw CameraError("Out of memory opening " + path);
        raw->interrupt_callback.callback = [](void* self) {
            return static_cast<V4L2CameraSource*>(self)->interrupted_.load() ? 1 : 0;
        };
        raw->interrupt_callback.opaque = this;
        const int opened = avformat_open_input(&raw, path.c_str(), format, nullptr);
        if (opened < 0) throw CameraError("Cannot open the camera " + path + ": " + media::errorText(opened));
        input_.reset(raw);
        if (avformat_find_stream_info(raw, nullptr) < 0 || raw->nb_streams == 0)
            throw CameraError("The camera " + path + " delivers no video");
        const int stream = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (stream < 0) throw CameraError("The camera " + path + " delivers no video");
        streamIndex_ = stream;
        try {
            decoder_ = media::openDecoder(raw->streams[stream], 1);
        } catch (const std::exception& e) {
            throw CameraError("Cannot decode the camera's pictures: " + std::string(e.what()));
        }
    }

    ~V4L2CameraSource() override { stop(); }

    const std::string& name() const override { return name_; }

    void start(FrameHandler onFrame, ErrorHandler onError) override {
        if (thread_.joinable()) return;
        onFrame_ = std::move(onFrame);
        onError_ = std::move(onError);
        interrupted_ = false;
        thread_ = std::thread([this] { run(); });
    }

    void stop() override {
        interrupted_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    void run() {
        media::PacketPtr packet = media::makePacket();
        media::FramePtr frame = media::makeFrame();
        while (!interrupted_) {
            const int read = av_read_frame(input_.get(), packet.get());
            if (read == AVERROR(EAGAIN)) continue;
            if (read < 0) {
                if (!interrupted_ && onError_) onError_("The camera stopped: " + media::errorText(read));
                return;
            }
            const std::int64_t time = monotonicNanos();
            if (packet->stream_index == streamIndex_ &&
                avcodec_send_packet(decoder_.get(), packet.get()) >= 0) {
                while (avcodec_receive_frame(decoder_.get(), frame.get()) >= 0) {
                    deliver(*frame, time);
                    av_frame_unref(frame.get());
                }
            }
            av_packet_unref(packet.get());
        }
    }

    void deliver(const AVFrame& picture, std::int64_t time) {
        if (!onFrame_ || picture.width <= 0 || picture.height <= 0) return;
        sws_.reset(sws_getCachedContext(
            sws_.release(), picture.width, picture.height, static_cast<AVPixelFormat>(picture.format),
            picture.width, picture.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!sws_) return;
        CameraFrame out;
        out.width = picture.width;
        out.height = picture.height;
        out.stride = picture.width * 4;
        std::shared_ptr<std::uint8_t> pixels(
            new std::uint8_t[static_cast<std::size_t>(out.stride) * out.height],
            std::default_delete<std::uint8_t[]>());
        std::uint8_t* planes[4] = {pixels.get(), nullptr, nullptr, nullptr};
        const int strides[4] = {out.stride, 0, 0, 0};
        sws_scale(sws_.get(), picture.data, picture.linesize, 0, picture.height, planes, strides);
        out.pixels = std::move(pixels);
        out.presentationTimeNanos = time;
        onFrame_(std::move(out));
    }

    std::string name_;
    media::InputFormatPtr input_;
    media::CodecContextPtr decoder_;
    media::SwsPtr sws_;
    int streamIndex_ = 0;
    std::atomic<bool> interrupted_{false};
    FrameHandler onFrame_;
    ErrorHandler onError_;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<CameraSource> makeV4L2CameraSource(const std::string& devicePath, const std::string& name) {
    return std::make_unique<V4L2CameraSource>(devicePath, name);
}

}  // namespace vistrel::platform
