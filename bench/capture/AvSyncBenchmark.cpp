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
//   avsync_benchmark --mic-sink <sink> [--seconds N] [--idle] [--ffmpeg <file.mkv>]
//
// --idle: nothing plays when the recording starts (the sinks are idle, the recorder their
// monitors' only reader); the players start half a second later, without the quiet tones.
// --ffmpeg: `ffmpeg -f x11grab -f pulse -f pulse` records the same sources at the same time into
// <file.mkv>, which is measured the same way.
//
// Per event: a-v = (beep − flash) in the movie minus (beep − flash) in truth; mic-v the same for
// the burst; picture = the flash's time in the movie minus its true time from the movie's time
// zero. Holes: silent runs of 5 ms or more in a track whose tone never stops (not with --idle).
// One "RESULT" line per recording sums it up for bench/capture/avsync.

#include <QCoreApplication>
#include <QSettings>
#include <QTimer>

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
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include "core/capture/CaptureEngine.h"
#include "core/capture/inputs/InputComponents.h"
#include "core/media/AudioReader.h"
#include "core/media/FrameReader.h"
#include "core/platform/common/MonotonicClock.h"
#include "core/support/Log.h"

extern char** environ;

namespace {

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
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen_->root, 0, 0, screen_->width_in_pixels,
                          screen_->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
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
        : toneHz_(toneHz), burstHz_(burstHz), burstFrames_(static_cast<std::int64_t>(burstSeconds * kRate)),
          tone_(tone), onBurst_(std::move(onBurst)) {
        pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, kRate, 2};
        pa_buffer_attr attributes{};
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = kRate / 20 * 8;  // 50 ms
        attributes.prebuf = attributes.minreq = attributes.fragsize = static_cast<std::uint32_t>(-1);
        int error = 0;
        stream_ = pa_simple_new(nullptr, "avsync", PA_STREAM_PLAYBACK, sink, "beeps", &spec, nullptr, &attributes, &error);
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
    double start = 0;  // seconds on the movie's timeline
    std::vector<float> samples;  // mono
    double end() const { return start + static_cast<double>(samples.size()) / kRate; }
};

Track readTrack(const std::string& path, int index) {
    Track track;
    vistrel::media::AudioTrackReader reader(path, index, kRate, 1);
    if (!reader.prime()) return track;
    track.start = static_cast<double>(reader.startSample()) / kRate;
    std::vector<float> chunk(4096);
    for (int n; (n = reader.read(chunk.data(), 4096)) > 0;) track.samples.insert(track.samples.end(), chunk.begin(), chunk.begin() + n);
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

// Silent runs of 5 ms or more between `from` and the track's end: (start, length) in seconds.
std::vector<std::pair<double, double>> holes(const Track& track, double from, double until) {
    std::vector<std::pair<double, double>> found;
    // A track that starts late begins with a hole.
    if (track.start > from + 0.005) found.push_back({from, track.start - from});
    std::int64_t run = 0;
    for (std::size_t i = 0; i <= track.samples.size(); ++i) {
        const double t = track.start + static_cast<double>(i) / kRate;
        const bool silent = i < track.samples.size() && std::abs(track.samples[i]) < 0.003 && t < until;
        if (silent) {
            ++run;
        } else {
            if (run >= kRate / 200) found.push_back({t - static_cast<double>(run) / kRate, static_cast<double>(run) / kRate});
            run = 0;
        }
    }
    return found;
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
        std::snprintf(out, sizeof out, "n=%zu mean=%+.1f min=%+.1f max=%+.1f", values.size(), sum / values.size(), lo, hi);
        return out;
    }
};

// Measures one movie. `zero`: the monotonic time of the movie's time zero.
void report(const char* name, const std::string& path, std::int64_t zero, int systemTrack, int micTrack,
            const std::vector<std::int64_t>& beeps, const std::vector<std::int64_t>& bursts,
            const std::vector<std::int64_t>& flashes, bool continuous, std::optional<double> stopAt) {
    auto toMovie = [zero](std::int64_t t) { return static_cast<double>(t - zero) / 1e9; };
    const Picture picture = readPicture(path);
    const Track system = readTrack(path, systemTrack);
    const Track mic = readTrack(path, micTrack);
    const auto beepFound = onsets(system, 0.3);
    const auto burstFound = onsets(mic, 0.3);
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
        if (flash && beep) {
            av.add(1000 * ((*beep - *flash) - (beepTrue - flashTrue)));
            std::printf(" a-v=%+.1f", av.values.back());
        } else {
            std::printf(" a-v=none");
        }
        if (flash && burst) {
            micv.add(1000 * ((*burst - *flash) - (*burstTrue - flashTrue)));
            std::printf(" mic-v=%+.1f", micv.values.back());
        } else {
            std::printf(" mic-v=none");
        }
        std::printf(" (beep %+.1f, burst %+.1f ms against true)\n", beep ? 1000 * (*beep - beepTrue) : NAN,
                    burst ? 1000 * (*burst - *burstTrue) : NAN);
    }
    std::size_t holeCount = 0;
    if (continuous) {
        for (const auto& [label, track] : {std::pair<const char*, const Track*>{"system", &system}, {"mic", &mic}}) {
            const double until = std::min(track->end(), picture.end);
            const double from = name[0] == 'f' ? std::max(system.start, mic.start) : 0.0;
            for (const auto& [start, length] : holes(*track, from, until)) {
                ++holeCount;
                std::printf("%s hole in %s audio at %.3f s, %.1f ms\n", name, label, start, 1000 * length);
            }
        }
    }
    std::printf("%s video starts at %.3f s\n", name, picture.first ? *picture.first : NAN);
    std::printf("%s ends: video %.3f s (last frame's start), system audio %.3f s, mic %.3f s", name, picture.end,
                system.end(), mic.end());
    if (stopAt) std::printf(", stop asked at %.3f s", *stopAt);
    std::printf("\n");
    std::printf("RESULT %s a-v %s | mic-v %s | picture %s | holes %zu | events without a sure true time %zu\n", name,
                av.text().c_str(), micv.text().c_str(), pic.text().c_str(), holeCount, unsure);
}

}  // namespace

int main(int argc, char** argv) {
    std::string micSink;
    std::string ffmpegFile;
    double seconds = 10;
    bool idle = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--mic-sink" && i + 1 < argc) micSink = argv[++i];
        else if (a == "--ffmpeg" && i + 1 < argc) ffmpegFile = argv[++i];
        else if (a == "--seconds" && i + 1 < argc) seconds = std::atof(argv[++i]);
        else if (a == "--idle") idle = true;
    }
    if (micSink.empty()) {
        std::fprintf(stderr, "usage: %s --mic-sink <sink> [--seconds N] [--idle] [--ffmpeg file.mkv]\n", argv[0]);
        return 2;
    }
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
        system = std::make_unique<Player>(nullptr, 220, 1000, 0.05, !idle, [&](std::int64_t t) { flasher.flashAt(t); });
        mic = std::make_unique<Player>(micSink.c_str(), 330, 440, 0.1, !idle, std::function<void(std::int64_t)>());
    };
    if (!idle) {
        makePlayers();
        std::this_thread::sleep_for(std::chrono::seconds(1));  // both tones play when the recording starts
    }

    const std::string micSource = micSink + ".monitor";
    vistrel::CaptureEngine engine(vistrel::makeLinuxCapturePlatform(), vistrel::makeInputComponents());
    QSettings().setValue(vistrel::kSaveLocationKey, QString::fromLocal8Bit(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp"));
    engine.requestPermission();
    if (!engine.hasPermission()) return 1;
    engine.configuration().captureSystemAudio = true;
    engine.configuration().captureMicrophone = true;
    engine.configuration().selectedMicrophone = vistrel::CaptureDevice{micSource, "Test microphone"};
    engine.configuration().captureCursor = false;

    pid_t ffmpeg = -1;
    const std::int64_t realMinusMono = realtimeNanos() - monotonicNanos();
    if (!ffmpegFile.empty()) {
        const char* display = std::getenv("DISPLAY");
        std::vector<std::string> args = {"ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-framerate", "50",
                                         "-video_size", "1920x1080", "-i", display ? display : ":0", "-f", "pulse",
                                         "-i", "@DEFAULT_MONITOR@", "-f", "pulse", "-i", micSource, "-map", "0",
                                         "-map", "1", "-map", "2", "-c:v", "libx264", "-preset", "ultrafast", "-crf",
                                         "35", "-c:a", "pcm_s16le", "-copyts", ffmpegFile};
        std::vector<char*> raw;
        for (auto& s : args) raw.push_back(s.data());
        raw.push_back(nullptr);
        if (posix_spawnp(&ffmpeg, "ffmpeg", nullptr, nullptr, raw.data(), environ) != 0) ffmpeg = -1;
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }

    std::optional<std::int64_t> stopAsked;
    int exitCode = 0;
    engine.startCapture(std::nullopt, std::nullopt, {}, std::nullopt, [&](std::exception_ptr error) {
        if (error) {
            std::fprintf(stderr, "start failed\n");
            exitCode = 1;
            app.quit();
            return;
        }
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
        QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, [&] {
            stopAsked = monotonicNanos();
            engine.stopCapture([&] { app.quit(); });
        });
    });
    app.exec();
    if (ffmpeg > 0) {
        kill(ffmpeg, SIGINT);
        int status = 0;
        waitpid(ffmpeg, &status, 0);
    }
    if (exitCode) return exitCode;
    const auto beeps = system->bursts();
    const auto bursts = mic->bursts();
    const auto flashes = flasher.flashes();
    system.reset();
    mic.reset();
    if (!sessionStart || !engine.outputURL()) {
        std::fprintf(stderr, "no movie\n");
        return 1;
    }
    const auto zero = static_cast<std::int64_t>(std::llround(*sessionStart * 1e9));
    std::printf("load %s", [] {
        static char text[64] = "";
        if (FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (!std::fgets(text, sizeof text, f)) text[0] = 0;
            std::fclose(f);
        }
        return text;
    }());
    std::printf("flashes reached the screen within %.1f ms of being sent\n", flasher.waited_ / 1e6);
    report("vistrel", engine.outputURL()->string(), zero, 0, 1, beeps, bursts, flashes, !idle,
           stopAsked ? std::optional<double>(static_cast<double>(*stopAsked - zero) / 1e9) : std::nullopt);
    if (!ffmpegFile.empty())
        report("ffmpeg", ffmpegFile, -realMinusMono, 0, 1, beeps, bursts, flashes, !idle, std::nullopt);
    return 0;
}
