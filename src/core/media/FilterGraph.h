#pragma once

// A small libavfilter graph: named filters, links, then frames in through buffer sources and
// out through buffer sinks. Errors are media::MediaError naming what was being done.

#include <string>
#include <string_view>

#include "core/media/FFmpeg.h"

namespace vistrel::media {

class FilterGraph {
public:
    // `what` names the graph's job in its errors ("the GIF filters").
    explicit FilterGraph(std::string what);

    using Filter = AVFilterContext*;

    Filter add(const char* filter, const char* name, const std::string& arguments = {});
    // A "buffer" source of pictures of this size and pixel format, timed in `timeBase`.
    Filter addPictureSource(const char* name, int width, int height, int pixelFormat, AVRational timeBase);
    Filter addSink(const char* name) { return add("buffersink", name); }
    void link(Filter from, int output, Filter to, int input);
    void configure();

    // Hands a frame to a source, keeping the caller's reference; a null frame ends the source.
    // `now`: the graph works on it at once (else when a sink asks). `what` names the step in the
    // error.
    void push(Filter source, AVFrame* frame, std::string_view what, bool now = true);
    // The next frame a sink has ready, into `frame`; false when it has none yet or no more.
    bool pull(Filter sink, AVFrame* frame, std::string_view what);

private:
    std::string what_;
    FilterGraphPtr graph_;
};

}  // namespace vistrel::media
