// Resident memory of the application over a series of recordings made from its bar, each
// followed by the export window (which the recording's end opens) being closed, as a user records
// take after take. Prints the resident memory at launch and at rest after each recording, and the
// figures of the goal: at rest after 20 of them ≤ launch + 50 MB, no growth over the last 10.
// It also prints the main thread's longest pause (MainThreadWatch.cpp, preloaded) from the Stop
// until the export window shows and from its closing until rest (each frame is due within 16 ms),
// and how long the memory releases (malloc_trim) took there, on the main thread and on others.
//   recording_memory_benchmark --app <orvane-vistrel> [--recordings N] [--seconds S] [--hold S]
//                              [--smaps FOLDER] [--at-rest COMMAND]
// --hold keeps the application at rest for S seconds after the figures are printed, before it is
// ended: time for a heap profiler's snapshot (or a look at /proc) of the resting application.
// --smaps copies the application's /proc/<pid>/smaps into FOLDER at launch (launch.txt) and at rest
// after each recording (after-N.txt), for a comparison of the mappings that grew. --at-rest runs
// COMMAND (a shell's) at rest after each recording once its figures are read, with the
// application's process id in APP_PID and the recording's number in RECORDING, and goes on when it
// ends: a debugger's look at the heaps (gdb -p $APP_PID -batch -ex 'call malloc_info(…)'), say.
// Run through bench/capture/recording-memory, which gives it an X server and a sound server of
// its own.

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "BarDriver.h"

namespace {

using bench::Application;

// A field of /proc/<pid>/status or smaps_rollup, in kB (VmRSS, Private_Dirty, …).
long kilobytes(pid_t pid, const std::string& file, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

// The application's visible window of that title. --all: xdotool's search otherwise takes a window
// that meets any one of the conditions (the recorder bar, for one).
std::string window(pid_t pid, const std::string& title) {
    std::string found = bench::commandOutput("xdotool search --all --onlyvisible --pid " +
                                             std::to_string(pid) + " --name '^" + title + "$' 2>/dev/null");
    return found.substr(0, found.find('\n'));
}

// The private dirty memory (kB) of the process, in all and by the kind of mapping that holds it:
// the main heap ([heap]), other anonymous memory (the other heaps, large blocks mapped on their
// own, thread stacks), shared memory (SysV segments, memfd), and files (a library's relocated
// data, a file mapped privately).
struct PrivateDirty {
    long all = 0, heap = 0, anonymous = 0, shared = 0, files = 0;
    std::string text() const {
        char line[160];
        std::snprintf(line, sizeof line,
                      "private dirty %.1f MB (main heap %.1f, other anonymous %.1f, shared %.1f, files %.1f)",
                      all / 1024.0, heap / 1024.0, anonymous / 1024.0, shared / 1024.0, files / 1024.0);
        return line;
    }
};

PrivateDirty privateDirty(pid_t pid) {
    PrivateDirty dirty;
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    long* kind = &dirty.anonymous;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Private_Dirty:", 0) == 0) {
            const long kB = std::stol(line.substr(14));
            *kind += kB;
            dirty.all += kB;
            continue;
        }
        // A mapping's header: "start-end perms offset dev inode [path]".
        std::istringstream fields(line);
        std::string range, perms, offset, device, inode, path;
        if (!(fields >> range >> perms >> offset >> device >> inode) ||
            range.find('-') == std::string::npos || range.back() == ':')
            continue;
        std::getline(fields >> std::ws, path);
        if (path == "[heap]")
            kind = &dirty.heap;
        else if (path.empty() || path[0] == '[')
            kind = &dirty.anonymous;
        else if (path.rfind("/SYSV", 0) == 0 || path.rfind("/memfd:", 0) == 0 ||
                 path.rfind("/dev/shm/", 0) == 0 || perms.find('s') != std::string::npos)
            kind = &dirty.shared;
        else
            kind = &dirty.files;
    }
    return dirty;
}

// Asks the window to close as a window manager's close button does: WM_DELETE_WINDOW.
void closeWindow(const std::string& id) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return;
    auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(std::stoul(id));
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
    xcb_disconnect(connection);
}

// What MainThreadWatch.cpp noted between two moments (monotonic nanoseconds): the main thread's
// longest pause that ended then, the longest of them while a release ran on another thread (a
// release holds each heap while it walks it, and the main thread may wait for its own), and the
// memory releases that began then.
struct MainThreadSpan {
    double longestPauseMs = 0;
    double longestPauseDuringOtherReleaseMs = 0;
    std::vector<double> mainReleasesMs, otherReleasesMs;
    std::string releases() const {
        auto list = [](const std::vector<double>& ms) {
            std::string text;
            char one[32];
            for (double m : ms) {
                std::snprintf(one, sizeof one, "%s%.1f", text.empty() ? "" : " ", m);
                text += one;
            }
            return text.empty() ? std::string("none") : text;
        };
        char during[96];
        std::snprintf(during, sizeof during, "; longest pause during those %.1f ms", longestPauseDuringOtherReleaseMs);
        return "releases on the main thread " + list(mainReleasesMs) + ", on others " + list(otherReleasesMs) + " ms" +
               (otherReleasesMs.empty() ? "" : during);
    }
};

MainThreadSpan mainThreadSpan(const std::string& watchFile, std::int64_t from, std::int64_t to) {
    MainThreadSpan span;
    std::ifstream in(watchFile);
    std::string what, thread;
    long long start = 0;
    double ms = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> pauses, otherReleases;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        thread.clear();
        if (!(fields >> what >> start >> ms)) continue;
        fields >> thread;
        const auto end = start + static_cast<std::int64_t>(ms * 1e6);
        if (what == "pause" && end >= from && end <= to) {
            span.longestPauseMs = std::max(span.longestPauseMs, ms);
            pauses.emplace_back(start, end);
        }
        if (what == "trim" && start >= from && start <= to) {
            (thread == "main" ? span.mainReleasesMs : span.otherReleasesMs).push_back(ms);
            if (thread != "main") otherReleases.emplace_back(start, end);
        }
    }
    for (const auto& [pauseStart, pauseEnd] : pauses)
        for (const auto& [releaseStart, releaseEnd] : otherReleases)
            if (pauseStart < releaseEnd && pauseEnd > releaseStart)
                span.longestPauseDuringOtherReleaseMs =
                    std::max(span.longestPauseDuringOtherReleaseMs, (pauseEnd - pauseStart) / 1e6);
    return span;
}

bool waitFor(const std::function<bool()>& condition, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string program;
    int recordings = 20;
    double seconds = 4;
    double hold = 0;
    std::string smapsFolder, atRest;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--app" && i + 1 < argc) program = argv[++i];
        else if (a == "--recordings" && i + 1 < argc) recordings = std::stoi(argv[++i]);
        else if (a == "--seconds" && i + 1 < argc) seconds = std::stod(argv[++i]);
        else if (a == "--hold" && i + 1 < argc) hold = std::stod(argv[++i]);
        else if (a == "--smaps" && i + 1 < argc) smapsFolder = argv[++i];
        else if (a == "--at-rest" && i + 1 < argc) atRest = argv[++i];
    }
    if (program.empty()) {
        std::fprintf(stderr, "usage: %s --app <program> [--recordings N] [--seconds S] [--hold S]\n", argv[0]);
        return 2;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string watchFile = std::string(tmp ? tmp : "/tmp") + "/recording-memory-main-thread.txt";
    const std::string watch = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libmain_thread_watch.so";
    setenv("LD_PRELOAD", watch.c_str(), 1);
    setenv("VISTREL_MAIN_THREAD_WATCH", watchFile.c_str(), 1);
    Application app(program, std::string(tmp ? tmp : "/tmp") + "/recording-memory-app.log");
    unsetenv("LD_PRELOAD");
    unsetenv("VISTREL_MAIN_THREAD_WATCH");
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "%s; the application's log ends:\n%s\n", why.c_str(), app.logTail().c_str());
        return 1;
    };
    if (!waitFor([&] { return app.bar().has_value(); }, 120)) return fail("no bar");
    std::this_thread::sleep_for(std::chrono::seconds(5));  // the bar's appearance has run
    const auto keepSmaps = [&](const std::string& name) {
        if (smapsFolder.empty()) return;
        std::filesystem::create_directories(smapsFolder);
        // Read as a stream: a file of /proc says it holds nothing.
        std::ifstream in("/proc/" + std::to_string(app.pid()) + "/smaps");
        std::ofstream(smapsFolder + "/" + name) << in.rdbuf();
    };
    const long launch = kilobytes(app.pid(), "status", "VmRSS");
    const PrivateDirty launchDirty = privateDirty(app.pid());
    keepSmaps("launch.txt");
    std::printf("launch: resident %ld MB, %s\n", launch / 1024, launchDirty.text().c_str());
    std::fflush(stdout);
    std::vector<long> resident, dirties;
    double longestAfterStop = 0, longestAfterClose = 0;
    for (int n = 1; n <= recordings; ++n) {
        std::optional<std::pair<int, int>> record;
        waitFor(
            [&] {
                const auto bar = app.bar();
                record = bar ? bench::findInBar(*bar, bench::recordDot, false) : std::nullopt;
                return record.has_value();
            },
            60);
        if (!record) return fail("no Record button in the bar");
        const std::size_t before = app.logSize();
        app.click(record->first, record->second);
        if (!app.waitForLine(std::regex("Recording session started"), 20, before))
            return fail("recording " + std::to_string(n) + " did not start");
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
        std::optional<std::smatch> saved;
        std::int64_t stopped = 0;
        for (int attempt = 0; attempt < 3 && !saved; ++attempt) {
            const auto recordingBar = app.bar();
            const auto stop = recordingBar ? bench::findInBar(*recordingBar, bench::whiteSymbol, true) : std::nullopt;
            if (stop) stopped = app.click(stop->first, stop->second);
            saved = app.waitForLine(std::regex("Recording saved to: "), 20, before);
        }
        if (!saved) return fail("recording " + std::to_string(n) + " did not stop");
        std::string exportWindow;
        if (!waitFor([&] { return !(exportWindow = window(app.pid(), "Export to Final Cut Pro")).empty(); }, 30))
            return fail("no export window after recording " + std::to_string(n));
        std::this_thread::sleep_for(std::chrono::seconds(2));  // it shows the recording
        const MainThreadSpan afterStop = mainThreadSpan(watchFile, stopped, bench::monotonicNanos());
        // Closed as a user closes it with the window manager's close button (asked again if a
        // busy application missed it).
        const std::int64_t closing = bench::monotonicNanos();
        bool closed = false;
        for (int attempt = 0; attempt < 10 && !closed; ++attempt) {
            closeWindow(exportWindow);
            closed = waitFor([&] { return window(app.pid(), "Export to Final Cut Pro") != exportWindow; }, 3);
        }
        if (!closed)
            return fail("the export window did not close; the windows: " +
                        bench::commandOutput("for w in $(xdotool search --onlyvisible --pid " +
                                             std::to_string(app.pid()) + "); do xdotool getwindowname $w; done"));
        std::this_thread::sleep_for(std::chrono::seconds(3));  // at rest
        const MainThreadSpan afterClose = mainThreadSpan(watchFile, closing, bench::monotonicNanos());
        longestAfterStop = std::max(longestAfterStop, afterStop.longestPauseMs);
        longestAfterClose = std::max(longestAfterClose, afterClose.longestPauseMs);
        resident.push_back(kilobytes(app.pid(), "status", "VmRSS"));
        const PrivateDirty dirty = privateDirty(app.pid());
        dirties.push_back(dirty.all);
        keepSmaps("after-" + std::to_string(n) + ".txt");
        std::printf(
            "after recording %d: resident %ld MB, %s\n"
            "  main thread's longest pause from the Stop to the export window %.1f ms (%s)\n"
            "  from its closing to rest %.1f ms (%s)\n",
            n, resident.back() / 1024, dirty.text().c_str(), afterStop.longestPauseMs,
            afterStop.releases().c_str(), afterClose.longestPauseMs, afterClose.releases().c_str());
        std::fflush(stdout);
        if (!atRest.empty()) {
            setenv("APP_PID", std::to_string(app.pid()).c_str(), 1);
            setenv("RECORDING", std::to_string(n).c_str(), 1);
            if (std::system(atRest.c_str()) != 0) std::fprintf(stderr, "the command at rest failed\n");
        }
    }
    const long last = resident.back();
    const std::size_t span = std::min<std::size_t>(10, resident.size() - 1);
    const long before = resident[resident.size() - 1 - span];
    std::printf("RESULT launch %ld MB, after %d recordings %ld MB (launch + %ld MB, goal ≤ + 50), "
                "over the last %zu %+ld MB (goal: no growth), highest at rest %ld MB; main thread's longest "
                "pause %.1f ms from a Stop to the export window, %.1f ms from a closing to rest\n",
                launch / 1024, recordings, last / 1024, (last - launch) / 1024, span, (last - before) / 1024,
                *std::max_element(resident.begin(), resident.end()) / 1024, longestAfterStop, longestAfterClose);
    const long dirtyBefore = dirties[dirties.size() - 1 - span];
    std::printf(
        "RESULT private dirty: launch %.1f MB, after %d recordings %.1f MB (launch + %.1f MB), over the last "
        "%zu %+.1f MB, highest at rest %.1f MB\n",
        launchDirty.all / 1024.0, recordings, dirties.back() / 1024.0,
        (dirties.back() - launchDirty.all) / 1024.0, span, (dirties.back() - dirtyBefore) / 1024.0,
        *std::max_element(dirties.begin(), dirties.end()) / 1024.0);
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(hold * 1000)));
    return 0;
}
