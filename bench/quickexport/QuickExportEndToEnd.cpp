// A user's quick export end to end, beside ffmpeg doing comparable work in one filter graph, for
// two recordings of 1920×1080 at 60 fps:
//   changing  every picture differs (a 60 fps HEVC screen.mov of ffmpeg's testsrc2);
//   still     a still screen: the capture writes only the pictures that changed, so screen.mov
//             holds two pictures (at 0 s and at the stop), and the export builds all 60 a second.
// Each recording folder is generated first (not timed): screen.mov in HEVC (4:2:0, tagged BT.709
// limited range, a 90 kHz time base, as the capture writes it) with AAC audio
// (VISTREL_BENCH_SECONDS long, default 30 s), a 120 Hz cursor.json that moves along a Lissajous
// path and clicks every 3 s, and recording_info.json for a 1920×1080 display recorded at 60 fps.
// Then, each in its own child process so that each peak memory is its own:
//   vistrel  QuickExportService::exportMovie with the default settings plus zoom (cursor burnt
//            in, audio mixed down, zoom on the clicks); the time of each stage is read from the
//            progress texts;
//   ffmpeg   one run: the still screen's pictures held to 60 fps (fps filter), a cursor sprite
//            overlaid along the same path, crop + scale (a 2× zoom that follows the cursor),
//            libx264 veryfast High at 40 Mbit/s, audio copied.
// Prints wall time, real-time factor, the stages (wall and CPU time) and the peak resident memory
// and minor page faults of each, and the ratio of the wall times. The export runs under the
// application's memory policy (VISTREL_BENCH_MALLOC=glibc: under glibc's own thresholds, see
// ProcessMemoryPolicy.h).
//
// Run: build/bench/quickexport/quickexport_endtoend [changing|still]   (both without an argument;
//      needs ffmpeg with libx265 on PATH). VISTREL_BENCH_SECONDS=10 for shorter recordings;
//      VISTREL_BENCH_DIR=<folder> works there and keeps it, reusing the screen.mov files found
//      there (generating HEVC is slow).

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProcessMemoryPolicy.h"
#include "ProcessUsage.h"
#include "core/editor/CursorMetadata.h"
#include "core/export/quickexport/QuickExportService.h"
#include "core/recording/RecordingFolder.h"
#include "core/recording/RecordingInfo.h"
#include "core/support/AtomicFile.h"
#include "core/support/Cores.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

int benchSeconds() {
    const char* text = std::getenv("VISTREL_BENCH_SECONDS");
    const int s = text ? std::atoi(text) : 30;
    return s > 0 ? s : 30;
}

// The cursor's path in pixels from the top left, as an ffmpeg expression of t and as numbers.
const char* const kPathX = "960+700*sin(0.9*t)";
const char* const kPathY = "540+380*sin(1.3*t)";
double pathX(double t) { return 960 + 700 * std::sin(0.9 * t); }
double pathY(double t) { return 540 + 380 * std::sin(1.3 * t); }

struct ChildResult {
    double seconds = 0;
    double cpuSeconds = 0;  // user + system of the child and the children it waited for
    long peakKilobytes = 0;
    long minorFaults = 0;
    int status = 0;
};

// Runs `body` in a child process; its wall time and its own peak resident memory.
template <typename Body>
ChildResult inChild(Body body) {
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        int code = 0;
        try {
            code = body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "failed: %s\n", e.what());
            code = 1;
        }
        std::fflush(stdout);
        _exit(code);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const auto cpu = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; };
    return {std::chrono::duration<double>(Clock::now() - start).count(),
            cpu(usage.ru_utime) + cpu(usage.ru_stime), usage.ru_maxrss, usage.ru_minflt,
            WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

int shell(const std::string& command) { return std::system(command.c_str()) == 0 ? 0 : 1; }

// The screen movie: every picture of testsrc2, or (still) only its first picture and the one
// the capture repeats at the stop, 1/60 s before the end.
std::string makeScreenMovie(const fs::path& movie, bool still) {
    const std::string d = std::to_string(benchSeconds());
    const std::string lastPicture = std::to_string(benchSeconds() * 60 - 1);
    const std::string pictures =
        still ? " -vf \"select='eq(n\\,0)+eq(n\\," + lastPicture + ")'\" -fps_mode passthrough" : "";
    return "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=1920x1080:r=60:d=" + d +
           " -f lavfi -i sine=f=440:r=48000:d=" + d + pictures +
           " -c:v libx265 -preset ultrafast -x265-params log-level=error -tag:v hvc1 -pix_fmt yuv420p"
           " -color_primaries bt709 -color_trc bt709 -colorspace bt709 -color_range tv"
           " -video_track_timescale 90000 -c:a aac -b:a 128k -ac 2 '" +
           movie.string() + "'";
}

void makeRecordingFolder(const fs::path& folder, bool still) {
    fs::create_directories(folder);
    const vistrel::recording::RecordingFolder files{folder};
    if (!fs::exists(files.screenMovie()) && shell(makeScreenMovie(files.screenMovie(), still)) != 0)
        throw std::runtime_error("could not generate screen.mov");

    vistrel::CursorMetadata track;
    for (int i = 0; i <= benchSeconds() * 120; ++i) {
        vistrel::CursorMetadata::CursorFrame f;
        f.timestamp = i / 120.0;
        // Screen points with the origin at the bottom left.
        f.position = {pathX(f.timestamp), kHeight - pathY(f.timestamp)};
        f.isClicking = i % 360 == 180;  // a click every 3 s
        track.frames.push_back(f);
    }
    track.write(files.cursorTrack());

    vistrel::RecordingInfo info;
    info.displayID = 1;
    info.displayWidth = kWidth;
    info.displayHeight = kHeight;
    info.screenBounds = {{0, 0}, {kWidth, kHeight}};
    info.frameRate = 60;
    vistrel::writeFileAtomically(files.recordingInfo(), vistrel::encodeRecordingInfo(info));
}

// The process's peak resident memory until now (VmHWM).
long peakKilobytesSoFar() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int exportWithVistrel(const fs::path& folder, int argc, char** argv) {
    std::printf("  under %s\n", vistrel::bench::applyProcessMemoryPolicy());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    vistrel::TimelineExportSettings settings;
    vistrel::QuickExportSettings quick;
    quick.applyZoom = true;
    // Wall and CPU time (every thread of the process) of each stage: on a loaded machine the CPU
    // time says more about the work than the wall time.
    std::string stage;
    auto stageStart = Clock::now();
    double stageCpu = cpuSeconds();
    const auto endStage = [&] {
        if (stage.empty()) return;
        std::printf("  stage %-20s wall %7.2f s   cpu %7.2f s   peak so far %5ld MB\n", stage.c_str(),
                    std::chrono::duration<double>(Clock::now() - stageStart).count(), cpuSeconds() - stageCpu,
                    peakKilobytesSoFar() / 1024);
    };
    const auto result = vistrel::QuickExportService().exportMovie(
        folder, settings, quick, {}, [&](double, const std::string& text) {
            const std::string name = text.substr(0, std::min(text.find(':'), text.find("…")));
            if (name == stage) return;
            endStage();
            stage = name;
            stageStart = Clock::now();
            stageCpu = cpuSeconds();
        });
    endStage();
    for (const std::string& warning : result.warnings) std::printf("  warning: %s\n", warning.c_str());
    std::printf("  output %s, %.2f s of movie\n", result.outputURL.filename().c_str(), result.duration);
    return 0;
}

int exportWithFfmpeg(const fs::path& folder) {
    // The sprite: a 24×36 white arrow-sized box with a dark edge; the zoom: a 960×540 window that
    // follows the cursor, scaled back up to 1920×1080; the screen's pictures held to 60 fps.
    const std::string graph = std::string("[0:v]fps=60[s];[1:v]format=rgba[c];[s][c]overlay=x='") + kPathX +
                              "':y='" + kPathY + "':eval=frame[o];[o]crop=960:540:x='clip(" + kPathX +
                              "-480,0,960)':y='clip(" + kPathY + "-270,0,540)',scale=1920:1080[v]";
    return shell("ffmpeg -hide_banner -loglevel error -y -i '" + (folder / "screen.mov").string() +
                 "' -f lavfi -i color=c=white:s=24x36:r=60,drawbox=c=black:t=2 -filter_complex \"" + graph +
                 "\" -map '[v]' -map 0:a -shortest -c:v libx264 -preset veryfast -profile:v high -b:v 40M "
                 "-c:a copy '" +
                 (folder.parent_path() / "ffmpeg.mp4").string() + "'");
}

void report(const char* who, const ChildResult& r) {
    const double movie = benchSeconds();
    std::printf(
        "%-8s wall %7.2f s   real-time factor %5.2f×   CPU %7.1f s   peak memory %6.0f MB   minor faults "
        "%5.0f k%s\n",
        who, r.seconds, movie / r.seconds, r.cpuSeconds, r.peakKilobytes / 1024.0, r.minorFaults / 1000.0,
        r.status == 0 ? "" : "   (FAILED)");
}

struct Figures {
    ChildResult ours, peer;
};

Figures runCase(const fs::path& work, const char* name, bool still, int argc, char** argv) {
    const fs::path folder = work / name / "Recording_2026-01-01T10-00-00Z";
    std::printf("\n%s: %d s of 1920x1080 at 60 fps HEVC + AAC%s, cursor 120 Hz with clicks; %u cores\n", name,
                benchSeconds(), still ? " (2 pictures: a still screen)" : "", vistrel::usableCores());
    makeRecordingFolder(folder, still);
    std::printf("vistrel  (QuickExportService::exportMovie, default settings + zoom)\n");
    std::fflush(stdout);
    Figures f;
    f.ours = inChild([&] { return exportWithVistrel(folder, argc, argv); });
    f.peer = inChild([&] { return exportWithFfmpeg(folder); });
    report("vistrel", f.ours);
    report("ffmpeg", f.peer);
    std::printf("ratio    vistrel / ffmpeg %.2f\n", f.ours.seconds / f.peer.seconds);
    std::fflush(stdout);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    if (!only.empty() && only != "changing" && only != "still") {
        std::fprintf(stderr, "usage: %s [changing|still]\n", argv[0]);
        return 2;
    }
    const char* kept = std::getenv("VISTREL_BENCH_DIR");
    const fs::path work =
        kept ? fs::path(kept)
             : fs::temp_directory_path() / ("vistrel_quickexport_e2e_" + std::to_string(::getpid()));
    bool ok = true;
    for (const auto& [name, still] : {std::pair{"changing", false}, std::pair{"still", true}}) {
        if (!only.empty() && only != name) continue;
        const Figures f = runCase(work, name, still, argc, argv);
        ok = ok && f.ours.status == 0 && f.peer.status == 0;
    }
    if (!kept) {
        std::error_code ignored;
        fs::remove_all(work, ignored);
    }
    return ok ? 0 : 1;
}
