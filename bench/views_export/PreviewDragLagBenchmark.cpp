// How far the export window's preview lags a drag of its scrub bar's handle on a busy machine. Each
// run starts the application (every build given, in turn) on an X server and a PulseAudio of its
// own (openbox, a null sink) with a recording of the movie of tests/app_input/PreviewDragMovie.h
// (1920 × 1080 HEVC at 30 fps with a key frame every 2 s, as the capture writes it, a pattern
// moving over the whole picture so that each picture costs what a changing screen's costs; each
// picture shows its number), starts `stress-ng --cpu` (two workers a core unless told), and drags
// the handle slowly from the movie's start to 9.5 s: 5 pixels every 30 ms, through XTest. The
// screen is read at the band of the pictures' numbers again and again (ScreenWatch).
//
// The lag at a moment of the drag: 0 while the picture shown is the one for where the handle
// stands (the key picture at or before its time, or the picture at its time), else how long ago
// the handle left the last place the picture shown was one for. Printed for each run: the median,
// 90th percentile and largest lag, the share of the drag the lag was above 0.3 s, how long after
// the handle stopped the picture was right, and how long after the release the picture at the
// handle's time showed. A timed command, not a test: the figures depend on the machine.
//
// Run: build/bench/views_export/preview_drag_lag [--app=<program>]... [--runs N] [--workers N]
//      (default: the application of this build, 3 runs, 2 × cores stress-ng workers)

#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CpuLoad.h"
#include "PreviewDragMovie.h"
#include "PreviewOnScreen.h"
#include "PrivateDisplay.h"
#include "PrivateSoundServer.h"
#include "RunningApp.h"
#include "ScreenWatch.h"
#include "TempDir.h"
#include "core/platform/common/MonotonicClock.h"

namespace fs = std::filesystem;
using namespace vistrel;
namespace dragmovie = test::dragmovie;

namespace {

constexpr int kStepPixels = 5;
constexpr std::chrono::milliseconds kStepInterval{30};
constexpr double kDragTo = 9.5;  // seconds of the movie

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The pointer of a display, moved and pressed through XTest.
class Pointer {
public:
    explicit Pointer(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~Pointer() { xcb_disconnect(connection_); }
    void move(int x, int y) { send(XCB_MOTION_NOTIFY, 0, x, y); }
    void press() { send(XCB_BUTTON_PRESS, 1, 0, 0); }
    void release() { send(XCB_BUTTON_RELEASE, 1, 0, 0); }

private:
    void send(std::uint8_t type, std::uint8_t detail, int x, int y) {
        xcb_test_fake_input(connection_, type, detail, XCB_CURRENT_TIME,
                            type == XCB_MOTION_NOTIFY ? root_ : XCB_NONE, static_cast<std::int16_t>(x),
                            static_cast<std::int16_t>(y), 0);
        xcb_aux_sync();
    }
    void xcb_aux_sync() {
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
};

struct Step {
    std::int64_t at;  // monotonic nanoseconds
    double seconds;   // the handle's time
};

// Whether picture `shown` is one for the handle at `seconds` (its key picture or the picture at
// its time), within the pixel the pointer stands on.
bool pictureFor(std::int64_t shown, double seconds) {
    for (const double t : {seconds - 0.02, seconds, seconds + 0.02})
        if (shown == dragmovie::keyPictureAt(t) || shown == dragmovie::pictureAt(t)) return true;
    return false;
}

// The picture shown at `when`, from the screen's changes (the change counted from when it was
// seen).
std::int64_t shownAt(const std::vector<test::ScreenWatch::Change>& changes, std::int64_t when,
                     std::int64_t first) {
    std::int64_t shown = first;
    for (const test::ScreenWatch::Change& change : changes) {
        if (change.by > when) break;
        if (change.value >= 0) shown = change.value;
    }
    return shown;
}

struct Figures {
    std::vector<double> lagsMs;  // every 5 ms of the drag
    double stoppedMs = NAN;      // the handle stopped → the picture right
    double releasedMs = NAN;     // the release → the picture at the handle's time
};

std::optional<Figures> run(const std::string& program, const fs::path& movie, int workers) {
    test::PrivateDisplay::Options desktop;
    desktop.windowManager = true;
    test::PrivateDisplay display(desktop);
    test::PrivateSoundServer server({});
    if (display.name().empty() || server.address().empty()) {
        std::fprintf(stderr, "no X or sound server of its own: %s%s\n", display.error().c_str(),
                     server.error().c_str());
        return std::nullopt;
    }
    test::TempDir home;
    const fs::path recording = home / "Recordings" / "Recording_2025-03-01T09-15-27Z";
    fs::create_directories(recording);
    fs::copy_file(movie, recording / "screen.mov");
    test::RunningApp app(display.name(), home.path(), {}, test::recordingHome(home.path(), server.address()),
                         QString::fromStdString(program));
    std::string failure;
    const auto preview = test::openExportPreview(app, display.name(), dragmovie::kGround, failure);
    if (!preview) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), failure.c_str());
        return std::nullopt;
    }
    const QRect band = dragmovie::band(preview->picture);
    const test::ScreenWatch watch(display.name(), band.x(), band.y(), band.width(), band.height(),
                                  dragmovie::numberShown);
    if (!test::waitUntil([&] { return watch.value() == 0; })) {
        std::fprintf(stderr, "%s: the first picture's number does not show\n", program.c_str());
        return std::nullopt;
    }
    const test::CpuLoad load(workers);
    const test::PreviewTransport& transport = preview->transport;
    const auto timeAt = [&](int x) {
        return dragmovie::kSeconds * (x - transport.startX) / (transport.endX - transport.startX);
    };
    Pointer pointer(display.name());
    std::this_thread::sleep_for(std::chrono::seconds(2));  // the load settles
    pointer.move(transport.startX, transport.grooveY);
    pointer.press();
    std::vector<Step> steps;
    const int end = preview->xAt(kDragTo, dragmovie::kSeconds);
    auto next = std::chrono::steady_clock::now();
    for (int x = transport.startX + kStepPixels; x <= end; x += kStepPixels) {
        std::this_thread::sleep_until(next += kStepInterval);
        pointer.move(x, transport.grooveY);
        steps.push_back({platform::monotonicNanos(), timeAt(x)});
    }
    Figures figures;
    const std::int64_t stopped = steps.back().at;
    const double last = steps.back().seconds;
    if (test::waitUntil([&] { return watch.value() && pictureFor(*watch.value(), last); }, 20000))
        figures.stoppedMs = (platform::monotonicNanos() - stopped) / 1e6;
    const std::int64_t released = platform::monotonicNanos();
    pointer.release();
    if (test::waitUntil([&] { return watch.value() && *watch.value() == dragmovie::pictureAt(last); }, 20000))
        figures.releasedMs = (platform::monotonicNanos() - released) / 1e6;

    const std::vector<test::ScreenWatch::Change> changes = watch.changes();
    std::size_t current = 0;
    for (std::int64_t when = steps.front().at; when <= stopped; when += 5'000'000) {
        while (current + 1 < steps.size() && steps[current + 1].at <= when) ++current;
        const std::int64_t shown = shownAt(changes, when, 0);
        std::optional<std::size_t> right;
        for (std::size_t i = current + 1; i-- > 0;)
            if (pictureFor(shown, steps[i].seconds)) {
                right = i;
                break;
            }
        if (right == current)
            figures.lagsMs.push_back(0);
        else
            figures.lagsMs.push_back((when - (right ? steps[*right + 1].at : steps.front().at)) / 1e6);
    }
    return figures;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * values.size()))];
}

double shareAbove(const std::vector<double>& values, double limit) {
    if (values.empty()) return NAN;
    return static_cast<double>(
               std::count_if(values.begin(), values.end(), [&](double v) { return v > limit; })) /
           values.size();
}

void print(const char* what, const std::string& program, const std::vector<double>& lags,
           const std::vector<double>& stopped, const std::vector<double>& released) {
    std::printf(
        "%s %-60s lag median %4.0f ms, p90 %5.0f ms, largest %5.0f ms, above 0.3 s %3.0f %%; right %5.0f ms "
        "after the stop; exact %5.0f ms after the release\n",
        what, program.c_str(), percentile(lags, 0.5), percentile(lags, 0.9), percentile(lags, 1.0),
        100 * shareAbove(lags, 300), percentile(stopped, 0.5), percentile(released, 0.5));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::vector<std::string> programs;
    int runs = 3;
    int workers = 2 * static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("--app=", 0) == 0)
            programs.push_back(argument.substr(6));
        else if (argument == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--workers" && i + 1 < argc)
            workers = std::max(0, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "unknown argument %s\n", argument.c_str());
            return 2;
        }
    }
    if (programs.empty()) programs.push_back(VISTREL_APP_EXECUTABLE);
    const test::TempDir work;
    const fs::path movie = work / "screen.mov";
    dragmovie::make(movie, true, "libx265");
    std::printf(
        "a drag of %d px every %lld ms to %.1f s of a 1080p HEVC movie; %ld cores, %d stress-ng workers, "
        "load before %s\n",
        kStepPixels, static_cast<long long>(kStepInterval.count()), kDragTo, sysconf(_SC_NPROCESSORS_ONLN),
        workers, loadAverage().c_str());
    std::map<std::string, std::vector<double>> lags, stopped, released;
    for (int r = 1; r <= runs; ++r)
        for (const std::string& program : programs) {
            const std::optional<Figures> figures = run(program, movie, workers);
            if (!figures) {
                std::printf("run %d %s: no figures\n", r, program.c_str());
                continue;
            }
            const std::string name = "run " + std::to_string(r);
            print(name.c_str(), program, figures->lagsMs, {figures->stoppedMs}, {figures->releasedMs});
            std::fflush(stdout);
            lags[program].insert(lags[program].end(), figures->lagsMs.begin(), figures->lagsMs.end());
            stopped[program].push_back(figures->stoppedMs);
            released[program].push_back(figures->releasedMs);
        }
    for (const auto& [program, all] : lags)
        print("RESULT", program, all, stopped[program], released[program]);
    std::printf("load at the end: %s\n", loadAverage().c_str());
    return 0;
}
