#include "core/media/Muxer.h"

#include <system_error>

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
    if (mode_.fragmented) avio_flush(context_->pb);
    opened_ = true;
}

void Muxer::write(AVPacket* packet, int stream, AVRational from) {
    std::lock_guard lock(mutex_);
    if (failure_) throw *failure_;
    packet->stream_index = stream;
    av_packet_rescale_ts(packet, from, context_->streams[stream]->time_base);
    packet->pos = -1;
    if (const int r = av_interleaved_write_frame(context_.get(), packet); r < 0) {
        const std::string reason = errorText(r);
        failure_.emplace("Could not write " + destination_.string() + ": " + reason, reason);
        throw *failure_;
    }
}

void Muxer::finish() {
    std::lock_guard lock(mutex_);
    if (!opened_) throw MediaError("The output was never opened: " + destination_.string());
    if (failure_ && !mode_.inPlace) throw *failure_;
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
    finished_ = true;
}

}  // namespace vistrel::media
