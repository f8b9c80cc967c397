#include "core/media/FilterGraph.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
}

namespace vistrel::media {

FilterGraph::FilterGraph(std::string what) : what_(std::move(what)), graph_(avfilter_graph_alloc()) {
    if (!graph_) throw MediaError("Out of memory allocating " + what_);
}

FilterGraph::Filter FilterGraph::add(const char* filter, const char* name, const std::string& arguments) {
    AVFilterContext* context = nullptr;
    check(
        avfilter_graph_create_filter(&context, avfilter_get_by_name(filter), name,
                                     arguments.empty() ? nullptr : arguments.c_str(), nullptr, graph_.get()),
        "Could not set up " + what_ + ": " + filter);
    return context;
}

FilterGraph::Filter FilterGraph::addPictureSource(const char* name, int width, int height, int pixelFormat,
                                                  AVRational timeBase) {
    return add("buffer", name,
               "video_size=" + std::to_string(width) + "x" + std::to_string(height) +
                   ":pix_fmt=" + std::to_string(pixelFormat) + ":time_base=" + std::to_string(timeBase.num) +
                   "/" + std::to_string(timeBase.den) + ":pixel_aspect=1/1");
}

void FilterGraph::link(Filter from, int output, Filter to, int input) {
    check(avfilter_link(from, static_cast<unsigned>(output), to, static_cast<unsigned>(input)),
          "Could not link " + what_);
}

void FilterGraph::configure() {
    check(avfilter_graph_config(graph_.get(), nullptr), "Could not set up " + what_);
}

void FilterGraph::push(Filter source, AVFrame* frame, std::string_view what, bool now) {
    if (!frame) {
        check(av_buffersrc_add_frame(source, nullptr), what);
        return;
    }
    check(av_buffersrc_add_frame_flags(source, frame,
                                       AV_BUFFERSRC_FLAG_KEEP_REF | (now ? AV_BUFFERSRC_FLAG_PUSH : 0)),
          what);
}

bool FilterGraph::pull(Filter sink, AVFrame* frame, std::string_view what) {
    const int result = av_buffersink_get_frame(sink, frame);
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return false;
    check(result, what);
    return true;
}

}  // namespace vistrel::media
