#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "core/media/FFmpeg.h"
#include "core/media/MediaError.h"
#include "core/media/PartialFiles.h"

namespace vistrel::media {

// How a Muxer puts its file on disk.
struct MuxerMode {
    // false: written under a hidden temporary name in the destination's folder, held with the
    // writer's lock while it is written (PartialFiles.h), and renamed into place by finish(), so a
    // file already at the destination stays whole until the new one is; destroying an unfinished
    // muxer removes the temporary file, so a failed or cancelled export never leaves a partial
    // file under the final name.
    // true: written under its own name from the start, the file created by the constructor (a
    // folder that cannot take it fails at once); an unfinished muxer leaves what it wrote.
    bool inPlace = false;
    // A QuickTime/MP4 movie in fragments (one at each key frame), each handed to the file as soon
    // as it is complete: a process that dies leaves a readable movie up to the last fragment.
    bool fragmented = false;
};

// One output file. write() may be called from several threads.
class Muxer {
public:
    // `format`: the muxer's short name ("mov", "mp4", "ipod", "gif").
    Muxer(std::filesystem::path destination, const std::string& format, MuxerMode mode = {});
    ~Muxer();
    Muxer(const Muxer&) = delete;
    Muxer& operator=(const Muxer&) = delete;

    AVFormatContext* context() { return context_.get(); }
    bool needsGlobalHeader() const;
    AVStream* addStream();

    // Opens the file (unless in place) and writes the header. `options`: muxer options such as
    // "movflags"="+faststart" or "loop"="0".
    void open(const std::map<std::string, std::string>& options = {});
    bool opened() const { return opened_; }

    // Writes one packet of `stream`, its times rescaled from `from` to the stream's time base.
    // Throws WriteError. The first failed write ends the file: every later write, of any stream
    // and thread, throws that same error without reaching the library, so no stage goes on
    // writing into a file that has already failed.
    void write(AVPacket* packet, int stream, AVRational from);

    // Trailer and close; renames a temporary file to the destination (replacing what was there).
    // After a failed write it throws that failure (a temporary file is left for the destructor to
    // remove). In place, the trailer is still written (what was written stays readable) and the
    // file is closed also when the trailer fails, and the first error is thrown.
    void finish();

    // Closes without a trailer and removes the file (temporary or in place).
    void abandon();

    const std::filesystem::path& destination() const { return destination_; }

private:
    void openFile();

    std::filesystem::path destination_;
    std::filesystem::path written_;       // once opened: the partial file, or the destination
    std::optional<PartialFile> partial_;  // held, with its lock, until it is renamed or removed
    MuxerMode mode_;
    OutputFormatPtr context_;
    std::mutex mutex_;
    bool opened_ = false;
    bool finished_ = false;
    std::optional<WriteError> failure_;  // the first failed write
};

}  // namespace vistrel::media
