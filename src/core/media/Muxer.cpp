#include "core/media/Muxer.h"

#include <unistd.h>
#include <atomic>
#include <system_error>

namespace vistrel::media {

Muxer::Muxer(std::filesystem::path destination, const std::string& format)
    : destination_(std::move(destination)) {
    static std::atomic<unsigned> counter{0};
    temporary_ = destination_.parent_path() /
                 ("." + destination_.filename().string() + "." + std::to_string(::getpid()) + "-" +
                  std::to_string(counter++) + ".partial");
    AVFormatContext* raw = nullptr;
    check(avformat_alloc_output_context2(&raw, nullptr, format.c_str(), temporary_.string().c_str()),
          "Could not create the output for " + destination_.string());
    context_.reset(raw);
}

Muxer::~Muxer() {
    if (!finished_) {
        context_.reset();
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
    }
}

bool Muxer::needsGlobalHeader() const { return context_->oformat->flags & AVFMT_GLOBALHEADER; }

AVStream* Muxer::addStream() {
    AVStream* stream = avformat_new_stream(context_.get(), nullptr);
    if (!stream) throw MediaError("Out of memory adding a stream");
    return stream;
}

void Muxer::open(const std::map<std::string, std::string>& options) {
    check(avio_open(&context_->pb, temporary_.string().c_str(), AVIO_FLAG_WRITE),
          "Could not create " + destination_.string());
    AVDictionary* dict = nullptr;
    for (const auto& [key, value] : options) av_dict_set(&dict, key.c_str(), value.c_str(), 0);
    int r = avformat_write_header(context_.get(), &dict);
    av_dict_free(&dict);
    check(r, "Could not start writing " + destination_.string());
    opened_ = true;
}

void Muxer::write(AVPacket* packet, int stream, AVRational from) {
    std::lock_guard lock(mutex_);
    packet->stream_index = stream;
    av_packet_rescale_ts(packet, from, context_->streams[stream]->time_base);
    packet->pos = -1;
    check(av_interleaved_write_frame(context_.get(), packet), "Could not write " + destination_.string());
}

void Muxer::finish() {
    std::lock_guard lock(mutex_);
    if (!opened_) throw MediaError("The output was never opened: " + destination_.string());
    check(av_write_trailer(context_.get()), "Could not finish " + destination_.string());
    check(avio_closep(&context_->pb), "Could not close " + destination_.string());
    std::error_code error;
    std::filesystem::rename(temporary_, destination_, error);
    if (error)
        throw MediaError("Could not move the finished file into place: " + destination_.string() + ": " +
                         error.message());
    finished_ = true;
}

}  // namespace vistrel::media
