#include "core/media/Muxer.h"

#include <system_error>

#include "core/media/FragmentedMovie.h"

namespace vistrel::media {

Muxer::Muxer(std::filesystem::path destination, const std::string& format, MuxerMode mode)
    : destination_(std::move(destination)), mode_(mode) {
    // Named after the destination until the file is opened (the muxers look at the extension,
    // which the partial file's name keeps).
    AVFormatContext* raw = nullptr;
    check(avformat_alloc_output_context2(&raw, nullptr, format.c_str(), destination_.string().c_str()),
          "Could not create the output for " + destination_.string());
    context_.reset(raw);
    if (mode_.inPlace) openFile();
}

Muxer::~Muxer() {
    if (!finished_ && !mode_.inPlace) abandon();
    // In place, the context's deleter closes the file where it stands.
}

bool Muxer::needsGlobalHeader() const { return context_->oformat->flags & AVFMT_GLOBALHEADER; }

AVStream* Muxer::addStream() {
    AVStream* stream = avformat_new_stream(context_.get(), nullptr);
    if (!stream) throw MediaError("Out of memory adding a stream");
    return stream;
}

void Muxer::openFile() {
    if (mode_.inPlace) {
        written_ = destination_;
    } else {
        partial_.emplace(destination_);
        written_ = partial_->path();
        // The muxer reads its own file back by this name (a movie's index moved to the front).
        av_freep(&context_->url);
        context_->url = av_strdup(written_.string().c_str());
        if (!context_->url) throw MediaError("Out of memory naming " + destination_.string());
    }
    check(avio_open(&context_->pb, written_.string().c_str(), AVIO_FLAG_WRITE),
          "Could not create " + destination_.string());
}

void Muxer::open(const std::map<std::string, std::string>& options) {
    if (!context_->pb) openFile();
    AVDictionary* dict = nullptr;
    for (const auto& [key, value] : options) av_dict_set(&dict, key.c_str(), value.c_str(), 0);
    if (mode_.fragmented) {
        // The header waits for the first fragment (delay_moov): then the audio tracks' edit
        // lists can place the encoder's priming samples before the movie's time zero, where a
        // player skips them; with an empty header every track was shifted 21 ms later instead.
        av_dict_set(&dict, "movflags", "+frag_keyframe+empty_moov+delay_moov", AV_DICT_APPEND);
        // Each finished fragment goes to the file at once rather than waiting in the I/O buffer: a
        // small movie would otherwise keep its header and first seconds in memory, and a process
        // that dies would leave an unreadable file.
        context_->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    }
    int r = avformat_write_header(context_.get(), &dict);
    av_dict_free(&dict);
    check(r, "Could not start writing " + destination_.string());
    if (mode_.fragmented) {
        avio_flush(context_->pb);
        held_.resize(context_->nb_streams);
        handedOver_.assign(context_->nb_streams, 0);
    }
    opened_ = true;
}

void Muxer::write(AVPacket* packet, int stream, AVRational from) {
    std::lock_guard lock(mutex_);
    if (failure_) throw *failure_;
    packet->stream_index = stream;
    av_packet_rescale_ts(packet, from, context_->streams[stream]->time_base);
    packet->pos = -1;
    if (!mode_.fragmented) {
        if (const int r = av_interleaved_write_frame(context_.get(), packet); r < 0) failWith(r);
        return;
    }
    PacketPtr& held = held_.at(static_cast<std::size_t>(stream));
    if (held && held->buf) {
        // It lasts until this one, also when it ends a fragment.
        if (held->dts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE && packet->dts > held->dts)
            held->duration = packet->dts - held->dts;
        handOver(held.get(), stream);
    }
    if (!held) held = makePacket();
    av_packet_move_ref(held.get(), packet);
}

void Muxer::handOver(AVPacket* packet, int stream) {
    const int r = av_write_frame(context_.get(), packet);  // the packet stays ours
    av_packet_unref(packet);
    if (r < 0) failWith(r);
    if (context_->pb->error < 0) failWith(context_->pb->error);
    ++handedOver_[static_cast<std::size_t>(stream)];
}

bool Muxer::cutFragment() {
    std::lock_guard lock(mutex_);
    if (failure_) throw *failure_;
    if (!opened_ || finished_ || !mode_.fragmented) return false;
    for (const int64_t count : handedOver_)
        if (count == 0) return false;  // the header waits for every stream's first packet
    const auto flush = [this] {
        int r = av_write_frame(context_.get(), nullptr);
        if (r >= 0) {
            avio_flush(context_->pb);
            r = context_->pb->error;
        }
        if (r < 0) failWith(r);
    };
    flush();
    // The header waited for this first fragment: that flush wrote the header alone (which stays
    // when the fragment does not fit).
    if (!headerAskedFor_) {
        headerAskedFor_ = true;
        flush();
    }
    return true;
}

int64_t Muxer::packetsWritten(int stream) {
    std::lock_guard lock(mutex_);
    if (stream < 0 || static_cast<std::size_t>(stream) >= handedOver_.size()) return 0;
    return handedOver_[static_cast<std::size_t>(stream)];
}

void Muxer::failWith(int code) {
    const std::string reason = errorText(code);
    // A fragment written in part would end the file with boxes that promise more than it holds.
    // The context's I/O keeps its error, so nothing more reaches the file after this.
    if (mode_.fragmented && !written_.empty()) {
        try {
            cutBackToWholeFragments(written_);
        } catch (const MediaError&) {  // the file is failing: the write's own error is the one told
        }
    }
    failure_.emplace("Could not write " + destination_.string() + ": " + reason, reason);
    throw *failure_;
}

void Muxer::finish() {
    std::lock_guard lock(mutex_);
    if (!opened_) throw MediaError("The output was never opened: " + destination_.string());
    if (failure_ && !mode_.inPlace) throw *failure_;
    if (mode_.fragmented && !failure_) {
        // Each stream's newest packet, with its own duration.
        try {
            for (std::size_t stream = 0; stream < held_.size(); ++stream)
                if (held_[stream] && held_[stream]->buf)
                    handOver(held_[stream].get(), static_cast<int>(stream));
        } catch (const WriteError&) {  // kept: the trailer's attempt below meets it again
        }
    }
    int r = av_write_trailer(context_.get());
    if (mode_.inPlace && context_->pb) {
        avio_flush(context_->pb);
        if (r >= 0 && context_->pb->error < 0) r = context_->pb->error;
        const int closed = avio_closep(&context_->pb);
        if (r >= 0) r = closed;
        finished_ = true;
    }
    check(r, "Could not finish " + destination_.string());
    if (mode_.inPlace) return;
    check(avio_closep(&context_->pb), "Could not close " + destination_.string());
    std::error_code error;
    std::filesystem::rename(written_, destination_, error);
    if (error)
        throw MediaError("Could not move the finished file into place: " + destination_.string() + ": " +
                         error.message());
    partial_.reset();
    finished_ = true;
}

void Muxer::abandon() {
    std::lock_guard lock(mutex_);
    if (context_ && context_->pb) avio_closep(&context_->pb);
    std::error_code ignored;
    if (!written_.empty()) std::filesystem::remove(written_, ignored);
    partial_.reset();  // its lock goes with the file
    held_.clear();
    finished_ = true;
}

}  // namespace vistrel::media
