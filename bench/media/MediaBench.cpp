// Side-by-side timings of the media renderers against the ffmpeg command line doing the same work:
//   cursor layer: 1920×1080, 10 s at 50 fps (500 frames) of a moving, clicking cursor, ProRes 4444
//                 vs ffmpeg encoding 500 transparent 1920×1080 frames with prores_aw 4444;
//   GIF:          a 10 s 1080p movie at 12 fps, 960 px wide, palettegen/paletteuse, vs ffmpeg.
//   preview:      one picture of a 1080p60 HEVC movie with a key frame every 2 s (as screen.mov),
//                 at four times spread over the GOPs, scaled to 1280×720 (readPictureAt, the
//                 editor's preview) vs `ffmpeg -ss t -i … -frames:v 1` doing the same.
// Ours report the process's CPU seconds (every thread) and minor page faults per iteration, and run
// under the application's memory policy (VISTREL_BENCH_MALLOC=glibc: under glibc's own
// thresholds, see ProcessMemoryPolicy.h).
// Run: build-*/bench/media/media_bench  (needs ffmpeg on PATH; writes into a temporary folder)

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "TempDir.h"
#include "core/export/cursor/CursorVideoRenderer.h"
#include "core/export/gif/GIFExporter.h"
#include "core/media/StillPicture.h"

#include "ProcessMemoryPolicy.h"
#include "ProcessUsage.h"
#include "RunBenchmarks.h"

namespace fs = std::filesystem;
using namespace vistrel;

namespace {

// Removed with everything in it when the run ends.
const fs::path& workDir() {
    static const vistrel::test::TempDir dir;
    return dir.path();
}

void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

// The process's CPU seconds and minor page faults from its making to report(), per iteration.
class UsageCounters {
public:
    void report(benchmark::State& state) const {
        const double n = static_cast<double>(state.iterations());
        state.counters["cpu_s"] = (cpuSeconds() - cpu_) / n;
        state.counters["minor_faults"] = static_cast<double>(minorFaults() - faults_) / n;
    }

private:
    double cpu_ = cpuSeconds();
    long faults_ = minorFaults();
};

// A cursor that moves between points, rests, clicks and presses shortcuts, sampled at 60 Hz.
CursorMetadata benchTrack() {
    CursorMetadata track;
    const Point stops[] = {{200, 900}, {1500, 300}, {900, 600}, {300, 200}, {1700, 950}, {1000, 500}};
    double t = 0;
    for (size_t s = 0; s + 1 < std::size(stops); ++s) {
        for (int i = 0; i < 60; ++i, t += 1.0 / 60) {  // 1 s of movement
            double f = i / 60.0;
            CursorMetadata::CursorFrame frame;
            frame.timestamp = t;
            frame.position = {stops[s].x + (stops[s + 1].x - stops[s].x) * f,
                              stops[s].y + (stops[s + 1].y - stops[s].y) * f};
            track.frames.push_back(frame);
        }
        for (int i = 0; i < 60; ++i, t += 1.0 / 60) {  // 1 s of rest with a click
            CursorMetadata::CursorFrame frame;
            frame.timestamp = t;
            frame.position = stops[s + 1];
            frame.isClicking = i == 5;
            track.frames.push_back(frame);
        }
    }
    return track;
}

void BM_CursorLayer_Vistrel(benchmark::State& state) {
    fs::path out = workDir() / "cursor.mov";
    std::ofstream(workDir() / "keyboard_events.json")
        << R"({"events":[{"timestamp":1.5,"combo":"Ctrl+C"},{"timestamp":4.2,"combo":"Ctrl+V"},{"timestamp":7,"combo":"Ctrl+S"}]})";
    CursorMetadata track = benchTrack();
    const UsageCounters usage;
    for (auto _ : state) {
        CursorVideoRenderer::Configuration config;
        config.screenBounds = Rect{{0, 0}, {1920, 1080}};
        CursorVideoRenderer renderer(config);
        renderer.render(track, 10.0, out);
    }
    usage.report(state);
    state.counters["frames_per_s"] =
        benchmark::Counter(500.0 * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
}

void BM_CursorLayer_Ffmpeg(benchmark::State& state) {
    fs::path out = workDir() / "ffmpeg_cursor.mov";
    for (auto _ : state)
        run("ffmpeg -y -f lavfi -i color=c=black@0.0:s=1920x1080:r=50,format=rgba -frames:v 500 -c:v "
            "prores_aw "
            "-profile:v 4 -pix_fmt yuva444p10le '" +
            out.string() + "'");
    state.counters["frames_per_s"] =
        benchmark::Counter(500.0 * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
}

fs::path gifSource() {
    fs::path source = workDir() / "screen1080.mov";
    if (!fs::exists(source))
        run("ffmpeg -y -f lavfi -i testsrc2=s=1920x1080:r=30:d=10 -c:v libx264 -preset veryfast -pix_fmt "
            "yuv420p '" +
            source.string() + "'");
    return source;
}

void BM_Gif_Vistrel(benchmark::State& state) {
    fs::path source = gifSource(), out = workDir() / "vistrel.gif";
    const UsageCounters usage;
    for (auto _ : state) GIFExporter::exportGIF(source, out, {});
    usage.report(state);
    state.counters["MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
}

void BM_Gif_Ffmpeg(benchmark::State& state) {
    fs::path source = gifSource(), out = workDir() / "ffmpeg.gif";
    for (auto _ : state)
        run("ffmpeg -y -i '" + source.string() +
            "' -vf "
            "'fps=12,scale=960:-1:flags=bicubic,split[a][b];[a]palettegen=stats_mode=full[p];[b][p]"
            "paletteuse' "
            "-loop 0 '" +
            out.string() + "'");
    state.counters["MB"] = static_cast<double>(fs::file_size(out)) / 1e6;
}

fs::path previewSource() {
    static fs::path movie = [] {
        fs::path m = workDir() / "screen.mov";
        run("ffmpeg -y -f lavfi -i testsrc2=size=1920x1080:rate=60:duration=6 -c:v libx265 -preset veryfast "
            "-x265-params keyint=120:min-keyint=120:log-level=error -pix_fmt yuv420p '" +
            m.string() + "'");
        return m;
    }();
    return movie;
}

constexpr double previewTimes[] = {0.1, 1.95, 3.3, 5.9};

// One iteration: the four pictures.
void BM_PreviewPicture_Vistrel(benchmark::State& state) {
    const fs::path movie = previewSource();
    const UsageCounters usage;
    for (auto _ : state)
        for (double t : previewTimes) benchmark::DoNotOptimize(media::readPictureAt(movie, t, 1280, 720));
    usage.report(state);
}

void BM_PreviewPicture_Ffmpeg(benchmark::State& state) {
    const fs::path movie = previewSource();
    for (auto _ : state)
        for (double t : previewTimes)
            run("ffmpeg -y -ss " + std::to_string(t) + " -i '" + movie.string() +
                "' -frames:v 1 -vf scale=1280:720 -pix_fmt bgra -f rawvideo -");
}

}  // namespace

BENCHMARK(BM_PreviewPicture_Vistrel)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PreviewPicture_Ffmpeg)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CursorLayer_Vistrel)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CursorLayer_Ffmpeg)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Gif_Vistrel)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Gif_Ffmpeg)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    std::printf("under %s\n", vistrel::bench::applyProcessMemoryPolicy());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);  // fonts for the shortcut badges
    return vistrel::bench::runBenchmarks(argc, argv);
}
