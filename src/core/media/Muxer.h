#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "core/media/FFmpeg.h"

namespace vistrel::media {

// An output file written under a temporary name in the destination's folder and renamed into
// place by finish(). Destroying an unfinished muxer removes the temporary file, so a failed or
// cancelled export never leaves a partial file under the final name. write() may be called from
// several threads.
class Muxer {
public:
    // `format`: the muxer's short name ("mov", "mp4", "ipod", "gif").
    Muxer(std::filesystem::path destination, const std::string& format);
    ~Muxer();
    Muxer(const Muxer&) = delete;
    Muxer& operator=(const Muxer&) = delete;

    AVFormatContext* context() { return context_.get(); }
    bool needsGlobalHeader() const;
    AVStream* addStream();

    // Opens the temporary file and writes the header. `options`: muxer options such as
    // "movflags"="+faststart" or "loop"="0".
    void open(const std::map<std::string, std::string>& options = {});

    // Writes one packet of `stream`, its times rescaled from `from` to the stream's time base.
    void write(AVPacket* packet, int stream, AVRational from);

    // Trailer, close, rename to the destination (replacing what was there).
    void finish();

    const std::filesystem::path& destination() const { return destination_; }

private:
    std::filesystem::path destination_;
    std::filesystem::path temporary_;
    OutputFormatPtr context_;
    std::mutex mutex_;
    bool opened_ = false;
    bool finished_ = false;
};

}  // namespace vistrel::media
