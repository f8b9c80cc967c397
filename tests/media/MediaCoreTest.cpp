#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "FileSizeLimit.h"
#include "TempDir.h"
#include "core/media/AudioPacketPump.h"
#include "core/media/FFmpeg.h"
#include "core/media/FrameReader.h"
#include "core/media/MediaError.h"
#include "core/media/MovieWriter.h"
#include "core/media/Muxer.h"
#include "core/media/ProResSplicer.h"
#include "core/media/StillPicture.h"
#include "core/media/SwsConvert.h"
#include "core/support/Log.h"
#include "media/TestMedia.h"

using namespace vistrel;
namespace fx = vistrel::test::media;

namespace {

media::ImageRef solid(media::ImagePool& pool, uint32_t argb) {
    media::ImageRef image = pool.acquire();
    image->fill(argb);
    return image;
}

// The colour a picture of the test movies shows at its centre is frame `index`'s.
bool showsFrame(const media::Image& image, int index) {
    const fx::Rgb c = fx::colorOfFrame(index);
    const uint8_t* p = image.row(image.height() / 2) + image.width() / 2 * 4;  // B, G, R, A
    return std::abs(p[2] - c.r) <= 4 && std::abs(p[1] - c.g) <= 4 && std::abs(p[0] - c.b) <= 4;
}

int filesIn(const std::filesystem::path& dir) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
    return n;
}

}  // namespace

TEST(MediaCore, ReaderDeliversEveryPictureWithItsTimeAndColour) {
    test::TempDir dir;
    fx::MovieSpec spec;
    spec.fps = 20;
    spec.seconds = 1.0;
    fx::makeMovie(dir / "in.mov", spec);
    media::FrameReader reader(dir / "in.mov", {.queueCapacity = 2});
    int i = 0;
    while (auto frame = reader.next()) {
        EXPECT_NEAR(frame->seconds, i * 0.05, 1e-9);
        fx::Rgb c = fx::colorOfFrame(i);
        const uint8_t* p = frame->image->row(40) + 60 * 4;  // B, G, R, A
        EXPECT_NEAR(p[2], c.r, 4);
        EXPECT_NEAR(p[1], c.g, 4);
        EXPECT_NEAR(p[0], c.b, 4);
        EXPECT_EQ(p[3], 255);
        ++i;
    }
    EXPECT_EQ(i, 20);
    EXPECT_LE(reader.queueHighWater(), 2u);
}

// A player's reads of a movie with a key picture every 0.5 s: a reader that seeks delivers the
// picture on screen at the time and every one after it; the key picture reader gives the key
// picture at or before each time, once for each key picture in a row, the first for earlier times.
TEST(MediaCore, ReadersThatJumpStartAtThePictureOnScreenOrItsKeyPicture) {
    test::TempDir dir;
    fx::MovieSpec spec;
    spec.fps = 20;
    spec.seconds = 2.0;
    spec.keyFrameInterval = 10;
    fx::makeMovie(dir / "in.mov", spec);

    media::FrameReader reader(dir / "in.mov", {.seekTo = 0.87});
    std::vector<int> delivered;
    while (auto frame = reader.next()) {
        const int index = static_cast<int>(std::lround(frame->seconds * 20));
        EXPECT_TRUE(showsFrame(*frame->image, index)) << index;
        delivered.push_back(index);
    }
    std::vector<int> expected;
    for (int i = 17; i < 40; ++i) expected.push_back(i);
    EXPECT_EQ(delivered, expected);

    media::KeyPictureReader keys(dir / "in.mov", 80);
    const struct {
        double seconds;
        int key;  // -1: nothing, the key picture given last
    } reads[] = {{0.87, 10}, {0.99, -1}, {1.0, 20}, {0.2, 0}, {-1, -1}, {1.74, 30}, {9.0, -1}, {0.5, 10}};
    for (const auto& read : reads) {
        SCOPED_TRACE("at " + std::to_string(read.seconds) + " s");
        const std::optional<media::DecodedFrame> picture = keys.pictureAt(read.seconds);
        ASSERT_EQ(picture.has_value(), read.key >= 0);
        if (!picture) continue;
        EXPECT_NEAR(picture->seconds, read.key / 20.0, 1e-9);
        EXPECT_EQ(picture->image->width(), 80);
        EXPECT_EQ(picture->image->height(), 45);
        EXPECT_TRUE(showsFrame(*picture->image, read.key));
    }

    test::TempDir broken;
    EXPECT_THROW(media::KeyPictureReader(broken.write("empty.mov", "")), media::MediaError);
}

TEST(MediaCore, ReaderStoppedEarlyEndsCleanly) {
    test::TempDir dir;
    fx::MovieSpec spec;
    spec.fps = 25;
    spec.seconds = 2.0;
    fx::makeMovie(dir / "in.mov", spec);
    media::FrameReader reader(dir / "in.mov", {.queueCapacity = 1});
    ASSERT_TRUE(reader.next());
    reader.stop();
    EXPECT_FALSE(reader.next());
}

TEST(MediaCore, ATruncatedMovieIsAnErrorNotAShorterMovie) {
    test::TempDir dir;
    fx::MovieSpec spec;
    spec.fps = 25;
    spec.seconds = 2.0;
    spec.fastStart = true;
    spec.picture = [](int i, uint8_t* rgb, int stride, int w, int h) {  // noisy, so frames are large
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w * 3; ++x)
                rgb[y * stride + x] = static_cast<uint8_t>((x * 7919 + y * 104729 + i * 31) % 251);
    };
    fx::makeMovie(dir / "in.mov", spec);
    auto size = std::filesystem::file_size(dir / "in.mov");
    std::filesystem::resize_file(dir / "in.mov", size / 2);
    media::FrameReader reader(dir / "in.mov");
    int frames = 0;
    EXPECT_THROW(
        {
            while (reader.next()) ++frames;
        },
        media::MediaError);
    EXPECT_LT(frames, 50);
}

TEST(MediaCore, H264OutputPadsOddSizesKeepsTimesAndCopiesAudioPackets) {
    test::TempDir dir;
    fx::MovieSpec source;
    source.seconds = 0.5;
    source.audio = {fx::ToneSpec{}};
    fx::makeMovie(dir / "source.mov", source);
    auto sourceFacts = fx::probe(dir / "source.mov");

    // Irregular presentation times on a 1/600 clock, as a screen recording has them.
    const std::vector<int64_t> pts = {0, 20, 45, 60, 100, 130};
    {
        media::AudioPacketPump audioSource(dir / "source.mov");
        media::MovieWriter writer(dir / "out.mp4", "mp4");
        writer.addVideo({.codec = media::VideoCodec::H264, .width = 161, .height = 91, .timeBase = {1, 600}});
        ASSERT_EQ(audioSource.copyInto(writer), 1u);
        writer.start();
        media::ImagePool pool(161, 91);
        for (size_t i = 0; i < pts.size(); ++i) writer.submitVideo(solid(pool, 0xff20c040), pts[i]);
        // Copy the source's audio packets as they are.
        audioSource.pump(INFINITY);
        writer.finish();
    }
    fx::FileFacts out = fx::probe(dir / "out.mp4");
    const fx::StreamFacts* v = out.firstOf("video");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->codec, "h264");
    EXPECT_EQ(v->profile, "High");
    EXPECT_EQ(v->width, 162);
    EXPECT_EQ(v->height, 92);
    EXPECT_EQ(v->colorMatrix, 1);
    ASSERT_EQ(v->packetSeconds.size(), pts.size());
    std::vector<double> seconds = v->packetSeconds;
    std::sort(seconds.begin(), seconds.end());
    for (size_t i = 0; i < pts.size(); ++i) EXPECT_NEAR(seconds[i], pts[i] / 600.0, 1e-6);
    const fx::StreamFacts* a = out.firstOf("audio");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->packetHashes, sourceFacts.firstOf("audio")->packetHashes);

    auto pictures = fx::readPictures(dir / "out.mp4", 1);
    ASSERT_EQ(pictures.size(), 1u);
    for (auto [x, y] : {std::pair{0, 0}, {160, 90}, {161, 91}}) {  // the padding repeats the edge
        const uint8_t* p = pictures[0].at(x, y);
        EXPECT_NEAR(p[0], 0x20, 4);
        EXPECT_NEAR(p[1], 0xc0, 4);
        EXPECT_NEAR(p[2], 0x40, 4);
    }
}

TEST(MediaCore, ProRes4444KeepsAlphaAndReusesPacketsOfRepeatedPictures) {
    test::TempDir dir;
    media::MovieWriter writer(dir / "cursor.mov");
    writer.addVideo({.codec = media::VideoCodec::ProRes4444, .width = 64, .height = 36, .timeBase = {1, 10}});
    writer.start();
    media::ImagePool pool(64, 36);
    media::ImageRef picture = pool.acquire();
    picture->fill(0);
    for (int y = 10; y < 20; ++y)
        for (int x = 10; x < 20; ++x)
            reinterpret_cast<uint32_t*>(picture->row(y))[x] = 0xffff0000;  // opaque red
    for (int y = 24; y < 30; ++y)
        for (int x = 40; x < 50; ++x)
            reinterpret_cast<uint32_t*>(picture->row(y))[x] = 0x80000080;  // half blue
    writer.submitVideo(picture, 0);
    writer.repeatVideo(1);
    writer.repeatVideo(2);
    writer.submitVideo(solid(pool, 0), 3);
    writer.finish();
    EXPECT_EQ(writer.encodedPictures(), 2);
    EXPECT_EQ(writer.repeatedPictures(), 2);

    fx::FileFacts out = fx::probe(dir / "cursor.mov");
    const fx::StreamFacts* v = out.firstOf("video");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->codec, "prores");
    EXPECT_EQ(v->codecTag, "ap4h");
    EXPECT_EQ(v->pixelFormat.rfind("yuva444p", 0), 0u) << v->pixelFormat;  // the decoder reports 12 bits
    EXPECT_EQ(v->colorPrimaries, 1);
    EXPECT_EQ(v->colorTransfer, 1);
    EXPECT_EQ(v->colorMatrix, 1);
    ASSERT_EQ(v->packetPts.size(), 4u);
    EXPECT_EQ(v->packetHashes[0], v->packetHashes[1]);
    EXPECT_EQ(v->packetHashes[0], v->packetHashes[2]);
    EXPECT_NE(v->packetHashes[0], v->packetHashes[3]);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(v->packetSeconds[i], i * 0.1, 1e-9);

    auto pictures = fx::readPictures(dir / "cursor.mov");
    ASSERT_EQ(pictures.size(), 4u);
    EXPECT_EQ(pictures[0].at(0, 0)[3], 0);
    const uint8_t* red = pictures[0].at(15, 15);
    EXPECT_EQ(red[3], 255);
    EXPECT_NEAR(red[0], 255, 3);
    EXPECT_NEAR(red[2], 0, 3);
    const uint8_t* blue = pictures[0].at(45, 27);  // stored straight: full blue at half opacity
    EXPECT_NEAR(blue[3], 128, 2);
    EXPECT_NEAR(blue[2], 255, 4);
    EXPECT_EQ(pictures[3].at(15, 15)[3], 0);
}

// A file that fails to be written (here past the process's file-size limit, as on a disk that is
// full) takes nothing more: once a write has failed, every later write, of any stream, fails with
// that same error without reaching the library, which otherwise goes on taking the packets of the
// stages that have not failed yet (and complains of a packet written again after its failure).
TEST(MediaCore, AMuxerStopsAtItsFirstFailedWrite) {
    test::TempDir dir;
    fx::MovieSpec spec;
    spec.seconds = 2;
    spec.audio.push_back({});
    fx::makeMovie(dir / "source.mov", spec);
    media::InputFormatPtr source = media::openInput((dir / "source.mov").string());
    std::vector<log::Entry> entries;
    log::Sink previous = log::setSink([&](const log::Entry& e) { entries.push_back(e); });
    {
        const test::FileSizeLimit limit(256 << 10);
        media::Muxer muxer(dir / "out.mov", "mov", {.inPlace = true});
        for (unsigned i = 0; i < source->nb_streams; ++i) {
            AVStream* stream = muxer.addStream();
            avcodec_parameters_copy(stream->codecpar, source->streams[i]->codecpar);
            stream->codecpar->codec_tag = 0;
            stream->time_base = source->streams[i]->time_base;
        }
        muxer.open();
        // The source's packets over and over (each round 3 s later: past its end), as long as it takes.
        std::vector<media::PacketPtr> packets;
        for (media::PacketPtr p = media::makePacket(); av_read_frame(source.get(), p.get()) >= 0;
             p = media::makePacket())
            packets.push_back(std::move(p));
        ASSERT_FALSE(packets.empty());
        const auto write = [&](std::size_t n) {
            const AVPacket& original = *packets[n % packets.size()];
            const AVRational base = source->streams[original.stream_index]->time_base;
            const int64_t shift = av_rescale_q(static_cast<int64_t>(n / packets.size()) * 3, {1, 1}, base);
            media::PacketPtr copy = media::makePacket();
            av_packet_ref(copy.get(), &original);
            copy->pts += shift;
            copy->dts += shift;
            muxer.write(copy.get(), copy->stream_index, base);
        };
        std::size_t n = 0;
        std::string failure;
        for (; n < 100000 && failure.empty(); ++n) {
            try {
                write(n);
            } catch (const media::WriteError& e) {
                failure = e.what();
            }
        }
        ASSERT_EQ(failure, "Could not write " + (dir / "out.mov").string() + ": File too large");
        const std::size_t entriesAtTheFailure = entries.size();
        // Both streams go on, each with its next packet, and the failed one is tried again.
        int refused = 0;
        for (std::size_t later = n - 1; later < n + 40; ++later) {
            try {
                write(later);
            } catch (const media::WriteError& e) {
                EXPECT_EQ(e.what(), failure);
                EXPECT_EQ(e.reason(), "File too large");
                ++refused;
            }
        }
        EXPECT_EQ(refused, 41) << "writes taken after the file had failed";
        EXPECT_EQ(entries.size(), entriesAtTheFailure) << entries.back().message;
    }
    log::setSink(previous);
}

TEST(MediaCore, AnUnfinishedWriterLeavesNoFileBehind) {
    test::TempDir dir;
    {
        media::MovieWriter writer(dir / "out.mov");
        writer.addVideo({.codec = media::VideoCodec::H264, .width = 32, .height = 32, .timeBase = {1, 25}});
        writer.start();
        media::ImagePool pool(32, 32);
        writer.submitVideo(solid(pool, 0xff000000), 0);
    }
    EXPECT_EQ(filesIn(dir.path()), 0);
    {
        media::MovieWriter writer(dir / "out.mov");
        writer.addVideo({.codec = media::VideoCodec::H264, .width = 32, .height = 32, .timeBase = {1, 25}});
        writer.start();
        writer.cancel();
        EXPECT_THROW(writer.finish(), media::CancelledError);
    }
    EXPECT_EQ(filesIn(dir.path()), 0);
}

TEST(MediaCore, ProResSplicedPicturesAreByteForByteTheWholeCoding) {
    // Odd sizes: a partial macroblock row and column, and narrower slices at the end of each row.
    const int w = 330, h = 170;
    const AVCodec* codec = avcodec_find_encoder_by_name("prores_aw");
    ASSERT_TRUE(codec);
    auto open = [&] {
        media::CodecContextPtr c(avcodec_alloc_context3(codec));
        c->width = w;
        c->height = h;
        c->time_base = {1, 25};
        c->pix_fmt = AV_PIX_FMT_YUVA444P10LE;
        c->profile = FF_PROFILE_PRORES_4444;
        c->color_primaries = AVCOL_PRI_BT709;
        c->color_trc = AVCOL_TRC_BT709;
        c->colorspace = AVCOL_SPC_BT709;
        c->color_range = AVCOL_RANGE_MPEG;
        c->thread_count = 1;
        media::check(avcodec_open2(c.get(), codec, nullptr), "open");
        return c;
    };
    media::CodecContextPtr settings = open();
    media::ProResSplicer splicer(settings.get(), codec);
    media::CodecContextPtr whole = open();
    media::FromBgraConverter converter;

    auto paint = [&](media::Image& image, int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                reinterpret_cast<uint32_t*>(image.row(y))[x] =
                    0x80000000u | ((x * 7 + y * 13) & 0xff) << 16 | (y & 0xff);
    };
    struct Case {
        const char* name;
        std::vector<std::array<int, 4>> rects;
    } cases[] = {
        {"empty", {}},
        {"a cursor in the middle", {{{150, 70, 190, 110}}}},
        {"touching the right and bottom edges", {{{300, 150, 330, 170}}}},
        {"top-left corner", {{{0, 0, 20, 20}}}},
        {"two corners", {{{0, 0, 10, 10}}, {{320, 160, 330, 170}}}},
        {"everything", {{{0, 0, w, h}}}},
    };
    int64_t pts = 0;
    for (const auto& c : cases) {
        media::Image image(w, h);
        image.fill(0);
        for (const auto& r : c.rects) paint(image, r[0], r[1], r[2], r[3]);
        media::PacketPtr spliced = splicer.encode(image, pts);

        media::FramePtr frame = media::makeFrame();
        frame->format = AV_PIX_FMT_YUVA444P10LE;
        frame->width = w;
        frame->height = h;
        frame->color_primaries = AVCOL_PRI_BT709;
        frame->color_trc = AVCOL_TRC_BT709;
        frame->colorspace = AVCOL_SPC_BT709;
        frame->color_range = AVCOL_RANGE_MPEG;
        ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
        converter.convert(image, frame.get());
        frame->pts = pts++;
        ASSERT_GE(avcodec_send_frame(whole.get(), frame.get()), 0);
        media::PacketPtr expected = media::makePacket();
        ASSERT_GE(avcodec_receive_packet(whole.get(), expected.get()), 0);
        ASSERT_EQ(spliced->size, expected->size) << c.name;
        int first = -1;
        for (int i = 0; i < expected->size && first < 0; ++i)
            if (spliced->data[i] != expected->data[i]) first = i;
        EXPECT_EQ(first, -1) << c.name;
    }
    EXPECT_GE(splicer.splicedPictures(), 3);
}

// An export's stderr holds none of the library's statistics (libx264's frame and bit-rate
// summary, the AAC encoder's "Qavg"); the library's warnings and errors go through our log, one
// entry per line, named after the component that said them.
TEST(MediaCore, TheLibrarysChatterStaysOffStderrAndItsWarningsGoThroughTheLog) {
    test::TempDir dir;
    testing::internal::CaptureStderr();
    {
        media::MovieWriter writer(dir / "out.mp4", "mp4");
        writer.addVideo({.codec = media::VideoCodec::H264, .width = 160, .height = 90, .timeBase = {1, 25}});
        writer.addAudio({});
        writer.start();
        media::ImagePool pool(160, 90);
        for (int i = 0; i < 25; ++i) writer.submitVideo(solid(pool, 0xff000000u | (i * 0x0a0b0c)), i);
        std::vector<float> tone(48000 * 2);
        for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * static_cast<float>(std::sin(i * 0.03));
        writer.writeAudio(tone.data(), 48000);
        writer.finish();
    }
    const std::string exportStderr = testing::internal::GetCapturedStderr();
    EXPECT_EQ(exportStderr, "") << exportStderr;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "out.mp4"));

    std::vector<log::Entry> entries;
    log::Sink previous = log::setSink([&](const log::Entry& e) { entries.push_back(e); });
    AVCodecContext* encoder = avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_AAC));
    av_log(nullptr, AV_LOG_INFO, "statistics nobody asked for\n");
    av_log(nullptr, AV_LOG_WARNING, "a warning about %d things\n", 3);
    av_log(encoder, AV_LOG_ERROR, "an error ");
    av_log(encoder, AV_LOG_ERROR, "in two pieces\n");
    avcodec_free_context(&encoder);
    log::setSink(previous);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].category, "media");
    EXPECT_EQ(entries[0].message, "⚠️ FFmpeg: a warning about 3 things");
    EXPECT_EQ(entries[1].message, "❌ FFmpeg aac: an error in two pieces");
}

// What the library says every time about our own choices stays off stderr: the muxer of an .m4a
// file sees the name it writes (its temporary name keeps the extension), and the palette's
// repeated colours and the AAC encoder's queue at closing go to the log at the debug level, shown
// on stderr only with $VISTREL_DEBUG_LOG set.
TEST(MediaCore, ExpectedRemarksOfTheLibraryAreDebugEntries) {
    test::TempDir dir;
    std::vector<log::Entry> entries;
    log::Sink previous = log::setSink([&](const log::Entry& e) { entries.push_back(e); });
    {
        media::MovieWriter writer(dir / "mix.m4a", "ipod");
        writer.addAudio({});
        writer.start();
        std::vector<float> tone(48000 * 2, 0.1f);
        writer.writeAudio(tone.data(), 48000);
        writer.finish();
    }
    EXPECT_TRUE(entries.empty()) << entries.front().message;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "mix.m4a"));

    static const AVClass paletteClass = [] {
        AVClass c{};
        c.class_name = "AVFilter";
        c.item_name = [](void*) { return "palettegen"; };
        c.version = LIBAVUTIL_VERSION_INT;
        return c;
    }();
    struct {
        const AVClass* type = &paletteClass;
    } palette;
    AVCodecContext* encoder = avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_AAC));
    av_log(&palette, AV_LOG_WARNING, "Dupped color: FF1E1E1E\n");
    av_log(encoder, AV_LOG_WARNING, "2 frames left in the queue on closing\n");
    av_log(encoder, AV_LOG_WARNING, "Too many bits per frame requested\n");
    avcodec_free_context(&encoder);
    log::setSink(previous);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].message, "⚠️ FFmpeg palettegen: Dupped color: FF1E1E1E");
    EXPECT_EQ(entries[0].level, log::Level::debug);
    EXPECT_EQ(entries[1].message, "⚠️ FFmpeg aac: 2 frames left in the queue on closing");
    EXPECT_EQ(entries[1].level, log::Level::debug);
    EXPECT_EQ(entries[2].level, log::Level::standard);  // any other warning is shown

    testing::internal::CaptureStderr();
    log::detail(log::kSubsystem, "media", "hidden");
    setenv("VISTREL_DEBUG_LOG", "1", 1);
    log::detail(log::kSubsystem, "media", "shown");
    unsetenv("VISTREL_DEBUG_LOG");
    log::debug(log::kSubsystem, "media", "always");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "shown\nalways\n");
}
