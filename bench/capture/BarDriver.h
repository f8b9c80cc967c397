#pragma once

// The application launched by a benchmark and driven through its recorder bar as a user does:
// its windows found with xdotool, the bar's buttons found by their colours on the screen, clicks
// made with xdotool, and its log (the capture log on) read for the lines that say what happened.

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "core/platform/common/MonotonicClock.h"

extern char** environ;

namespace bench {

using vistrel::platform::monotonicNanos;

// Runs a command and returns what it printed (a benchmark helper; no quoting needed here).
inline std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

struct Box {
    int x = 0, y = 0, width = 0, height = 0;
};

// The application, launched with its capture log on, driven through its recorder bar.
class Application {
public:
    Application(const std::string& program, const std::string& log) : log_(log) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        setenv("VISTREL_DEBUG_LOG", "1", 1);
        std::vector<std::string> args = {program};
        std::vector<char*> raw;
        for (auto& s : args) raw.push_back(s.data());
        raw.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, raw.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        unsetenv("VISTREL_DEBUG_LOG");
        if (pid_ <= 0) throw std::runtime_error("cannot start " + program);
    }
    ~Application() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }

    // The first match of `pattern` in the log after `from` (bytes), waiting up to `seconds`.
    std::optional<std::smatch> waitForLine(const std::regex& pattern, double seconds, std::size_t from = 0) {
        const std::int64_t until = monotonicNanos() + static_cast<std::int64_t>(seconds * 1e9);
        do {
            text_ = readLog();
            std::smatch m;
            if (text_.size() > from && std::regex_search(text_.cbegin() + static_cast<std::ptrdiff_t>(from),
                                                         text_.cend(), m, pattern))
                return m;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        } while (monotonicNanos() < until);
        return std::nullopt;
    }
    std::size_t logSize() { return readLog().size(); }
    pid_t pid() const { return pid_; }
    // The end of the log, to say why a run failed.
    std::string logTail(std::size_t bytes = 1500) {
        const std::string text = readLog();
        return text.size() > bytes ? text.substr(text.size() - bytes) : text;
    }

    // The recorder bar: of the application's visible windows the topmost on the screen (its
    // tooltips open below it).
    std::optional<Box> bar() {
        std::istringstream windows(
            commandOutput("xdotool search --onlyvisible --pid " + std::to_string(pid_)));
        std::optional<Box> found;
        for (std::string window; std::getline(windows, window);) {
            if (window.empty()) continue;
            const std::string geometry = commandOutput("xdotool getwindowgeometry --shell " + window);
            Box box;
            std::smatch m;
            for (auto [key, field] :
                 {std::pair{"X", &box.x}, {"Y", &box.y}, {"WIDTH", &box.width}, {"HEIGHT", &box.height}})
                if (std::regex_search(geometry, m, std::regex(std::string("(^|\n)") + key + "=([0-9-]+)")))
                    *field = std::stoi(m[2]);
            if (box.width > 0 && (!found || box.y < found->y)) found = box;
        }
        return found;
    }
    // Returns when xdotool, which makes the click, was started (monotonic): taken as the click's
    // moment, so that xdotool's own start-up counts against the application.
    std::int64_t click(int x, int y) {
        const std::int64_t clicked = monotonicNanos();
        std::system(
            ("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1").c_str());
        // The pointer leaves the bar, so its hover tooltips do not stay over the recording.
        std::system("xdotool mousemove 5 1075");
        return clicked;
    }

private:
    std::string readLog() {
        std::string text;
        if (FILE* f = std::fopen(log_.c_str(), "r")) {
            char buffer[4096];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    }
    std::string log_;
    std::string text_;
    pid_t pid_ = -1;
};

// Where the bar shows something: the centre of the pixels that `match` picks in `box` (screen
// coordinates), right of `fromX`; with `rightmost`, only the rightmost cluster of them.
inline std::optional<std::pair<int, int>> findInBar(const Box& box, bool (*match)(int r, int g, int b),
                                             bool rightmost) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<std::int16_t>(box.x),
                      static_cast<std::int16_t>(box.y), static_cast<std::uint16_t>(box.width),
                      static_cast<std::uint16_t>(box.height), ~0u),
        nullptr);
    std::optional<std::pair<int, int>> found;
    if (reply) {
        const std::uint8_t* pixels = xcb_get_image_data(reply);
        std::vector<std::pair<int, int>> hits;
        for (int y = 0; y < box.height; ++y)
            for (int x = 0; x < box.width; ++x) {
                const std::uint8_t* p = pixels + 4 * (static_cast<std::size_t>(y) * box.width + x);
                if (match(p[2], p[1], p[0])) hits.push_back({x, y});
            }
        if (rightmost && !hits.empty()) {
            const int right = std::max_element(hits.begin(), hits.end())->first;
            std::erase_if(hits, [right](const auto& h) { return h.first < right - 20; });
        }
        if (!hits.empty()) {
            long sx = 0, sy = 0;
            for (auto [x, y] : hits) sx += x, sy += y;
            found = std::pair{box.x + static_cast<int>(sx / static_cast<long>(hits.size())),
                              box.y + static_cast<int>(sy / static_cast<long>(hits.size()))};
        }
        free(reply);
    }
    xcb_disconnect(connection);
    return found;
}

inline bool recordDot(int r, int g, int b) { return r > 200 && g < 110 && b < 110; }
inline bool whiteSymbol(int r, int g, int b) { return std::min({r, g, b}) > 150; }

}  // namespace bench
