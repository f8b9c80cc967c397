#include "core/media/AudioPacketPump.h"

#include <map>
#include <string>
#include <vector>

#include "core/media/FFmpeg.h"
#include "core/media/StreamCopy.h"

namespace vistrel::media {

struct AudioPacketPump::Impl {
    std::string path;
    InputFormatPtr input;
    PacketPtr packet;
    std::vector<AVStream*> streams;
    MovieWriter* writer = nullptr;
    std::map<int, int> outputs;  // output stream by source stream index
    bool pending = false;
    bool finished = false;
};

AudioPacketPump::AudioPacketPump(const std::filesystem::path& source) : impl_(std::make_unique<Impl>()) {
    impl_->path = source.string();
    impl_->input = openInput(impl_->path);
    for (unsigned i = 0; i < impl_->input->nb_streams; ++i) {
        AVStream* s = impl_->input->streams[i];
        if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            impl_->streams.push_back(s);
        } else {
            s->discard = AVDISCARD_ALL;
        }
    }
    impl_->packet = makePacket();
}

AudioPacketPump::~AudioPacketPump() = default;

std::size_t AudioPacketPump::trackCount() const { return impl_->streams.size(); }

std::size_t AudioPacketPump::copyInto(MovieWriter& writer, const std::function<void(std::size_t)>& skipped) {
    impl_->writer = &writer;
    for (std::size_t i = 0; i < impl_->streams.size(); ++i) {
        const int output = detail::StreamCopyAccess::addCopy(writer, impl_->streams[i]);
        if (output < 0) {
            if (skipped) skipped(i);
        } else {
            impl_->outputs[impl_->streams[i]->index] = output;
        }
    }
    return impl_->outputs.size();
}

void AudioPacketPump::pump(double until) {
    Impl& d = *impl_;
    AVPacket* packet = d.packet.get();
    while (!d.finished) {
        if (!d.pending) {
            int r = av_read_frame(d.input.get(), packet);
            if (r == AVERROR_EOF && d.input->pb && d.input->pb->error < 0) r = d.input->pb->error;
            if (r == AVERROR_EOF) {
                d.finished = true;
                return;
            }
            check(r, "Could not read " + d.path);
            d.pending = true;
        }
        const AVStream* s = d.input->streams[packet->stream_index];
        const int64_t ts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        if (ts != AV_NOPTS_VALUE && static_cast<double>(ts) * av_q2d(s->time_base) > until) return;
        auto it = d.outputs.find(packet->stream_index);
        if (it != d.outputs.end() && d.writer)
            detail::StreamCopyAccess::write(*d.writer, it->second, packet, s);
        av_packet_unref(packet);
        d.pending = false;
    }
}

}  // namespace vistrel::media
