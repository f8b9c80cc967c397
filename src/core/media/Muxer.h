#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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
    // A QuickTime/MP4 movie in fragments, one at each key frame and one at each cutFragment(), each
    // handed to the file as soon as it is complete: a process that dies leaves a readable movie up
    // to the last fragment. The header waits for the first fragment that has a packet of every
    // stream (the audio streams' edit lists then place their encoder's priming before time zero).
    // Packets go to their stream's run of the fragment as they come (no interleaving queue, which
    // would hold every stream back while one of them gives nothing), each stream's newest one
    // held until the next says how long it lasts, so that the last sample of each fragment lasts
    // exactly until the first of the next; finish() writes the held ones. A write that fails
    // leaves the file as it was before it (a part of a fragment is cut off again, see
    // FragmentedMovie.h), and ends it.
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

    // Fragmented: hands what the streams gave so far (each one's newest packet aside) to the file
    // as a fragment, the header first, once every stream has given a packet; until then nothing.
    // Whether the file has its header now. Throws WriteError as write() does.
    bool cutFragment();
    // The packets of `stream` handed to the file's fragments so far (fragmented: all but the
    // newest, which waits for the next).
    int64_t packetsWritten(int stream);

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
    // Fragmented: `packet` to the library (its data then let go); counted for its stream.
    void handOver(AVPacket* packet, int stream);
    // The library's failure `code` ends the file: kept as the failure and thrown.
    [[noreturn]] void failWith(int code);

    std::filesystem::path destination_;
    std::filesystem::path written_;       // once opened: the partial file, or the destination
    std::optional<PartialFile> partial_;  // held, with its lock, until it is renamed or removed
    MuxerMode mode_;
    OutputFormatPtr context_;
    std::mutex mutex_;
    bool opened_ = false;
    bool finished_ = false;
    std::optional<WriteError> failure_;  // the first failed write
    // Fragmented: each stream's newest packet, held until the next one of the stream comes; the
    // packets handed to the library, by stream; and whether the header was asked for.
    std::vector<PacketPtr> held_;
    std::vector<int64_t> handedOver_;
    bool headerAskedFor_ = false;
};

}  // namespace vistrel::media
