#include "core/media/GifEncoding.h"

#include <string>

#include "core/media/Encoders.h"
#include "core/media/FilterGraph.h"
#include "core/media/PictureFrame.h"

namespace vistrel::media {

namespace {
constexpr AVRational kGifTimeBase{1, 100};

std::unique_ptr<Picture> pictureOf(FramePtr frame) {
    auto holder = std::make_unique<Picture::Frame>();
    holder->frame = std::move(frame);
    return std::make_unique<Picture>(std::move(holder));
}
}  // namespace

struct GifPaletteMaker::Impl {
    FilterGraph graph{"the GIF filters"};
    FilterGraph::Filter source = nullptr;
    FilterGraph::Filter sink = nullptr;
};

GifPaletteMaker::GifPaletteMaker(int width, int height) : impl_(std::make_unique<Impl>()) {
    FilterGraph& graph = impl_->graph;
    impl_->source = graph.addPictureSource("in", width, height, AV_PIX_FMT_BGRA, kGifTimeBase);
    auto gen = graph.add("palettegen", "palettegen", "stats_mode=full");
    impl_->sink = graph.addSink("out");
    graph.link(impl_->source, 0, gen, 0);
    graph.link(gen, 0, impl_->sink, 0);
    graph.configure();
}

GifPaletteMaker::~GifPaletteMaker() = default;

void GifPaletteMaker::add(Image& picture, int64_t pts) {
    AVFrame* frame = frameOf(picture);
    frame->pts = pts;
    impl_->graph.push(impl_->source, frame, "Could not analyse the GIF colours");
}

std::unique_ptr<Picture> GifPaletteMaker::finish() {
    impl_->graph.push(impl_->source, nullptr, "Could not analyse the GIF colours");
    FramePtr palette = makeFrame();
    if (!impl_->graph.pull(impl_->sink, palette.get(), "Could not make the GIF palette"))
        throw MediaError("Could not make the GIF palette");
    return pictureOf(std::move(palette));
}

std::vector<std::unique_ptr<Picture>> mapToGifPalette(std::vector<ImageRef>& images, int64_t firstPts,
                                                      int64_t delay, const Picture& palette) {
    const AVFrame& colours = *palette.frame().frame;
    const int width = images.empty() ? 1 : images.front()->width();
    const int height = images.empty() ? 1 : images.front()->height();
    FilterGraph graph("the GIF filters");
    auto src = graph.addPictureSource("in", width, height, AV_PIX_FMT_BGRA, kGifTimeBase);
    auto pal = graph.addPictureSource("palette", colours.width, colours.height, colours.format, kGifTimeBase);
    auto use = graph.add("paletteuse", "paletteuse");
    auto sink = graph.addSink("out");
    graph.link(src, 0, use, 0);
    graph.link(pal, 0, use, 1);
    graph.link(use, 0, sink, 0);
    graph.configure();
    graph.push(pal, const_cast<AVFrame*>(&colours), "Could not use the GIF palette", false);
    graph.push(pal, nullptr, "Could not use the GIF palette");
    std::vector<std::unique_ptr<Picture>> mapped;
    auto pull = [&] {
        for (FramePtr frame = makeFrame();
             graph.pull(sink, frame.get(), "Could not map a GIF frame to its palette"); frame = makeFrame())
            mapped.push_back(pictureOf(std::move(frame)));
    };
    for (size_t k = 0; k < images.size(); ++k) {
        AVFrame* frame = frameOf(*images[k]);
        frame->pts = firstPts + static_cast<int64_t>(k) * delay;
        graph.push(src, frame, "Could not map a GIF frame to its palette");
        pull();
    }
    graph.push(src, nullptr, "Could not map a GIF frame to its palette");
    pull();
    if (mapped.size() != images.size()) throw MediaError("A GIF frame was not mapped");
    images.clear();
    return mapped;
}

struct GifWriter::Impl {
    int64_t delay = 1;
    std::unique_ptr<Muxer> muxer;
    CodecContextPtr encoder;
    PacketPtr packet = makePacket();

    // One frame in order (null: the end). Constant delays: each frame's time is its index times
    // the delay, its duration the delay.
    void encode(const AVFrame* frame) {
        check(avcodec_send_frame(encoder.get(), frame), "Could not encode a GIF frame");
        while (true) {
            const int r = avcodec_receive_packet(encoder.get(), packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
            check(r, "Could not encode a GIF frame");
            packet->duration = delay;
            muxer->write(packet.get(), 0, encoder->time_base);
            av_packet_unref(packet.get());
        }
    }
};

GifWriter::GifWriter(const std::filesystem::path& to, int width, int height, int64_t delay, bool loop)
    : impl_(std::make_unique<Impl>()) {
    impl_->delay = delay;
    // A GIF already at `to` stays until this one is finished (the muxer renames over it).
    impl_->muxer = std::make_unique<Muxer>(to, "gif");
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
    if (!codec) throw MediaError("No GIF encoder");
    impl_->encoder.reset(avcodec_alloc_context3(codec));
    if (!impl_->encoder) throw MediaError("Out of memory allocating the GIF encoder");
    impl_->encoder->width = width;
    impl_->encoder->height = height;
    impl_->encoder->pix_fmt = AV_PIX_FMT_PAL8;
    impl_->encoder->time_base = kGifTimeBase;
    check(avcodec_open2(impl_->encoder.get(), codec, nullptr), "Could not open the GIF encoder");
    AVStream* stream = impl_->muxer->addStream();
    check(avcodec_parameters_from_context(stream->codecpar, impl_->encoder.get()), "GIF stream");
    stream->time_base = kGifTimeBase;
    impl_->muxer->open({{"loop", loop ? "0" : "1"}, {"final_delay", std::to_string(delay)}});
}

GifWriter::~GifWriter() = default;

void GifWriter::write(const Picture& picture, int64_t pts) {
    AVFrame* frame = picture.frame().frame.get();
    frame->pts = pts;
    impl_->encode(frame);
}

void GifWriter::end() { impl_->encode(nullptr); }

void GifWriter::finish() { impl_->muxer->finish(); }

}  // namespace vistrel::media
