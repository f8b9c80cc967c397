// How far apart the export window's preview shows a picture and plays its sound after a click in
// its scrub bar, beside ffplay after a click in its window (its right button seeks to the point
// clicked) on the same movie. Each run starts the application (every build given, in turn) and
// ffplay on an X server and a PulseAudio of its own (a null sink, openbox), plays the movie of
// tests/app_input (1080p with a key frame every 2 s; beeps 0.47 to 0.73 s apart, each with
// pictures of its own colour), clicks at 7.95 s while it plays, and watches the screen at the
// picture's centre and the sink's monitor (the capture's clock: when the sink plays each sample):
// for each of the first three beeps whose pictures show after Play (ffplay: once its window
// shows) and after the click, how long after its beep its picture showed (the middle of the span between the
// two reads of the screen it came between;
// + late, − early; "unheard": no beep within 0.2 s of it). A timed command, not a test: the
// figures depend on the machine's load.
//
// With --manager, the screen is drawn by a compositing manager: picom (its xrender backend, with
// shadows and fading: `picom --backend xrender -c -f`) or xcompmgr (`xcompmgr -c -f`), as on a
// user's desktop; the picture reaches the screen when the manager draws it.
//
// Run: build/bench/views_export/preview_seek_sync [--app=<program>]... [--runs N] [--no-ffplay]
//      [--manager=none|picom|xcompmgr]
//      (default: the application of this build, 5 runs, with ffplay, no manager)

#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "PreviewOnScreen.h"
#include "PreviewSeekMovie.h"
#include "PrivateDisplay.h"
#include "PrivateSoundServer.h"
#include "RunningApp.h"
#include "SeenAndHeard.h"
#include "TempDir.h"
#include "core/platform/common/MonotonicClock.h"

namespace fs = std::filesystem;
using namespace vistrel;
namespace seekmovie = test::seekmovie;

namespace {

// The compositing manager's command (empty: none).
std::vector<std::string>& managerCommand() {
    static std::vector<std::string> command;
    return command;
}

// The desktop each player runs on: openbox, and the compositing manager asked for.
test::PrivateDisplay::Options desktopOptions() {
    const std::vector<std::string>& manager = managerCommand();
    test::PrivateDisplay::Options desktop;
    desktop.windowManager = true;
    if (!manager.empty()) {
        desktop.compositingManager = true;
        desktop.compositingCommand = manager;
    }
    return desktop;
}

// Seconds: 1.95 s after a key frame (the pictures take a while to come), 0.32 s before a beep.
constexpr double kClickAt = 7.95;
constexpr int kBeepsMeasured = 3;

// Waits until a beep has been heard and the picture of the beep at 4.67 s shows: the click comes
// then, in the preview and in ffplay alike.
bool playsOn(const test::SeenAndHeard& watch) {
    return test::waitUntil([&] {
        const auto colour = watch.colour();
        return !watch.onsets().empty() && colour && test::alike(*colour, seekmovie::colourOf(8));
    });
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The gaps of the first kBeepsMeasured pictures shown after `after` (monotonic nanoseconds), once
// they have shown and been heard through (empty when they did not come), the picture of beep
// `passedOver` left out: the one on screen already (the first at Play), or the one a seek to the
// point clicked shows first (from the beep before 7.95 s, with no beep of its own); a build whose
// click only stepped towards the point shows the next beeps' pictures from where it was.
std::vector<double> gapsAfter(const test::SeenAndHeard& watch, std::int64_t after, int passedOver) {
    const int count = static_cast<int>(seekmovie::kBeeps.size());
    std::vector<test::PictureAndBeep> pictures;
    const bool shown = test::waitUntil([&] {
        pictures = test::picturesAndBeeps(watch, after, seekmovie::colourOf, count);
        std::erase_if(pictures, [&](const test::PictureAndBeep& p) { return p.beep == passedOver; });
        return static_cast<int>(pictures.size()) >= kBeepsMeasured &&
               watch.heardThrough() > pictures[kBeepsMeasured - 1].by + 300'000'000;
    });
    std::vector<double> gaps;
    if (!shown) return gaps;
    for (int i = 0; i < kBeepsMeasured; ++i) gaps.push_back(pictures[i].heard ? pictures[i].gapMs() : NAN);
    return gaps;
}

// The beep whose picture a seek to the click's point shows first.
int seekPicture() {
    const int count = static_cast<int>(seekmovie::kBeeps.size());
    int beep = 0;
    while (beep + 1 < count && seekmovie::kBeeps[beep + 1] <= kClickAt) ++beep;
    return beep;
}

// The gaps while playing (after Play; ffplay: from when its window shows) and after the click.
struct Figures {
    std::vector<double> playing, clicked;
};

std::optional<Figures> runApplication(const std::string& program, const fs::path& movie) {
    test::PrivateDisplay display(desktopOptions());
    test::PrivateSoundServer server({});
    if (display.name().empty() || server.address().empty()) {
        std::fprintf(stderr, "no X or sound server of its own: %s%s\n", display.error().c_str(),
                     server.error().c_str());
        return std::nullopt;
    }
    server.use();
    test::TempDir home;
    const fs::path recording = home / "Recordings" / "Recording_2025-03-01T09-15-27Z";
    fs::create_directories(recording);
    fs::copy_file(movie, recording / "screen.mov");
    QProcessEnvironment extra = test::recordingHome(home.path(), server.address());
    extra.insert("VISTREL_DEBUG_LOG", "1");
    test::RunningApp app(display.name(), home.path(), {}, extra, QString::fromStdString(program));
    std::string failure;
    const auto preview = test::openExportPreview(app, display.name(), seekmovie::colourOf(0), failure);
    if (!preview) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), failure.c_str());
        return std::nullopt;
    }
    const QPoint centre = preview->picture.center();
    test::SeenAndHeard watch(display.name(), centre.x(), centre.y(), server.sink());
    const std::int64_t playAt = platform::monotonicNanos();
    const bool started = test::playPreview(app, *preview);
    if (!started || !playsOn(watch)) {
        const auto colour = watch.colour();
        std::fprintf(stderr,
                     "%s: the preview does not play (%s; beeps heard %zu, colour at the centre %s); its log "
                     "ends:\n%s\n",
                     program.c_str(), started ? "its log says it plays" : "its log never says it plays",
                     watch.onsets().size(),
                     colour ? QString::number(*colour, 16).toStdString().c_str() : "unread",
                     app.output().right(1500).toStdString().c_str());
        return std::nullopt;
    }
    Figures figures;
    figures.playing = gapsAfter(watch, playAt, 0);
    const std::int64_t clickedAt = platform::monotonicNanos();
    app.click(QPoint(preview->xAt(kClickAt, seekmovie::kSeconds), preview->transport.grooveY));
    figures.clicked = gapsAfter(watch, clickedAt, seekPicture());
    return figures;
}

std::optional<Figures> runFfplay(const fs::path& movie) {
    test::PrivateDisplay display(desktopOptions());
    test::PrivateSoundServer server({});
    if (display.name().empty() || server.address().empty()) return std::nullopt;
    server.use();
    QProcess ffplay;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(display.name()));
    environment.insert("PULSE_SERVER", QString::fromStdString(server.address()));
    environment.insert("SDL_AUDIODRIVER", "pulseaudio");
    ffplay.setProcessEnvironment(environment);
    ffplay.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffplay.setStandardOutputFile(QProcess::nullDevice());
    ffplay.start("ffplay", {"-hide_banner", "-loglevel", "error", "-x", "640", "-y", "360", "-window_title",
                            "Seek sync", "-loop", "0", QString::fromStdString(movie.string())});
    if (!ffplay.waitForStarted(10000)) return std::nullopt;
    std::optional<Figures> gaps;
    QRect window;
    const bool shown = test::waitUntil([&] {
        QProcess search;
        search.setProcessEnvironment(environment);
        search.start("xdotool",
                     {"search", "--onlyvisible", "--name", "^Seek sync$", "getwindowgeometry", "--shell"});
        search.waitForFinished(5000);
        std::map<QString, int> g;
        for (const QString& line : QString::fromUtf8(search.readAllStandardOutput()).split('\n'))
            if (line.contains('=')) g[line.section('=', 0, 0)] = line.section('=', 1).toInt();
        window = QRect(g["X"], g["Y"], g["WIDTH"], g["HEIGHT"]);
        return window.width() > 100;
    });
    if (shown) {
        test::SeenAndHeard watch(display.name(), window.center().x(), window.center().y(), server.sink());
        const std::int64_t watchedFrom = platform::monotonicNanos();
        if (playsOn(watch)) {
            Figures figures;
            figures.playing = gapsAfter(watch, watchedFrom, 0);
            // Its right button seeks to the point's share of the window's width.
            const std::int64_t clickedAt = platform::monotonicNanos();
            QProcess click;
            click.setProcessEnvironment(environment);
            click.start("xdotool",
                        {"mousemove",
                         QString::number(window.x() + static_cast<int>(std::lround(window.width() * kClickAt /
                                                                                   seekmovie::kSeconds))),
                         QString::number(window.center().y()), "click", "3"});
            click.waitForFinished(5000);
            figures.clicked = gapsAfter(watch, clickedAt, seekPicture());
            gaps = figures;
        }
    }
    ffplay.terminate();
    if (!ffplay.waitForFinished(5000)) ffplay.kill();
    return gaps;
}

std::string describe(const std::vector<double>& gaps) {
    std::string text;
    for (const double gap : gaps) {
        char figure[32] = " unheard";
        if (!std::isnan(gap)) std::snprintf(figure, sizeof figure, " %+.0f", gap);
        text += figure;
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::vector<std::string> programs;
    int runs = 5;
    bool withFfplay = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--app=", 0) == 0)
            programs.push_back(argument.substr(6));
        else if (argument == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--no-ffplay")
            withFfplay = false;
        else if (argument == "--manager=picom")
            managerCommand() = {"picom", "--backend", "xrender", "-c", "-f"};
        else if (argument == "--manager=xcompmgr")
            managerCommand() = {"xcompmgr", "-c", "-f"};
        else if (argument == "--manager=none")
            managerCommand().clear();
        else {
            std::fprintf(stderr, "unknown argument %s\n", argument.c_str());
            return 2;
        }
    }
    if (programs.empty()) programs.push_back(VISTREL_APP_EXECUTABLE);
    const test::TempDir work;
    const fs::path movie = work / "screen.mov";
    seekmovie::make(movie);
    std::printf(
        "picture after its beep (ms, + late) for %d beeps while playing and after a click at %.1f s; %ld "
        "cores, load %s; "
        "compositing manager: %s\n",
        kBeepsMeasured, kClickAt, sysconf(_SC_NPROCESSORS_ONLN), loadAverage().c_str(),
        managerCommand().empty() ? "none" : managerCommand().front().c_str());
    std::map<std::string, std::vector<double>> all;
    for (int run = 1; run <= runs; ++run) {
        std::vector<std::string> players = programs;
        if (withFfplay) players.push_back("ffplay");
        for (const std::string& player : players) {
            const auto figures = player == "ffplay" ? runFfplay(movie) : runApplication(player, movie);
            std::printf("run %d  %-60s", run, player.c_str());
            if (!figures) std::printf(" no figures");
            for (const auto& [what, gaps] :
                 {std::pair{"playing", figures ? figures->playing : std::vector<double>{}},
                  std::pair{"clicked", figures ? figures->clicked : std::vector<double>{}}}) {
                if (!figures) break;
                std::printf("  %s:%s", what, gaps.empty() ? " none" : describe(gaps).c_str());
                for (const double gap : gaps)
                    if (!std::isnan(gap)) all[player + " " + what].push_back(gap);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    for (const auto& [player, gaps] : all) {
        std::vector<double> sorted = gaps, size = gaps;
        std::sort(sorted.begin(), sorted.end());
        for (double& gap : size) gap = std::fabs(gap);
        std::sort(size.begin(), size.end());
        std::printf("RESULT %-68s median %+.0f ms, |gap| median %.0f ms, largest %.0f ms (%zu beeps)\n",
                    player.c_str(), sorted[sorted.size() / 2], size[size.size() / 2], size.back(),
                    size.size());
    }
    std::printf("load at the end: %s\n", loadAverage().c_str());
    return 0;
}
