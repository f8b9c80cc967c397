// The quick-export compositor against an ffmpeg filter graph doing comparable work, side by side:
//   a synthetic 1920×1080, 60 fps recording (VISTREL_BENCH_SECONDS, default 30 s) with AAC audio,
//   a 1280×720 webcam movie, zoom regions with ramps, a gradient background, captions;
//   ffmpeg: scale + pad + overlay of the webcam + drawtext, libx264 with the same preset and bit
//   rate, audio copied.
// Also the stages on their own: decoding the recording, composing one frame on one thread, and
// decoding + encoding without composition.
// Run: build-*/bench/quickexport/quickexport_bench  (needs ffmpeg on PATH; works in a temporary folder)

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "TempDir.h"
#include "core/export/quickexport/QuickExportCompositor.h"
#include "core/media/FrameReader.h"
#include "core/media/Image.h"
#include "core/media/MovieWriter.h"

#include "RunBenchmarks.h"

namespace fs = std::filesystem;
using vistrel::QuickExportCompositor;

namespace {

int benchSeconds() {
    const char* text = std::getenv("VISTREL_BENCH_SECONDS");
    const int s = text ? std::atoi(text) : 30;
    return s > 0 ? s : 30;
}

// Removed with everything in it when the run ends.
const fs::path& workDir() {
    static const vistrel::test::TempDir dir;
    return dir.path();
}

void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

const fs::path& screenMovie() {
    static fs::path path = [] {
        fs::path p = workDir() / "screen.mov";
        const std::string d = std::to_string(benchSeconds());
        run("ffmpeg -y -f lavfi -i testsrc2=s=1920x1080:r=60:d=" + d + " -f lavfi -i sine=f=440:r=48000:d=" +
            d + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -ac 2 '" + p.string() + "'");
        return p;
    }();
    return path;
}

const fs::path& webcamMovie() {
    static fs::path path = [] {
        fs::path p = workDir() / "webcam.mov";
        run("ffmpeg -y -f lavfi -i testsrc=s=1280x720:r=30:d=" + std::to_string(benchSeconds()) +
            " -c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + p.string() + "'");
        return p;
    }();
    return path;
}

QuickExportCompositor::Configuration configuration() {
    QuickExportCompositor::Configuration c;
    c.outputSize = {1920, 1080};
    c.fileType = QuickExportCompositor::FileType::mpeg4;
    c.videoBitRate = 40'000'000;
    for (int start = 1; start + 3 < benchSeconds(); start += 5) {
        vistrel::ZoomRegion r;
        r.startTime = start;
        r.endTime = start + 3;
        r.zoomLevel = 2;
        r.zoomInDuration = 0.4;
        r.zoomOutDuration = 0.4;
        r.targetCenter = {0.3 + 0.05 * (start % 7), 0.6};
        c.zoomRegions.push_back(r);
    }
    c.backgroundStyle = vistrel::BackgroundStyle::gradient;
    c.backgroundColor = {0.09, 0.10, 0.13, 1};
    c.backgroundGradientStartColor = {0.16, 0.22, 0.55, 1};
    c.backgroundGradientEndColor = {0.72, 0.31, 0.52, 1};
    c.paddingScale = 0.9;
    c.webcamURL = webcamMovie();
    c.webcamPosition = vistrel::WebcamPosition::bottomRight;
    c.webcamScale = 0.15;
    c.webcamRoundCorners = true;
    for (int start = 0; start < benchSeconds(); start += 3)
        c.captionCues.push_back(
            {double(start), 2.5, "Caption number " + std::to_string(start / 3) + " of the demo"});
    return c;
}

// state.range(0) == 0: every option off (frames copied through), 1: zoom, background, webcam, captions.
void BM_QuickExport_Vistrel(benchmark::State& state) {
    const fs::path source = screenMovie(), out = workDir() / "vistrel.mp4";
    webcamMovie();
    QuickExportCompositor::RenderStats stats;
    for (auto _ : state) {
        QuickExportCompositor::Configuration c = configuration();
        if (state.range(0) == 0) {
            c.zoomRegions.clear();
            c.backgroundStyle = vistrel::BackgroundStyle::none;
            c.webcamURL.reset();
            c.captionCues.clear();
        }
        QuickExportCompositor compositor(c);
        compositor.render(source, out);
        stats = compositor.lastRenderStats();
    }
    state.counters["fps"] = stats.frames / stats.wallSeconds;
    state.counters["frames"] = double(stats.frames);
    state.counters["workers"] = stats.composeThreads;
    state.counters["compose_busy_s"] = stats.composeBusy;
    state.counters["wait_decode_s"] = stats.waitingForDecoder;
    state.counters["wait_compose_s"] = stats.waitingForCompose;
    state.counters["wait_encode_s"] = stats.waitingForEncoder;
    state.counters["decodeQ_hw"] = double(stats.decodeQueueHighWater);
    state.counters["encodeQ_hw"] = double(stats.encodeQueueHighWater);
}

void BM_QuickExport_FfmpegFilterGraph(benchmark::State& state) {
    const fs::path source = screenMovie(), webcam = webcamMovie(), out = workDir() / "ffmpeg.mp4";
    const std::string graph =
        "[0:v]scale=1728:972[s];[s]pad=1920:1080:96:54:color=0x29388c[p];[1:v]scale=288:162[w];"
        "[p][w]overlay=W-w-38:H-h-38[o];[o]drawtext=fontfile=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:"
        "text='Caption number 1 of the "
        "demo':fontsize=45:fontcolor=white:box=1:boxcolor=black@0.65:boxborderw=18:"
        "x=(w-tw)/2:y=h-th-80[v]";
    for (auto _ : state) {
        run("ffmpeg -y -i '" + source.string() + "' -i '" + webcam.string() + "' -filter_complex \"" + graph +
            "\" -map '[v]' -map 0:a -c:v libx264 -preset veryfast -profile:v high -b:v 40M -c:a copy '" +
            out.string() + "'");
    }
    state.counters["fps"] = benchmark::Counter(60.0 * benchSeconds(), benchmark::Counter::kIsRate);
}

// Decoding alone: the reader thread's pace with nobody waiting on the other side.
void BM_Stage_Decode(benchmark::State& state) {
    const fs::path source = screenMovie();
    int64_t frames = 0;
    for (auto _ : state) {
        vistrel::media::FrameReader reader(source);
        while (auto frame = reader.next()) ++frames;
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

// One frame composed on one thread (zoomed mid-ramp, background, webcam inset, caption).
void BM_Stage_ComposeOneThread(benchmark::State& state) {
    QuickExportCompositor compositor(configuration());
    compositor.backgroundImage = compositor.makeBackgroundImage(1920, 1080);
    vistrel::media::Image source(1920, 1080), output(1920, 1080), webcam(288, 162);
    source.fill(0xff336699);
    webcam.fill(0xff993366);
    const vistrel::Rect inset = compositor.webcamRect(1920, 1080, 1280, 720);
    compositor.roundWebcamCorners(webcam, inset);
    QPoint origin;
    const QImage caption =
        QuickExportCompositor::drawCaption("Caption number 1 of the demo", 1920, 1080, &origin);
    QuickExportCompositor::Overlays overlays{&webcam, inset, &caption, origin};
    for (auto _ : state) compositor.composeFrame(source, 1.2, overlays, output);
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Decoding and H.264 encoding at the same settings, nothing composed.
void BM_Stage_DecodeEncode(benchmark::State& state) {
    const fs::path source = screenMovie();
    int64_t frames = 0;
    for (auto _ : state) {
        vistrel::media::FrameReader reader(source);
        vistrel::media::MovieWriter writer(workDir() / "transcode.mp4", "mp4");
        vistrel::media::VideoOutput output;
        output.width = 1920;
        output.height = 1080;
        output.timeBase = reader.facts().video->timeBase;
        output.frameRate = reader.facts().video->frameRate;
        output.bitRate = 40'000'000;
        output.preset = "veryfast";
        writer.addVideo(output);
        writer.start();
        while (auto frame = reader.next()) {
            writer.submitVideo(std::move(frame->image), frame->pts);
            ++frames;
        }
        writer.finish();
    }
    state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_QuickExport_Vistrel)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_QuickExport_FfmpegFilterGraph)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Stage_Decode)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Stage_ComposeOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Stage_DecodeEncode)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // fonts for the captions
    return vistrel::bench::runBenchmarks(argc, argv);
}
