// How long the picture stands still in a recording made under a heavy load, against ffmpeg's
// x11grab recording the same moments: the application records the display through its recorder
// bar (Record and Stop clicked, as a user does) while `ffmpeg -f x11grab -framerate 30` records
// the same screen, and a clock on the screen (an xterm printing the time ten times a second)
// changes all along. Both movies are read back and the clock's place compared picture by
// picture: a still stretch is the time from one change there to the next. Where the clock
// changed on the screen, ffmpeg's copy shows it unless ffmpeg was starved too; a stretch of ours
// much longer than ffmpeg's longest is a stretch where our recording took no picture. ffmpeg
// encodes with libx264 (ultrafast, crf 18) and reads the screen on the thread that encodes, each
// time its encoder has taken the last picture; ours encodes HEVC (libx265), several times the
// CPU a picture, so on a starved machine it writes fewer pictures: the figure is how long the
// movie stands still, not how many pictures it has.
//
//   still_under_load_benchmark --app <orvane-vistrel> --region X,Y,W,H --ffmpeg <file.mkv>
//                              [--seconds N]
//
// Run through bench/capture/still-under-load, which makes the desktop and the load. Prints per
// movie the longest still stretches (seconds, with where they begin on the recording's timeline)
// and the number of changes seen, over the time both recorded; "RESULT still" sums it up.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "BarDriver.h"
#include "core/media/FrameReader.h"

extern char** environ;

namespace {

using bench::Application;
using bench::Box;
using vistrel::platform::monotonicNanos;

std::int64_t realtimeNanos() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The moments (monotonic seconds) at which the region's picture changed in a movie whose time
// zero is `zero` (monotonic seconds), and the time of its last picture. Coding noise aside: a
// change is a picture in which enough pixels of the region differ clearly from the last picture
// that counted as a change (the digits of a clock, a line scrolled).
struct Changes {
    std::vector<double> times;
    double first = 0, last = 0;
};

Changes readChanges(const std::string& path, double zero, const Box& region) {
    constexpr int kClearDifference = 64;  // of 255, in any colour
    constexpr int kChangedPixels = 12;
    Changes changes;
    vistrel::media::FrameReader reader(path);
    reader.start();
    std::vector<std::uint8_t> shown;
    bool any = false;
    while (auto frame = reader.next()) {
        const auto& image = *frame->image;
        const double t = zero + frame->seconds;
        if (!any) changes.first = t;
        changes.last = t;
        std::vector<std::uint8_t> picture;
        picture.reserve(static_cast<std::size_t>(region.width) * region.height * 3);
        for (int y = region.y; y < region.y + region.height && y < image.height(); ++y) {
            const std::uint8_t* row = image.row(y);
            for (int x = region.x; x < region.x + region.width && x < image.width(); ++x)
                picture.insert(picture.end(), row + 4 * x, row + 4 * x + 3);
        }
        int differing = 0;
        if (any && picture.size() == shown.size()) {
            for (std::size_t i = 0; i < picture.size(); i += 3) {
                int most = 0;
                for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(picture[i + c] - shown[i + c]));
                if (most >= kClearDifference) ++differing;
            }
        }
        if (!any || differing >= kChangedPixels) {
            changes.times.push_back(t);
            shown = std::move(picture);
        }
        any = true;
    }
    return changes;
}

struct Stretch {
    double begin = 0, length = 0;
};

// The still stretches within [from, until] (monotonic seconds), longest first.
std::vector<Stretch> stillStretches(const Changes& changes, double from, double until) {
    std::vector<double> edges = {from};
    for (double t : changes.times)
        if (t > from && t < until) edges.push_back(t);
    edges.push_back(until);
    std::vector<Stretch> stretches;
    for (std::size_t i = 1; i < edges.size(); ++i)
        stretches.push_back({edges[i - 1], edges[i] - edges[i - 1]});
    std::sort(stretches.begin(), stretches.end(), [](auto& a, auto& b) { return a.length > b.length; });
    return stretches;
}

// A file URL's path as it is on the disk.
std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The application's threads by name: CPU time (seconds) and switches, from
// /proc/<pid>/task/*/sched, and the time they were ready to run but waited for a core (seconds),
// from /proc/<pid>/task/*/schedstat, summed over the threads of each name.
struct ThreadUse {
    double cpu = 0, waited = 0;
    long threads = 0, switches = 0, involuntary = 0;
};

std::map<std::string, ThreadUse> threadUse(pid_t pid) {
    std::map<std::string, ThreadUse> use;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / "sched");
        std::string line, name;
        std::getline(in, line);
        name = line.substr(0, line.find(" ("));
        ThreadUse& u = use[name];
        ++u.threads;
        while (std::getline(in, line)) {
            const auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string key = line.substr(0, colon);
            key.erase(key.find_last_not_of(' ') + 1);
            const double value = std::atof(line.c_str() + colon + 1);
            if (key == "se.sum_exec_runtime") u.cpu += value / 1000;
            if (key == "nr_switches") u.switches += static_cast<long>(value);
            if (key == "nr_involuntary_switches") u.involuntary += static_cast<long>(value);
        }
        std::ifstream stat(task.path() / "schedstat");
        double running = 0, waiting = 0;
        if (stat >> running >> waiting) u.waited += waiting / 1e9;
    }
    return use;
}

// What each thread name used between two looks.
std::string threadUseText(const std::map<std::string, ThreadUse>& before,
                          const std::map<std::string, ThreadUse>& after, double seconds) {
    std::vector<std::pair<std::string, ThreadUse>> used;
    for (const auto& [name, u] : after) {
        ThreadUse d = u;
        if (const auto it = before.find(name); it != before.end()) {
            d.cpu -= it->second.cpu;
            d.waited -= it->second.waited;
            d.switches -= it->second.switches;
            d.involuntary -= it->second.involuntary;
        }
        if (d.cpu > 0.01) used.emplace_back(name, d);
    }
    std::sort(used.begin(), used.end(), [](auto& a, auto& b) { return a.second.cpu > b.second.cpu; });
    std::string text;
    char line[200];
    for (const auto& [name, d] : used) {
        std::snprintf(line, sizeof line,
                      "  threads %-24s ×%-2ld cpu %6.2f s (%4.0f %%) waited for a core %6.2f s switches %6ld "
                      "(involuntary %ld)\n",
                      name.c_str(), d.threads, d.cpu, 100 * d.cpu / seconds, d.waited, d.switches,
                      d.involuntary);
        text += line;
    }
    return text;
}

std::string loadAverage() {
    char text[64] = "";
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(text, sizeof text, f)) text[0] = 0;
        std::fclose(f);
    }
    std::string s = text;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::string appProgram, ffmpegFile;
    Box region;
    double seconds = 30;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--app" && i + 1 < argc)
            appProgram = argv[++i];
        else if (a == "--ffmpeg" && i + 1 < argc)
            ffmpegFile = argv[++i];
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::stod(argv[++i]);
        else if (a == "--region" && i + 1 < argc)
            std::sscanf(argv[++i], "%d,%d,%d,%d", &region.x, &region.y, &region.width, &region.height);
    }
    if (appProgram.empty() || ffmpegFile.empty() || region.width <= 0 || region.height <= 0) {
        std::fprintf(stderr, "usage: %s --app <program> --region X,Y,W,H --ffmpeg <file.mkv> [--seconds N]\n",
                     argv[0]);
        return 2;
    }
    const std::string saveLocation = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    const std::int64_t realMinusMono = realtimeNanos() - monotonicNanos();

    pid_t ffmpeg = -1;
    auto startFfmpeg = [&] {
        const char* display = std::getenv("DISPLAY");
        const std::string size = bench::commandOutput("xdpyinfo | awk '/dimensions:/ { printf \"%s\", $2 }'");
        std::vector<std::string> args = {"ffmpeg",      "-loglevel", "error",      "-y",
                                         "-f",          "x11grab",   "-framerate", "30",
                                         "-video_size", size,        "-i",         display ? display : ":0",
                                         "-c:v",        "libx264",   "-preset",    "ultrafast",
                                         "-crf",        "18",        "-copyts",    ffmpegFile};
        std::vector<char*> raw;
        for (auto& s : args) raw.push_back(s.data());
        raw.push_back(nullptr);
        if (posix_spawnp(&ffmpeg, "ffmpeg", nullptr, nullptr, raw.data(), environ) != 0) ffmpeg = -1;
    };
    auto stopFfmpeg = [&] {
        if (ffmpeg <= 0) return;
        kill(ffmpeg, SIGINT);
        int status = 0;
        waitpid(ffmpeg, &status, 0);
        ffmpeg = -1;
    };

    std::optional<double> sessionStart;
    std::optional<std::string> movie;
    std::string droppedLines, threadLines;
    {
        Application application(appProgram, saveLocation + "/still-under-load-app.log");
        auto fail = [&](const char* why) {
            std::fprintf(stderr, "application: %s; its log ends:\n%s\n", why, application.logTail().c_str());
            stopFfmpeg();
            std::exit(1);
        };
        std::optional<Box> bar;
        for (int i = 0; i < 300 && !bar; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            bar = application.bar();
        }
        // The audio sources and the screen's buffers are kept ready once the bar shows (a person
        // takes longer than this to click Record).
        std::this_thread::sleep_for(std::chrono::seconds(3));
        std::optional<std::pair<int, int>> record;
        for (int i = 0; i < 20 && !record; ++i) {
            bar = application.bar();
            record = bar ? bench::findInBar(*bar, bench::recordDot, false) : std::nullopt;
            if (!record) std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        if (!record) fail("no Record button in the bar");
        const std::size_t before = application.logSize();
        // ffmpeg starts with the click: both record the same moments from then on.
        startFfmpeg();
        application.click(record->first, record->second);
        const auto started =
            application.waitForLine(std::regex("Recording session started at ([0-9.e+-]+)s"), 60, before);
        if (!started) fail("the recording did not start");
        sessionStart = std::stod((*started)[1]);
        const auto usedBefore = threadUse(application.pid());
        const std::int64_t lookedBefore = monotonicNanos();
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
        threadLines = threadUseText(usedBefore, threadUse(application.pid()),
                                    static_cast<double>(monotonicNanos() - lookedBefore) / 1e9);
        // A click that a starved application missed is made again.
        std::optional<std::smatch> stopping;
        for (int attempt = 0; attempt < 5 && !stopping; ++attempt) {
            const auto recordingBar = application.bar();
            const auto stop =
                recordingBar ? bench::findInBar(*recordingBar, bench::whiteSymbol, true) : std::nullopt;
            if (!stop) {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                continue;
            }
            application.click(stop->first, stop->second);
            stopping = application.waitForLine(std::regex("Finalizing video writer"), 20, before);
        }
        stopFfmpeg();
        const auto saved =
            stopping ? application.waitForLine(std::regex("Recording saved to: file://(\\S+)"), 120, before)
                     : std::nullopt;
        if (!saved)
            fail(stopping ? "the recording was not saved" : "no Stop button in the bar, or it did not stop");
        movie = percentDecoded((*saved)[1]);
        // What the log says of pictures dropped or of a stream that fell behind.
        const std::string log = application.logTail(1 << 24);
        const std::regex behind("[^\n]*(dropped|behind|not taken)[^\n]*");
        for (auto it = std::sregex_iterator(
                 log.begin() + static_cast<std::ptrdiff_t>(std::min(before, log.size())), log.end(), behind);
             it != std::sregex_iterator(); ++it)
            droppedLines += "  log: " + it->str() + "\n";
    }

    const Changes ours = readChanges(*movie, *sessionStart, region);
    const Changes theirs = readChanges(ffmpegFile, -static_cast<double>(realMinusMono) / 1e9, region);
    // The time both recorded.
    const double from = std::max(ours.first, theirs.first);
    const double until = std::min(ours.last, theirs.last);
    std::printf("load %s\n", loadAverage().c_str());
    std::printf("recorded together %.1f s (ours %.1f-%.1f, ffmpeg's %.1f-%.1f after our zero)\n",
                until - from, ours.first - *sessionStart, ours.last - *sessionStart,
                theirs.first - *sessionStart, theirs.last - *sessionStart);
    double longest[2] = {0, 0};
    int index = 0;
    for (const auto& [who, changes] : {std::pair{"vistrel", &ours}, std::pair{"ffmpeg", &theirs}}) {
        const auto stretches = stillStretches(*changes, from, until);
        const auto count = std::count_if(changes->times.begin(), changes->times.end(),
                                         [&](double t) { return t > from && t < until; });
        std::printf("%-7s changes=%ld (%.1f/s); longest still:", who, static_cast<long>(count),
                    count / std::max(until - from, 0.001));
        for (std::size_t i = 0; i < stretches.size() && i < 4; ++i)
            std::printf(" %.2f s at %.1f;", stretches[i].length, stretches[i].begin - *sessionStart);
        std::printf("\n");
        longest[index++] = stretches.empty() ? 0 : stretches.front().length;
    }
    std::fputs(droppedLines.c_str(), stdout);
    std::fputs(threadLines.c_str(), stdout);
    std::printf("RESULT still vistrel=%.2f ffmpeg=%.2f\n", longest[0], longest[1]);
    std::printf("movies: %s %s\n", movie->c_str(), ffmpegFile.c_str());
    return 0;
}
