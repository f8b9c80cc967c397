// What the export window's preview costs to read a recording, under glibc's own malloc thresholds
// and under the process's memory policy (setMemoryPolicy, as the application's main sets it),
// side by side. The recording: a generated 10 s 1920×1080 screen movie at 30 fps (300
// pictures; HEVC 4:2:0 as the capture writes it, a key frame every 2 s). Two ways of reading it:
//   read  a FrameReader as the preview opens one (scaled to 960 wide, two decoder threads, a queue
//         of three), every picture copied once into a QImage, as fast as it decodes;
//   play  the PreviewPlayer itself playing the movie from its start to its end (in real time: the
//         wall clock drives it, the movie having no sound), its pictures delivered to the main
//         thread;
//   scrub the PreviewPlayer under a drag of its scrub bar's handle: the handle moved 0.1 s of the
//         movie every 30 ms from its start to 9.9 s (the key picture at each place shown), then
//         dropped there (the picture at that time shown).
// Each run is a child process of its own that sets the policy before any thread starts, or leaves
// glibc's thresholds (VISTREL_BENCH_MALLOC=glibc, see ProcessMemoryPolicy.h); the two alternate,
// round after round. Prints each run's CPU time (user + system, every thread)
// and minor page faults over the reading alone, then the range of each and their ratio.
//
// Run: build/bench/views_export/preview_reading_bench [rounds] [read|play|scrub]
//      (default 3 rounds of each; needs ffmpeg with libx265 on PATH; the movie is made in a
//      temporary folder, removed at the end)

#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ProcessMemoryPolicy.h"
#include "ProcessUsage.h"
#include "TempDir.h"
#include "core/media/FrameReader.h"
#include "views/export/PreviewPlayer.h"

namespace fs = std::filesystem;
using namespace vistrel;

namespace {

constexpr int kSeconds = 10, kRate = 30;
// What starts the child's line of figures.
constexpr char kFigures[] = "figures:";

struct Usage {
    double cpuSeconds = 0;
    long minorFaults = 0;
};

Usage usageSoFar() { return {cpuSeconds(), minorFaults()}; }

// The preview's reading: its reader options for a 1920×1080 movie and one copy of each picture.
int readAsPreview(const fs::path& movie) {
    media::FrameReaderOptions options;
    options.queueCapacity = 3;
    options.decoderThreads = 2;
    options.outputWidth = 960;
    options.outputHeight = 540;
    media::FrameReader reader(movie, options);
    int pictures = 0;
    while (std::optional<media::DecodedFrame> frame = reader.next()) {
        const media::Image& image = *frame->image;
        const QImage copy =
            QImage(image.data(), image.width(), image.height(), image.stride(), QImage::Format_RGB32).copy();
        pictures += copy.isNull() ? 0 : 1;
    }
    return pictures;
}

// The preview playing the movie through; -1 when it did not reach the end in time.
int playWithPreview(const fs::path& movie) {
    views::PreviewPlayer player;
    int pictures = 0;
    bool started = false, ended = false;
    QObject::connect(&player, &views::PreviewPlayer::frameReady, [&](const QImage& frame) {
        if (started && !frame.isNull()) ++pictures;
    });
    QObject::connect(&player, &views::PreviewPlayer::stateChanged, [&] {
        if (started && !player.isPlaying()) {
            ended = true;
            QCoreApplication::quit();
        }
    });
    QTimer::singleShot(0, [&] {
        player.open(movie);
        started = true;
        player.play();
    });
    QTimer::singleShot((kSeconds * 6 + 30) * 1000, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    return ended ? pictures : -1;
}

// The preview under a drag of its handle through the movie and a drop; -1 when the dropped picture
// did not come in time.
int scrubWithPreview(const fs::path& movie) {
    views::PreviewPlayer player;
    int pictures = 0;
    bool dropped = false, shownAfterDrop = false;
    double handle = 0;
    QTimer drag;
    QObject::connect(&player, &views::PreviewPlayer::frameReady, [&](const QImage& frame) {
        pictures += frame.isNull() ? 0 : 1;
        if (!drag.isActive() && !dropped) drag.start(30);  // the movie is open: the drag begins
        if (dropped) {
            shownAfterDrop = true;
            QCoreApplication::quit();
        }
    });
    QObject::connect(&drag, &QTimer::timeout, [&] {
        if (handle < kSeconds - 0.15) {
            player.scrub(handle += 0.1);
            return;
        }
        drag.stop();
        dropped = true;
        player.seek(handle);
    });
    QTimer::singleShot(0, [&] { player.open(movie); });
    QTimer::singleShot((kSeconds * 6 + 30) * 1000, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    return shownAfterDrop ? pictures : -1;
}

int child(int argc, char** argv) {
    bench::applyProcessMemoryPolicy();  // first, as main does
    const std::string mode = argv[2];
    const fs::path movie = argv[3];
    QCoreApplication app(argc, argv);
    const Usage before = usageSoFar();
    const int pictures = mode == "play"    ? playWithPreview(movie)
                         : mode == "scrub" ? scrubWithPreview(movie)
                                           : readAsPreview(movie);
    const Usage after = usageSoFar();
    // The preview writes its own log lines to standard output too: the figures are the line
    // that starts with kFigures.
    std::printf("%s %d %.3f %ld\n", kFigures, pictures, after.cpuSeconds - before.cpuSeconds,
                after.minorFaults - before.minorFaults);
    return pictures > 0 ? 0 : 1;
}

void makeMovie(const fs::path& movie) {
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=s=1920x1080:r=" + std::to_string(kRate) +
        ":d=" + std::to_string(kSeconds) +
        " -c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=" + std::to_string(2 * kRate) +
        " -tag:v hvc1 -pix_fmt yuv420p -color_primaries bt709 -color_trc bt709 -colorspace bt709"
        " -color_range tv -video_track_timescale 90000 '" +
        movie.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("could not generate " + movie.string());
}

struct Run {
    int pictures = 0;
    Usage usage;
};

Run runChild(const std::string& mode, const std::string& policy, const fs::path& movie) {
    const std::string command = "VISTREL_BENCH_MALLOC=" + policy + " '" +
                                fs::read_symlink("/proc/self/exe").string() + "' --child " + mode + " '" +
                                movie.string() + "'";
    FILE* out = popen(command.c_str(), "r");
    if (!out) throw std::runtime_error("could not start " + command);
    Run run;
    int read = 0;
    std::array<char, 4096> line{};
    const std::string format = std::string(kFigures) + " %d %lf %ld";
    while (std::fgets(line.data(), static_cast<int>(line.size()), out)) {
        if (std::string_view(line.data()).starts_with(kFigures))
            read = std::sscanf(line.data(), format.c_str(), &run.pictures, &run.usage.cpuSeconds,
                               &run.usage.minorFaults);
    }
    if (pclose(out) != 0 || read != 3) throw std::runtime_error("the run failed: " + command);
    return run;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--child") return child(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::vector<std::string> modes = {"read", "play", "scrub"};
    if (argc > 2) modes = {argv[2]};
    try {
        const test::TempDir work;
        const fs::path movie = work / "screen.mov";
        makeMovie(movie);
        std::printf(
            "%d s of 1920x1080 at %d fps (HEVC), read as the export window's preview; %ld cores, load %s\n",
            kSeconds, kRate, sysconf(_SC_NPROCESSORS_ONLN), loadAverage().c_str());
        const std::vector<std::pair<std::string, std::string>> policies = {
            {"glibc", "glibc's own thresholds"}, {"policy", "the process's policy"}};
        for (const std::string& mode : modes) {
            std::map<std::string, std::vector<Run>> runs;
            for (int round = 0; round < rounds; ++round) {
                for (int i = 0; i < 2; ++i) {
                    const auto& [policy, name] = policies[(round + i) % 2];
                    const Run run = runChild(mode, policy, movie);
                    runs[policy].push_back(run);
                    std::printf("%s  %-24s %3d pictures  cpu %5.2f s  %7ld minor faults\n", mode.c_str(),
                                name.c_str(), run.pictures, run.usage.cpuSeconds, run.usage.minorFaults);
                    std::fflush(stdout);
                }
            }
            auto range = [&](const std::string& policy, auto field) {
                std::vector<double> values;
                for (const Run& run : runs[policy]) values.push_back(field(run));
                std::sort(values.begin(), values.end());
                return std::array<double, 3>{values.front(), values[values.size() / 2], values.back()};
            };
            const auto cpu = [](const Run& r) { return r.usage.cpuSeconds; };
            const auto faults = [](const Run& r) { return double(r.usage.minorFaults) / 1000; };
            for (const auto& [policy, name] : policies) {
                const auto c = range(policy, cpu), f = range(policy, faults);
                std::printf("%s  %-24s cpu %.2f–%.2f s  minor faults %.1f–%.1f k\n", mode.c_str(),
                            name.c_str(), c[0], c[2], f[0], f[2]);
            }
            std::printf("%s  policy / glibc (medians): cpu %.2f×  minor faults %.2f×   (load %s)\n",
                        mode.c_str(), range("policy", cpu)[1] / range("glibc", cpu)[1],
                        range("policy", faults)[1] / range("glibc", faults)[1], loadAverage().c_str());
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
