// How well a recording keeps sound and picture together, measured as a viewer would notice it.
//
// On the X display and sound server of the environment (bench/capture/avsync sets them up): a
// full-screen window, a player on the default sink (system audio: a quiet 220 Hz tone with a
// 50 ms 1 kHz beep every second) and one on a second sink whose monitor is the microphone (a
// quiet 330 Hz tone with a 100 ms 440 Hz burst every second). The window turns white at each
// beep's predicted play time. The capture engine records display, system audio and microphone;
// then the movie is read back: per event the beep, the burst and the flash in the movie against
// their true times on the monotonic clock.
//
//   avsync_benchmark --mic-sink <sink> [--mic-source <source>] [--app <orvane-vistrel>]
//                    [--gui-load N] [--starve N] [--seconds N] [--idle] [--ffmpeg <file.mkv>]
//
// --mic-source: the source recorded as the microphone (default: the sink's monitor; a remap
// source over it is what desktops offer as virtual or echo-cancelled microphones).
// --app: the application itself records, driven through its recorder bar as a user does (the
// settings chosen beforehand, Record and Stop clicked with xdotool), instead of the bare engine
// in this process. --gui-load N: N threads of busy work in the engine's process (not with --app).
// --starve N: the recording's threads (the engine's, or with --app the application's) run on one
// core on which N busy processes run too, so that its writer falls far behind its sources (the
// players and the sound server keep the other cores; with --idle the players start on that core).
// --idle: nothing plays when the recording starts (the sinks are idle, the recorder their
// monitors' only reader); the players start half a second later, without the quiet tones.
// --ffmpeg: `ffmpeg -f x11grab -f pulse -f pulse` records the same sources at the same time into
// <file.mkv>, which is measured the same way.
//
// Per event: a-v = (beep − flash) in the movie minus (beep − flash) in truth; mic-v the same for
// the burst; picture = the flash's time in the movie minus its true time from the movie's time
// zero; beep and burst = the sound's time in the movie minus its true time (the sound alone). A
// player that starved just before its onset played it late: that figure is "unsure".
//
// Holes: silent runs of 5 ms or more in a track whose tone never stops (not with --idle); jumps:
// places where such a tone leaves its own course (samples lost or put in without silence). With
// --ffmpeg each hole and jump of ours is looked for in ffmpeg's copy of the same source at the
// same moment: "vistrel hole … not in ffmpeg" is one the sound server did not cause (a starved
// player leaves a hole in both copies); and each track is compared with ffmpeg's lossless copy
// sample for sample: every place where ours put samples in or left some out is printed.
// "RESULT" lines sum each recording up for bench/capture/avsync.
//
// --start-latency: how soon a recording has its picture and sound after the click on Record (or
// the start call without --app): click → first picture (the movie's time zero) and click → first
// sound of each audio track, from the files. Then `ffmpeg -f x11grab -f pulse -f pulse` is started
// the same way (its launch is the click) and measured alike: "RESULT start <who> picture=…
// system=… mic=…" in seconds.

#include <QCoreApplication>
#include <QSettings>
#include <QTimer>
#include <QUrl>

#include <pulse/error.h>
#include <pulse/simple.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "BarDriver.h"
#include "StarvedCore.h"
#include "core/capture/CaptureEngine.h"
#include "core/capture/inputs/InputComponents.h"
#include "core/media/AudioReader.h"
#include "core/media/FrameReader.h"
#include "core/platform/common/MonotonicClock.h"
#include "core/support/Log.h"

extern char** environ;

namespace {

using bench::Application;
using bench::Box;
using bench::commandOutput;
using bench::findInBar;
using bench::recordDot;
using bench::whiteSymbol;
using vistrel::platform::monotonicNanos;
constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;
// A true time measured across a longer stall than this is not sure; such events are left out
// of the figures (and counted) — on a loaded machine the players and the flasher get starved.
constexpr std::int64_t kSureNanos = 5'000'000;

std::int64_t realtimeNanos() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// A window over the whole screen that turns white at given times and logs when it did.
class Flasher {
public:
    Flasher() {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) throw std::runtime_error("no X display");
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t values[] = {screen_->black_pixel, 1};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen_->root, 0, 0,
                          screen_->width_in_pixels, screen_->height_in_pixels, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection_, window_);
        sync();
        thread_ = std::thread([this] { run(); });
    }
    ~Flasher() {
        {
            std::lock_guard guard(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
        xcb_disconnect(connection_);
    }
    void flashAt(std::int64_t time) {
        std::lock_guard guard(mutex_);
        due_.push_back(time);
        wake_.notify_all();
    }
    std::atomic<std::int64_t> waited_{0};  // the longest a flash took to reach the screen
    std::vector<std::int64_t> flashes() {
        std::lock_guard guard(mutex_);
        return flashed_;
    }

private:
    void sync() { free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }
    void paint(std::uint32_t pixel) {
        xcb_change_window_attributes(connection_, window_, XCB_CW_BACK_PIXEL, &pixel);
        xcb_clear_area(connection_, 0, window_, 0, 0, 0, 0);
        xcb_flush(connection_);
    }
    void run() {
        std::unique_lock lock(mutex_);
        while (!done_) {
            if (due_.empty()) {
                wake_.wait(lock);
                continue;
            }
            const std::int64_t at = due_.front();
            due_.pop_front();
            lock.unlock();
            while (monotonicNanos() < at) std::this_thread::sleep_for(std::chrono::microseconds(200));
            const std::int64_t before = monotonicNanos();
            paint(screen_->white_pixel);
            sync();
            // The server painted just before it answered: that is the flash's time. A busy server
            // may have kept the request waiting since `before`.
            const std::int64_t after = monotonicNanos();
            waited_ = std::max(waited_.load(), after - before);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            paint(screen_->black_pixel);
            sync();
            lock.lock();
            // A flash whose answer took long (the thread or the server was starved) has no sure
            // time: it is left out of the figures.
            flashed_.push_back(after - before > kSureNanos ? -after : after);
        }
    }
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
    xcb_window_t window_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::int64_t> due_;
    std::vector<std::int64_t> flashed_;
    bool done_ = false;
    std::thread thread_;
};

// Plays a quiet tone with a louder burst once a second into a sink, and logs each burst's
// predicted play time (the stream's latency after the write that holds its start).
class Player {
public:
    Player(const char* sink, double toneHz, double burstHz, double burstSeconds, bool tone,
           std::function<void(std::int64_t)> onBurst)
        : toneHz_(toneHz),
          burstHz_(burstHz),
          burstFrames_(static_cast<std::int64_t>(burstSeconds * kRate)),
          tone_(tone),
          onBurst_(std::move(onBurst)) {
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 2};
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = kRate / 20 * 8;  // 50 ms
        attributes.prebuf = attributes.minreq = attributes.fragsize = static_cast<std::uint32_t>(-1);
        int error = 0;
        stream_ = pa_simple_new(nullptr, "avsync", PA_STREAM_PLAYBACK, sink, "beeps", &spec, nullptr,
                                &attributes, &error);
        if (!stream_) throw std::runtime_error(std::string("cannot play: ") + pa_strerror(error));
        thread_ = std::thread([this] { run(); });
    }
    ~Player() {
        running_ = false;
        thread_.join();
        pa_simple_free(stream_);
    }
    // Bursts start at stream positions firstBurst + k seconds, from the call on.
    void startBursts(double afterSeconds) {
        firstBurst_ = written_.load() + static_cast<std::int64_t>(afterSeconds * kRate);
    }
    std::vector<std::int64_t> bursts() {
        std::lock_guard guard(mutex_);
        return bursts_;
    }

private:
    void run() {
        constexpr int kBlock = kRate / 100;
        std::vector<float> block(2 * kBlock);
        while (running_) {
            const std::int64_t start = written_;
            std::optional<std::int64_t> onset;
            for (int i = 0; i < kBlock; ++i) {
                const std::int64_t n = start + i;
                double x = tone_ ? 0.1 * std::sin(2 * kPi * toneHz_ * n / kRate) : 0.0;
                const std::int64_t first = firstBurst_.load();
                if (first >= 0 && n >= first) {
                    const std::int64_t into = (n - first) % kRate;
                    if (into == 0) onset = n;
                    if (into < burstFrames_) x += 0.6 * std::sin(2 * kPi * burstHz_ * into / kRate);
                }
                block[2 * i] = block[2 * i + 1] = static_cast<float>(x);
            }
            int error = 0;
            if (pa_simple_write(stream_, block.data(), block.size() * sizeof(float), &error) < 0) break;
            written_ += kBlock;
            if (onset) {
                const std::int64_t before = monotonicNanos();
                const pa_usec_t latency = pa_simple_get_latency(stream_, &error);
                const std::int64_t now = monotonicNanos();
                const std::int64_t end = now + static_cast<std::int64_t>(latency) * 1000;
                std::int64_t at = end - (written_ - *onset) * 1'000'000'000 / kRate;
                if (now - before > kSureNanos) at = -at;  // starved: no sure time
                {
                    std::lock_guard guard(mutex_);
                    bursts_.push_back(at);
                }
                if (onBurst_) onBurst_(at);
            }
        }
    }
    double toneHz_, burstHz_;
    std::int64_t burstFrames_;
    bool tone_;
    std::function<void(std::int64_t)> onBurst_;
    pa_simple* stream_ = nullptr;
    std::atomic<bool> running_{true};
    std::atomic<std::int64_t> written_{0};
    std::atomic<std::int64_t> firstBurst_{-1};
    std::mutex mutex_;
    std::vector<std::int64_t> bursts_;
    std::thread thread_;
};

struct Track {
    double start = 0;            // seconds on the movie's timeline
    std::vector<float> samples;  // mono
    double end() const { return start + static_cast<double>(samples.size()) / kRate; }
};

Track readTrack(const std::string& path, int index) {
    Track track;
    vistrel::media::AudioTrackReader reader(path, index, kRate, 1);
    if (!reader.prime()) return track;
    track.start = static_cast<double>(reader.startSample()) / kRate;
    std::vector<float> chunk(4096);
    for (int n; (n = reader.read(chunk.data(), 4096)) > 0;)
        track.samples.insert(track.samples.end(), chunk.begin(), chunk.begin() + n);
    return track;
}

// Onsets: the first sample above `threshold` after at least 300 ms below it (times in seconds).
std::vector<double> onsets(const Track& track, double threshold) {
    std::vector<double> found;
    std::int64_t quiet = 0;
    for (std::size_t i = 0; i < track.samples.size(); ++i) {
        if (std::abs(track.samples[i]) > threshold) {
            if (quiet >= kRate * 3 / 10) found.push_back(track.start + static_cast<double>(i) / kRate);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return found;
}

// A fault in a track whose tone never stops, in seconds on the movie's timeline.
struct Fault {
    enum Kind { hole, jump } kind = hole;
    double start = 0;
    double length = 0;  // a hole's; a jump has none
    double size = 0;    // a jump's: how far the signal left the tone's course
};

// Silent runs of 5 ms or more between `from` and `until`.
std::vector<Fault> holes(const Track& track, double from, double until) {
    std::vector<Fault> found;
    // A track that starts late begins with a hole.
    if (track.start > from + 0.005) found.push_back({Fault::hole, from, track.start - from});
    std::int64_t run = 0;
    for (std::size_t i = 0; i <= track.samples.size(); ++i) {
        const double t = track.start + static_cast<double>(i) / kRate;
        const bool silent = i < track.samples.size() && std::abs(track.samples[i]) < 0.003 && t < until;
        if (silent) {
            ++run;
        } else {
            if (run >= kRate / 200)
                found.push_back(
                    {Fault::hole, t - static_cast<double>(run) / kRate, static_cast<double>(run) / kRate});
            run = 0;
        }
    }
    return found;
}

// Jumps: where the signal leaves the course of the quiet tone of `toneHz` (a sine obeys
// x[n+1] = 2 cos(w) x[n] − x[n−1]) by more than coding noise does, i.e. samples were lost or
// inserted without a silent hole. Beeps, bursts and the edges of holes are left out; jumps
// within 10 ms of each other count once.
std::vector<Fault> jumps(const Track& track, double toneHz, double from, double until,
                         const std::vector<Fault>& holesFound) {
    std::vector<Fault> found;
    const auto& x = track.samples;
    if (x.size() < 3) return found;
    std::vector<bool> skip(x.size(), false);
    auto skipAround = [&](std::int64_t first, std::int64_t last, std::int64_t margin) {
        for (std::int64_t i = std::max<std::int64_t>(0, first - margin);
             i <= std::min<std::int64_t>(static_cast<std::int64_t>(x.size()) - 1, last + margin); ++i)
            skip[static_cast<std::size_t>(i)] = true;
    };
    for (std::size_t i = 0; i < x.size(); ++i)
        // A loud sample: a beep or burst, whose coding spreads up to a coder window around it.
        if (std::abs(x[i]) > 0.15)
            skipAround(static_cast<std::int64_t>(i), static_cast<std::int64_t>(i), kRate / 40);
    for (const Fault& h : holesFound) {
        const auto first = static_cast<std::int64_t>(std::llround((h.start - track.start) * kRate));
        skipAround(first, first + static_cast<std::int64_t>(std::llround(h.length * kRate)), kRate / 500);
    }
    const double c = 2 * std::cos(2 * kPi * toneHz / kRate);
    std::int64_t last = -kRate;
    for (std::size_t i = 1; i + 1 < x.size(); ++i) {
        const double t = track.start + static_cast<double>(i) / kRate;
        // The first 300 ms: the coder's start-up (its first frames are coarse).
        if (t < from || t < track.start + 0.3 || t >= until || skip[i]) continue;
        const double residual = x[i + 1] - c * x[i] + x[i - 1];
        if (std::abs(residual) < 0.03) continue;
        if (static_cast<std::int64_t>(i) - last > kRate / 100)
            found.push_back({Fault::jump, t, 0, std::abs(residual)});
        last = static_cast<std::int64_t>(i);
    }
    return found;
}

// The first sound of a track whose tone never stops (seconds on the movie's timeline): where the
// sound starts after the silence that stands for audio the recording did not have.
std::optional<double> firstSound(const Track& track) {
    for (std::size_t i = 0; i < track.samples.size(); ++i)
        if (std::abs(track.samples[i]) > 0.02) return track.start + static_cast<double>(i) / kRate;
    return std::nullopt;
}

struct Picture {
    std::vector<double> flashes;  // seconds on the movie's timeline
    double end = 0;
    std::optional<double> first;
};

Picture readPicture(const std::string& path) {
    Picture picture;
    vistrel::media::FrameReaderOptions options;
    options.outputWidth = 16;
    options.outputHeight = 8;
    vistrel::media::FrameReader reader(path, options);
    reader.start();
    bool bright = false;
    double last = 0;
    std::optional<double> first;
    while (auto frame = reader.next()) {
        if (!first) first = frame->seconds;
        const auto& image = *frame->image;
        double sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) sum += image.row(y)[4 * x + 1];
        const bool now = sum / (image.width() * image.height()) > 128;
        if (now && !bright) picture.flashes.push_back(frame->seconds);
        bright = now;
        last = frame->seconds;
    }
    picture.end = last;
    picture.first = first;
    return picture;
}

std::optional<double> nearest(const std::vector<double>& values, double to, double within) {
    std::optional<double> best;
    for (double v : values)
        if (std::abs(v - to) <= within && (!best || std::abs(v - to) < std::abs(*best - to))) best = v;
    return best;
}

struct Stats {
    std::vector<double> values;
    void add(double v) { values.push_back(v); }
    std::string text() const {
        if (values.empty()) return "n=0";
        double sum = 0, lo = values[0], hi = values[0];
        for (double v : values) sum += v, lo = std::min(lo, v), hi = std::max(hi, v);
        char out[96];
        std::snprintf(out, sizeof out, "n=%zu mean=%+.1f min=%+.1f max=%+.1f", values.size(),
                      sum / values.size(), lo, hi);
        return out;
    }
};

// A fault of one movie's track, placed on the monotonic clock so that two movies compare.
struct PlacedFault {
    const char* track;  // "system" or "mic"
    Fault fault;
    double monotonic;  // seconds
};

// What one movie's continuous tones hold, on the monotonic clock (seconds): their faults, and
// where each beep and burst begins (to line the movie's sound up with another's).
struct Measured {
    std::vector<PlacedFault> faults;
    std::vector<double> systemOnsets, micOnsets;
    std::int64_t zero = 0;  // the movie's time zero
    Track system, mic;
};

// Measures one movie. `zero`: the monotonic time of the movie's time zero.
// A player that starved around an onset left silence in its tone just before it: the onset then
// played later than the player predicted, and its true time is not sure.
bool starvedBefore(const std::vector<Fault>& faults, double onset) {
    return std::any_of(faults.begin(), faults.end(), [onset](const Fault& f) {
        return f.kind == Fault::hole && f.start + f.length >= onset - 0.5 && f.start <= onset + 0.05;
    });
}

// The faults of a continuous tone between `from` and `until` (movie seconds).
std::vector<Fault> toneFaults(const Track& track, double toneHz, double from, double until) {
    auto found = holes(track, from, until);
    const auto silent = found;
    for (const Fault& jump : jumps(track, toneHz, from, until, silent)) found.push_back(jump);
    return found;
}

// Measures one movie. `zero`: the monotonic time of the movie's time zero.
Measured report(const char* name, const std::string& path, std::int64_t zero, int systemTrack, int micTrack,
                const std::vector<std::int64_t>& beeps, const std::vector<std::int64_t>& bursts,
                const std::vector<std::int64_t>& flashes, bool continuous, std::optional<double> stopAt) {
    auto toMovie = [zero](std::int64_t t) { return static_cast<double>(t - zero) / 1e9; };
    const Picture picture = readPicture(path);
    const Track system = readTrack(path, systemTrack);
    const Track mic = readTrack(path, micTrack);
    const auto beepFound = onsets(system, 0.3);
    const auto burstFound = onsets(mic, 0.3);
    // ffmpeg's copy starts long before the movie: both are judged from where both tracks run.
    const double from = name[0] == 'f' ? std::max(system.start, mic.start) : 0.0;
    std::vector<Fault> systemFaults, micFaults;
    if (continuous) {
        // Our movie ends at the stop; ffmpeg's tracks run on after its picture, which may stall.
        const bool ffmpeg = name[0] == 'f';
        systemFaults =
            toneFaults(system, 220, from, ffmpeg ? system.end() : std::min(system.end(), picture.end));
        micFaults = toneFaults(mic, 330, from, ffmpeg ? mic.end() : std::min(mic.end(), picture.end));
    }
    Stats av, micv, pic;
    std::size_t unsure = 0;
    for (std::size_t i = 0; i < beeps.size() && i < flashes.size(); ++i) {
        if (flashes[i] < 0 || beeps[i] < 0) {
            ++unsure;
            continue;
        }
        const double flashTrue = toMovie(flashes[i]);
        const double beepTrue = toMovie(beeps[i]);
        if (flashTrue > picture.end) break;  // after the stop
        const auto flash = nearest(picture.flashes, flashTrue, 0.5);
        const auto beep = nearest(beepFound, beepTrue, 0.5);
        std::optional<double> burstTrue, burst;
        for (auto t : bursts)
            if (t > 0 && std::abs(toMovie(t) - flashTrue) < 0.5) burstTrue = toMovie(t);
        if (burstTrue) burst = nearest(burstFound, *burstTrue, 0.5);
        std::printf("%s event %zu:", name, i + 1);
        if (flash) {
            pic.add(1000 * (*flash - flashTrue));
            std::printf(" picture=%+.1f", 1000 * (*flash - flashTrue));
        } else {
            std::printf(" picture=none");
        }
        if (flash && beep && starvedBefore(systemFaults, *beep)) {
            ++unsure;
            std::printf(" a-v=unsure");
        } else if (flash && beep) {
            av.add(1000 * ((*beep - *flash) - (beepTrue - flashTrue)));
            std::printf(" a-v=%+.1f", av.values.back());
        } else {
            std::printf(" a-v=none");
        }
        if (flash && burst && starvedBefore(micFaults, *burst)) {
            ++unsure;
            std::printf(" mic-v=unsure");
        } else if (flash && burst) {
            micv.add(1000 * ((*burst - *flash) - (*burstTrue - flashTrue)));
            std::printf(" mic-v=%+.1f", micv.values.back());
        } else {
            std::printf(" mic-v=none");
        }
        // The sound alone against its true time (the picture aside; a starved player's is unsure).
        auto soundAgainstTrue = [](const char* key, std::optional<double> found, std::optional<double> truth,
                                   const std::vector<Fault>& faults) {
            if (!found || !truth)
                std::printf(" %s=none", key);
            else if (starvedBefore(faults, *found))
                std::printf(" %s=unsure", key);
            else
                std::printf(" %s=%+.1f", key, 1000 * (*found - *truth));
        };
        soundAgainstTrue("beep", beep, beepTrue, systemFaults);
        soundAgainstTrue("burst", burst, burstTrue, micFaults);
        std::printf("\n");
    }
    Measured measured;
    measured.zero = zero;
    measured.system = system;
    measured.mic = mic;
    for (double t : beepFound) measured.systemOnsets.push_back(static_cast<double>(zero) / 1e9 + t);
    for (double t : burstFound) measured.micOnsets.push_back(static_cast<double>(zero) / 1e9 + t);
    std::size_t holeCount = 0, jumpCount = 0;
    for (const auto& [label, faults] :
         {std::pair<const char*, const std::vector<Fault>*>{"system", &systemFaults}, {"mic", &micFaults}}) {
        for (const Fault& fault : *faults) {
            if (fault.kind == Fault::hole) {
                ++holeCount;
                std::printf("%s hole in %s audio at %.3f s, %.1f ms\n", name, label, fault.start,
                            1000 * fault.length);
            } else {
                ++jumpCount;
                std::printf("%s jump in %s audio at %.3f s (%.3f off the tone)\n", name, label, fault.start,
                            fault.size);
            }
            measured.faults.push_back({label, fault, static_cast<double>(zero) / 1e9 + fault.start});
        }
    }
    std::printf("%s video starts at %.3f s\n", name, picture.first ? *picture.first : NAN);
    std::printf("%s ends: video %.3f s (last frame's start), system audio %.3f s, mic %.3f s", name,
                picture.end, system.end(), mic.end());
    if (stopAt) std::printf(", stop asked at %.3f s", *stopAt);
    std::printf("\n");
    std::printf(
        "RESULT %s a-v %s | mic-v %s | picture %s | holes %zu | jumps %zu | events without a sure true time "
        "%zu\n",
        name, av.text().c_str(), micv.text().c_str(), pic.text().c_str(), holeCount, jumpCount, unsure);
    return measured;
}

// Where our copy of a track gained or lost samples against ffmpeg's copy of the same source.
// ffmpeg records the source's samples as they come (PCM), and the sound server loses nothing
// between two readers, so the offset between the copies (in samples) stays the same wherever ours
// holds exactly what the source delivered; it is followed in 10 ms windows from a burst's onset
// (where the sound is not periodic, so the offset is certain), and each change is one place where
// ours put samples in or left some out (a change of a sample or two: stretching for a drifting
// clock). Silent windows (a starved player's holes, which both copies hold) are skipped.
struct LagChange {
    double time;         // in our movie, seconds
    std::int64_t index;  // our sample from which it holds
    std::int64_t samples;
};

// Which of ffmpeg's samples each of ours is: the offset at the first onset and where it changed.
struct SampleAlignment {
    std::int64_t lag = 0;
    std::vector<LagChange> changes;
    int unmatched =
        0;  // windows of sound that matched ffmpeg's nowhere near (the comparison is unsure there)
    std::int64_t theirs(std::int64_t ours) const {
        std::int64_t at = lag;
        for (const LagChange& c : changes)
            if (c.index <= ours) at += c.samples;
        return ours + at;
    }
};

std::optional<SampleAlignment> alignSamples(const Track& ours, const Track& theirs, double oursOnset,
                                            double theirsOnset) {
    const auto& x = ours.samples;
    const auto& y = theirs.samples;
    constexpr std::int64_t kWindow = kRate / 100;
    auto index = [](const Track& t, double time) {
        return static_cast<std::int64_t>(std::llround((time - t.start) * kRate));
    };
    auto usable = [&](std::int64_t i, std::int64_t lag) {
        return i >= 0 && i + kWindow < static_cast<std::int64_t>(x.size()) && i + lag >= 0 &&
               i + lag + kWindow < static_cast<std::int64_t>(y.size());
    };
    auto energy = [&](const std::vector<float>& v, std::int64_t i) {
        double e = 0;
        for (std::int64_t k = 0; k < kWindow; ++k)
            e += static_cast<double>(v[static_cast<std::size_t>(i + k)]) * v[static_cast<std::size_t>(i + k)];
        return e;
    };
    double gain = 1;  // the copies' levels may differ (their channels are mixed down alike, but not surely)
    auto error = [&](std::int64_t i, std::int64_t lag) {
        double e = 0;
        for (std::int64_t k = 0; k < kWindow; ++k) {
            const double d =
                x[static_cast<std::size_t>(i + k)] - gain * y[static_cast<std::size_t>(i + k + lag)];
            e += d * d;
        }
        return e;
    };
    // The offset at the onset: the best match of the window across it, within 20 ms.
    const std::int64_t at = index(ours, oursOnset) - kWindow / 2;
    std::int64_t lag = index(theirs, theirsOnset) - index(ours, oursOnset);
    if (!usable(at, lag) || energy(y, at + lag) <= 0) return {};
    gain = std::sqrt(energy(x, at) / energy(y, at + lag));
    std::optional<std::pair<double, std::int64_t>> best;
    for (std::int64_t d = -kRate / 50; d <= kRate / 50; ++d)
        if (usable(at, lag + d) && (!best || error(at, lag + d) < best->first))
            best = std::pair{error(at, lag + d), lag + d};
    if (!best) return std::nullopt;
    SampleAlignment alignment;
    alignment.lag = lag = best->second;
    for (std::int64_t i = kWindow; usable(i, lag); i += kWindow) {
        const double e = energy(x, i);
        if (e < 1e-3 * kWindow * 0.005 || energy(y, i + lag) < 1e-3 * kWindow * 0.005) continue;  // silent
        if (error(i, lag) < 0.01 * e) continue;
        // The nearest offset that matches again (the tone repeats, so the nearest is the one).
        const std::size_t changesBefore = alignment.changes.size();
        for (std::int64_t d = 1; d <= kRate / 100; ++d) {
            const std::int64_t candidates[] = {lag - d, lag + d};
            const auto found =
                std::find_if(std::begin(candidates), std::end(candidates),
                             [&](std::int64_t c) { return usable(i, c) && error(i, c) < 0.01 * e; });
            if (found == std::end(candidates)) continue;
            alignment.changes.push_back({ours.start + static_cast<double>(i) / kRate, i, *found - lag});
            lag = *found;
            break;
        }
        if (alignment.changes.size() == changesBefore) ++alignment.unmatched;
    }
    return alignment;
}

// How much later than ours ffmpeg's copy of a track is at `time`: ffmpeg stamps its audio by its
// arrival, tens of milliseconds off on a busy machine, so the copies are lined up by the beep or
// burst nearest in time that both hold.
double ffmpegLag(const std::vector<double>& ours, const std::vector<double>& theirs, double time) {
    std::optional<std::pair<double, double>> best;  // (our onset, lag)
    for (double o : ours) {
        std::optional<double> match;
        for (double t : theirs)
            if (std::abs(t - o) < 0.3 && (!match || std::abs(t - o) < std::abs(*match - o))) match = t;
        if (match && (!best || std::abs(o - time) < std::abs(best->first - time)))
            best = std::pair{o, *match - o};
    }
    return best ? best->second : 0.0;
}

// Our track against ffmpeg's copy, sample for sample, lined up at the first onset both hold.
std::optional<SampleAlignment> compareSamples(const char* label, const Track& ours, const Track& theirs,
                                              const std::vector<double>& ourOnsets,
                                              const std::vector<double>& theirOnsets, std::int64_t ourZero,
                                              std::int64_t theirZero) {
    for (double o : ourOnsets) {
        const auto t = nearest(theirOnsets, o, 0.3);
        if (!t) continue;
        const double at = o - static_cast<double>(ourZero) / 1e9;
        auto alignment = alignSamples(ours, theirs, at, *t - static_cast<double>(theirZero) / 1e9);
        if (!alignment) continue;
        std::int64_t stretched = 0, put = 0, left = 0;
        for (const LagChange& c : alignment->changes) {
            if (std::abs(c.samples) < 3) {
                stretched += c.samples;
                continue;
            }
            ++(c.samples < 0 ? put : left);
            std::printf("vistrel %s audio: %lld samples %s at %.3f s (not so in ffmpeg's copy)\n", label,
                        static_cast<long long>(std::abs(c.samples)), c.samples < 0 ? "put in" : "left out",
                        c.time);
        }
        std::printf(
            "RESULT samples %s: lined up at %.3f s, put in at %lld places, left out at %lld, stretched by "
            "%+lld; windows unmatched %d\n",
            label, at, static_cast<long long>(put), static_cast<long long>(left),
            static_cast<long long>(stretched), alignment->unmatched);
        return alignment;
    }
    std::printf("RESULT samples %s: no onset in both copies to line them up\n", label);
    return std::nullopt;
}

// Each fault of ours against ffmpeg's copy of the same source: one that ffmpeg's copy holds too
// came from the source itself, as when a starved player leaves silence. The copies are lined up
// sample for sample where they can be (ffmpeg stamps its audio by its arrival, tens of
// milliseconds off on a busy machine), else by the nearest beep or burst both hold.
void compareFaults(const Measured& ours, const Measured& theirs, double ffmpegFrom, double ffmpegUntil) {
    const auto systemAlignment = compareSamples("system", ours.system, theirs.system, ours.systemOnsets,
                                                theirs.systemOnsets, ours.zero, theirs.zero);
    const auto micAlignment =
        compareSamples("mic", ours.mic, theirs.mic, ours.micOnsets, theirs.micOnsets, ours.zero, theirs.zero);
    constexpr double kWithin = 0.03;
    constexpr double kWithinAligned = 0.01;
    std::size_t only = 0, shared = 0, outside = 0;
    for (const PlacedFault& f : ours.faults) {
        const char* what = f.fault.kind == Fault::hole ? "hole" : "jump";
        if (f.monotonic < ffmpegFrom || f.monotonic > ffmpegUntil) {
            ++outside;
            std::printf("vistrel %s in %s audio at mono %.3f s: outside ffmpeg's recording\n", what, f.track,
                        f.monotonic);
            continue;
        }
        const bool mic = std::strcmp(f.track, "mic") == 0;
        const Track& ourTrack = mic ? ours.mic : ours.system;
        const Track& theirTrack = mic ? theirs.mic : theirs.system;
        const auto& alignment = mic ? micAlignment : systemAlignment;
        // Where the fault lies in ffmpeg's movie (seconds), and how closely that is known.
        double start = 0, within = kWithin;
        if (alignment) {
            const auto ourIndex =
                static_cast<std::int64_t>(std::llround((f.fault.start - ourTrack.start) * kRate));
            start = theirTrack.start + static_cast<double>(alignment->theirs(ourIndex)) / kRate;
            within = kWithinAligned;
        } else {
            const double lag = mic ? ffmpegLag(ours.micOnsets, theirs.micOnsets, f.monotonic)
                                   : ffmpegLag(ours.systemOnsets, theirs.systemOnsets, f.monotonic);
            start = f.monotonic + lag - static_cast<double>(theirs.zero) / 1e9;
        }
        const bool inFfmpeg =
            std::any_of(theirs.faults.begin(), theirs.faults.end(), [&](const PlacedFault& g) {
                return std::strcmp(g.track, f.track) == 0 &&
                       g.fault.start <= start + f.fault.length + within &&
                       g.fault.start + g.fault.length >= start - within;
            });
        if (inFfmpeg) {
            ++shared;
        } else {
            ++only;
            std::printf(
                "vistrel %s in %s audio at mono %.3f s (%.3f s in the movie, %.1f ms) not in ffmpeg\n", what,
                f.track, f.monotonic, f.fault.start, 1000 * f.fault.length);
        }
    }
    std::printf(
        "RESULT compare holes+jumps: vistrel only %zu | also in ffmpeg %zu | outside ffmpeg's recording "
        "%zu\n",
        only, shared, outside);
}

// Busy work beside the engine in its own process (the GUI thread's neighbours in an application).
class ThreadLoad {
public:
    explicit ThreadLoad(int threads) {
        for (int i = 0; i < threads; ++i)
            threads_.emplace_back([this] {
                volatile double x = 0;
                while (running_.load(std::memory_order_relaxed))
                    for (int k = 0; k < 100000; ++k) x = x + std::sqrt(static_cast<double>(k));
            });
    }
    ~ThreadLoad() {
        running_ = false;
        for (auto& t : threads_) t.join();
    }

private:
    std::atomic<bool> running_{true};
    std::vector<std::thread> threads_;
};

std::string loadAverage() {
    static char text[64] = "";
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (!std::fgets(text, sizeof text, f)) text[0] = 0;
        std::fclose(f);
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::string micSink;
    std::string micSource;
    std::string ffmpegFile;
    std::string appProgram;
    double seconds = 10;
    int guiLoad = 0;
    int starve = 0;
    bool idle = false;
    bool startLatency = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mic-sink" && i + 1 < argc)
            micSink = argv[++i];
        else if (a == "--mic-source" && i + 1 < argc)
            micSource = argv[++i];
        else if (a == "--app" && i + 1 < argc)
            appProgram = argv[++i];
        else if (a == "--gui-load" && i + 1 < argc)
            guiLoad = std::atoi(argv[++i]);
        else if (a == "--starve" && i + 1 < argc)
            starve = std::atoi(argv[++i]);
        else if (a == "--ffmpeg" && i + 1 < argc)
            ffmpegFile = argv[++i];
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--idle")
            idle = true;
        else if (a == "--start-latency")
            startLatency = true;
    }
    if (micSink.empty()) {
        std::fprintf(stderr,
                     "usage: %s --mic-sink <sink> [--mic-source <source>] [--app <program>] [--gui-load N] "
                     "[--starve N] [--seconds N] [--idle] [--ffmpeg file.mkv] [--start-latency]\n",
                     argv[0]);
        return 2;
    }
    if (micSource.empty()) micSource = micSink + ".monitor";
    QCoreApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);

    std::mutex logMutex;
    std::optional<double> sessionStart;
    vistrel::log::setSink([&](const vistrel::log::Entry& entry) {
        static const std::regex started("Recording session started at ([0-9.e+-]+)s");
        static const bool verbose = std::getenv("AVSYNC_LOG") != nullptr;
        if (verbose) std::fprintf(stderr, "%.3f %s\n", monotonicNanos() / 1e9, entry.message.c_str());
        std::smatch m;
        if (std::regex_search(entry.message, m, started)) {
            std::lock_guard guard(logMutex);
            sessionStart = std::stod(m[1]);
        }
    });

    Flasher flasher;
    std::unique_ptr<Player> system, mic;
    auto makePlayers = [&] {
        system = std::make_unique<Player>(nullptr, 220, 1000, 0.05, !idle,
                                          [&](std::int64_t t) { flasher.flashAt(t); });
        mic = std::make_unique<Player>(micSink.c_str(), 330, 440, 0.1, !idle,
                                       std::function<void(std::int64_t)>());
    };
    auto startBursts = [&] {
        if (idle) {
            QTimer::singleShot(500, [&] {
                makePlayers();
                system->startBursts(0.5);
                mic->startBursts(0.5);
            });
        } else {
            system->startBursts(1.0);
            mic->startBursts(1.0);
        }
    };
    if (!idle) {
        makePlayers();
        std::this_thread::sleep_for(std::chrono::seconds(1));  // both tones play when the recording starts
    }
    const std::string saveLocation = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";

    pid_t ffmpeg = -1;
    const std::int64_t realMinusMono = realtimeNanos() - monotonicNanos();
    std::int64_t ffmpegStarted = monotonicNanos();
    auto startFfmpeg = [&] {
        const char* display = std::getenv("DISPLAY");
        std::vector<std::string> args = {"ffmpeg",      "-loglevel", "error",      "-y",
                                         "-f",          "x11grab",   "-framerate", "50",
                                         "-video_size", "1920x1080", "-i",         display ? display : ":0",
                                         "-f",          "pulse",     "-i",         "@DEFAULT_MONITOR@",
                                         "-f",          "pulse",     "-i",         micSource,
                                         "-map",        "0",         "-map",       "1",
                                         "-map",        "2",         "-c:v",       "libx264",
                                         "-preset",     "ultrafast", "-crf",       "35",
                                         "-c:a",        "pcm_s16le", "-copyts",    ffmpegFile};
        std::vector<char*> raw;
        for (auto& s : args) raw.push_back(s.data());
        raw.push_back(nullptr);
        ffmpegStarted = monotonicNanos();
        if (posix_spawnp(&ffmpeg, "ffmpeg", nullptr, nullptr, raw.data(), environ) != 0) ffmpeg = -1;
    };
    auto stopFfmpeg = [&] {
        if (ffmpeg <= 0) return;
        kill(ffmpeg, SIGINT);
        int status = 0;
        waitpid(ffmpeg, &status, 0);
        ffmpeg = -1;
    };
    if (!ffmpegFile.empty() && !startLatency) {
        startFfmpeg();
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    std::optional<std::int64_t> clickedAt;

    std::optional<std::int64_t> stopAsked;
    std::optional<std::string> movie;
    int exitCode = 0;
    // The threads made from here on (the engine's, or the application's) share the starved core.
    std::optional<vistrel::test::StarvedCore> starved;
    if (starve > 0) {
        starved.emplace(starve);
        std::printf("starved: core %d shared with %d busy processes\n", starved->core(), starved->spinners());
    }
    if (appProgram.empty()) {
        vistrel::CaptureEngine engine(vistrel::makeLinuxCapturePlatform(), vistrel::makeInputComponents());
        QSettings().setValue(vistrel::kSaveLocationKey, QString::fromStdString(saveLocation));
        engine.requestPermission();
        if (!engine.hasPermission()) return 1;
        engine.configuration().captureSystemAudio = true;
        engine.configuration().captureMicrophone = true;
        engine.configuration().selectedMicrophone = vistrel::CaptureDevice{micSource, "Test microphone"};
        engine.configuration().captureCursor = false;
        // As the recorder bar does while it shows: the audio sources are connected beforehand,
        // and the screen's first buffers written.
        engine.prepareAudioSources(engine.configuration());
        engine.prepareScreen(std::nullopt);
        for (int i = 0; i < 500 && !(engine.audioSourcesReady() && engine.screenReady()); ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ThreadLoad load(guiLoad);
        clickedAt = monotonicNanos();
        engine.startCapture(std::nullopt, std::nullopt, {}, std::nullopt, [&](std::exception_ptr error) {
            if (error) {
                std::fprintf(stderr, "start failed\n");
                exitCode = 1;
                app.quit();
                return;
            }
            startBursts();
            QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, [&] {
                stopAsked = monotonicNanos();
                engine.stopCapture([&] { app.quit(); });
            });
        });
        app.exec();
        if (engine.outputURL()) movie = engine.outputURL()->string();
    } else {
        // The user's choices, as the recorder bar keeps them: display, system audio and the
        // microphone, no webcam.
        {
            QSettings settings(QStringLiteral("Orvane"), QStringLiteral("OrvaneVistrel"));
            settings.setValue(vistrel::kSaveLocationKey, QString::fromStdString(saveLocation));
            settings.setValue("OrvaneVistrel.captureSystemAudio", true);
            settings.setValue("OrvaneVistrel.captureMicrophone", true);
            settings.setValue("OrvaneVistrel.selectedMicrophoneID", QString::fromStdString(micSource));
            settings.setValue("OrvaneVistrel.showWebcam", false);
        }
        Application application(appProgram, saveLocation + "/avsync-app.log");
        auto fail = [&](const char* why) {
            std::fprintf(stderr, "application: %s; its log ends:\n%s\n", why, application.logTail().c_str());
            exitCode = 1;
        };
        std::optional<Box> bar;
        for (int i = 0; i < 100 && !bar; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            bar = application.bar();
        }
        // The level preview runs, and the audio sources are kept ready, once the bar shows (a
        // person takes longer than this to click Record).
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const auto record = bar ? findInBar(*bar, recordDot, false) : std::nullopt;
        if (!record) {
            fail("no Record button in the bar");
        } else {
            const std::size_t before = application.logSize();
            clickedAt = application.click(record->first, record->second);
            const auto started =
                application.waitForLine(std::regex("Recording session started at ([0-9.e+-]+)s"), 20, before);
            if (!started) {
                fail("the recording did not start");
            } else {
                sessionStart = std::stod((*started)[1]);
                startBursts();
                const std::int64_t until = monotonicNanos() + static_cast<std::int64_t>(seconds * 1e9);
                while (monotonicNanos() < until) {
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                // A click that a starved application missed is made again.
                std::optional<std::smatch> stopping;
                for (int attempt = 0; attempt < 3 && !stopping; ++attempt) {
                    const auto recordingBar = application.bar();
                    const auto stop =
                        recordingBar ? findInBar(*recordingBar, whiteSymbol, true) : std::nullopt;
                    if (!stop) {
                        std::this_thread::sleep_for(std::chrono::seconds(1));
                        continue;
                    }
                    if (!stopAsked) stopAsked = monotonicNanos();
                    application.click(stop->first, stop->second);
                    stopping = application.waitForLine(std::regex("Finalizing video writer"), 10, before);
                }
                const auto saved = stopping ? application.waitForLine(
                                                  std::regex("Recording saved to: file://(\\S+)"), 60, before)
                                            : std::nullopt;
                if (!saved)
                    fail(stopping ? "the recording was not saved"
                                  : "no Stop button in the bar, or it did not stop");
                else
                    movie = QUrl::fromPercentEncoding(QByteArray::fromStdString((*saved)[1])).toStdString();
            }
        }
    }
    starved.reset();
    stopFfmpeg();
    const std::int64_t ffmpegEnded = monotonicNanos();
    if (exitCode) return exitCode;
    if (startLatency) {
        if (!sessionStart || !movie || !clickedAt) {
            std::fprintf(stderr, "no movie\n");
            return 1;
        }
        // Seconds from the click to the movie's first picture and to each track's first sound,
        // `zero` being the monotonic time of the movie's time zero.
        auto latencies = [&](const char* who, const std::string& path, double zero, double picture) {
            auto after = [&](std::optional<double> t) { return t ? zero + *t - *clickedAt / 1e9 : NAN; };
            std::printf("RESULT start %s picture=%.3f system=%.3f mic=%.3f\n", who, after(picture),
                        after(firstSound(readTrack(path, 0))), after(firstSound(readTrack(path, 1))));
        };
        latencies("vistrel", *movie, *sessionStart, 0.0);
        std::fflush(stdout);
        if (!ffmpegFile.empty()) {
            // ffmpeg started as a click starts a recording: its launch is the click.
            clickedAt = monotonicNanos();
            startFfmpeg();
            std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
            stopFfmpeg();
            // Its times are the system clock's (-copyts): brought to the monotonic one.
            const double zero = -static_cast<double>(realMinusMono) / 1e9;
            try {
                const Picture picture = readPicture(ffmpegFile);
                latencies("ffmpeg", ffmpegFile, zero, picture.first ? *picture.first : NAN);
            } catch (const std::exception& e) {  // a starved ffmpeg wrote nothing in that time
                std::printf("RESULT start ffmpeg picture=nan system=nan mic=nan (%s)\n", e.what());
            }
        }
        std::printf("load %s", loadAverage().c_str());
        return 0;
    }
    const auto beeps = system->bursts();
    const auto bursts = mic->bursts();
    const auto flashes = flasher.flashes();
    system.reset();
    mic.reset();
    if (!sessionStart || !movie) {
        std::fprintf(stderr, "no movie\n");
        return 1;
    }
    const auto zero = static_cast<std::int64_t>(std::llround(*sessionStart * 1e9));
    std::printf("load %s", loadAverage().c_str());
    std::printf("flashes reached the screen within %.1f ms of being sent\n", flasher.waited_ / 1e6);
    const auto ours = report(
        "vistrel", *movie, zero, 0, 1, beeps, bursts, flashes, !idle,
        stopAsked ? std::optional<double>(static_cast<double>(*stopAsked - zero) / 1e9) : std::nullopt);
    if (!ffmpegFile.empty()) {
        const auto theirs =
            report("ffmpeg", ffmpegFile, -realMinusMono, 0, 1, beeps, bursts, flashes, !idle, std::nullopt);
        if (!idle)
            compareFaults(ours, theirs, static_cast<double>(ffmpegStarted) / 1e9 + 1,
                          static_cast<double>(ffmpegEnded) / 1e9);
    }
    return 0;
}
