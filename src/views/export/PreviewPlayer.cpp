#include "views/export/PreviewPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QProxyStyle>
#include <QSlider>

#include "core/media/AudioReader.h"
#include "core/media/FrameReader.h"
#include "core/media/MovieFacts.h"
#include "core/media/StillPicture.h"
#include "core/platform/pulse/AudioPlayback.h"
#include "core/support/Log.h"
#include "designkit/OrvaneFocusRing.h"
#include "designkit/OrvaneTypography.h"
#include "views/components/VistrelButtonStyle.h"
#include "views/export/ExportSettingsState.h"
#include "views/export/PlaybackClock.h"

namespace vistrel::views {

namespace {
constexpr int kAudioRate = 48000;
constexpr int kAudioChannels = 2;
constexpr int kPreviewMaxWidth = 960;
// How often the position is reported while playing, in seconds of the movie.
constexpr double kPositionInterval = 1.0 / 30;
// A picture stamped this close after a time counts as shown at that time (times of the scrub
// bar and the clock are not exact multiples of the movie's time base).
constexpr double kTimeTolerance = 1e-3;
using Clock = PlaybackClock::Clock;

// While the sound server does not take the sound, it is asked again this often.
constexpr std::chrono::seconds kSoundRetryInterval{2};

// Every audio track of a movie mixed into one run of samples from a time on.
class SoundMix {
public:
    SoundMix(const std::filesystem::path& movie, int tracks, double from, const std::atomic<bool>& stop)
        : position_(std::llround(from * kAudioRate)) {
        std::vector<float> scratch(4096 * kAudioChannels);
        for (int i = 0; i < tracks && !stop; ++i) {
            Track track{std::make_unique<media::AudioTrackReader>(movie, i, kAudioRate, kAudioChannels)};
            if (!track.reader->prime()) continue;
            const std::int64_t start = track.reader->startSample();
            if (start >= position_) {
                track.silence = start - position_;
            } else {
                for (std::int64_t skip = position_ - start; skip > 0 && !stop;) {
                    const int n = track.reader->read(scratch.data(),
                                                     static_cast<int>(std::min<std::int64_t>(skip, 4096)));
                    if (n <= 0) break;
                    skip -= n;
                }
            }
            tracks_.push_back(std::move(track));
        }
    }

    bool empty() const { return tracks_.empty(); }
    double time() const { return static_cast<double>(position_) / kAudioRate; }

    // The next `frames` of the mix; false at the end of every track.
    bool next(std::vector<float>& mix, int frames) {
        mix.assign(static_cast<std::size_t>(frames) * kAudioChannels, 0.0f);
        part_.resize(mix.size());
        bool any = false;
        for (auto& track : tracks_) {
            if (track.done) continue;
            int offset = 0;
            if (track.silence > 0) {
                offset = static_cast<int>(std::min<std::int64_t>(track.silence, frames));
                track.silence -= offset;
                any = true;
            }
            if (offset < frames) {
                const int n = track.reader->read(part_.data(), frames - offset);
                if (n <= 0) {
                    track.done = true;
                    continue;
                }
                any = true;
                for (int s = 0; s < n * kAudioChannels; ++s) mix[offset * kAudioChannels + s] += part_[s];
            }
        }
        for (float& s : mix) s = std::clamp(s, -1.0f, 1.0f);
        position_ += frames;
        return any;
    }

    // Moves on to `seconds` (not back); false when the sound ends before it.
    bool skipTo(double seconds, const std::atomic<bool>& stop) {
        const auto target = static_cast<std::int64_t>(std::llround(seconds * kAudioRate));
        std::vector<float> discarded;
        while (position_ < target && !stop)
            if (!next(discarded, static_cast<int>(std::min<std::int64_t>(target - position_, 4096))))
                return false;
        return true;
    }

private:
    struct Track {
        std::unique_ptr<media::AudioTrackReader> reader;
        std::int64_t silence = 0;  // frames of silence before the track's next sample
        bool done = false;
    };
    std::vector<Track> tracks_;
    std::int64_t position_;  // the movie's sample frame the next mix begins at
    std::vector<float> part_;
};

// The movie times of the frames written to a stream, so that the frames heard tell the movie time
// heard, also across the skips of a sound catching up with the pictures.
class StreamTimeline {
public:
    // `frames` frames of the movie from `time` on were written after the ones before.
    void wrote(double time, int frames) {
        runs_.push_back({written_, time});
        written_ += frames;
    }

    // The movie time heard once `heard` frames of the stream (at most those written) were heard.
    double heardTime(std::int64_t heard) {
        while (runs_.size() > 1 && runs_[1].frame <= heard) runs_.pop_front();
        if (runs_.empty()) return -INFINITY;
        return runs_.front().time + static_cast<double>(heard - runs_.front().frame) / kAudioRate;
    }

    // Seconds written and not heard yet.
    double ahead(std::int64_t heard) const { return static_cast<double>(written_ - heard) / kAudioRate; }
    std::int64_t written() const { return written_; }

private:
    struct Run {
        std::int64_t frame;  // the stream's frame it begins at
        double time;         // the movie time it begins at
    };
    std::deque<Run> runs_;
    std::int64_t written_ = 0;
};

// The scrub bar as a movie player's: a click in it moves the handle to the point clicked (and a
// drag goes on from there), where a slider's own click would step a page towards it. Over Fusion,
// as the kit's application style draws every slider.
class ScrubBarStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

QImage pictureOf(const media::DecodedFrame& frame) {
    const media::Image& image = *frame.image;
    return QImage(image.data(), image.width(), image.height(), image.stride(), QImage::Format_RGB32).copy();
}

media::FrameReaderOptions readerOptions(const media::MovieFacts& facts, double from) {
    media::FrameReaderOptions options;
    options.queueCapacity = 3;
    options.decoderThreads = 2;
    options.seekTo = from;
    if (facts.width > kPreviewMaxWidth) {
        options.outputWidth = kPreviewMaxWidth;
        options.outputHeight =
            std::max(2, static_cast<int>(std::lround(double(facts.height) * kPreviewMaxWidth / facts.width)));
    }
    return options;
}

}  // namespace

struct PreviewPlayer::Session {
    explicit Session(double from) : clock(from, Clock::now()) {}

    std::atomic<bool> stop{false};
    PlaybackClock clock;
    // Made here, reaching the server only on the sound thread: interrupting it ends any wait of
    // that thread for the server at once, so nothing here waits for a server that does not answer.
    std::unique_ptr<platform::AudioPlayback> output;
    std::mutex mutex;
    std::condition_variable wake;  // the sound thread between two attempts, or for the pictures
    bool picturesShown = false;    // the picture at the start is shown, the next ones can follow
    std::thread video;
    std::thread audio;

    ~Session() {
        {
            std::lock_guard guard(mutex);
            stop = true;
        }
        wake.notify_all();
        if (output) output->interrupt();
        if (audio.joinable()) audio.join();
        if (video.joinable()) video.join();
    }

    // Waits `interval` unless the session ends first; false when it ended.
    bool rest(std::chrono::seconds interval) {
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, interval, [this] { return stop.load(); });
    }

    // From the picture thread: the pictures are ready (or there will be none), so the clock may
    // run and the sound begin.
    void picturesReady() {
        {
            std::lock_guard guard(mutex);
            if (picturesShown) return;
            picturesShown = true;
        }
        clock.picturesReady(Clock::now());
        wake.notify_all();
    }

    // From the sound thread: waits until the pictures are ready; false when the session ended first.
    bool waitForPictures() {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stop.load() || picturesShown; });
        return !stop;
    }
};

// A drag of the scrub bar's handle: the times asked for, read one at a time by a thread of its own.
struct PreviewPlayer::Scrub {
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<double> asked;  // the latest time asked for and not read yet
    bool stop = false;
    std::thread thread;

    ~Scrub() {
        {
            std::lock_guard guard(mutex);
            stop = true;
        }
        wake.notify_all();
        if (thread.joinable()) thread.join();
    }

    void ask(double seconds) {
        {
            std::lock_guard guard(mutex);
            asked = seconds;
        }
        wake.notify_one();
    }

    // The next time to read, once one is asked for; none once the drag ends.
    std::optional<double> next() {
        std::unique_lock lock(mutex);
        wake.wait(lock, [this] { return stop || asked.has_value(); });
        if (stop) return std::nullopt;
        return std::exchange(asked, std::nullopt);
    }
};

PreviewPlayer::PreviewPlayer(QObject* parent) : QObject(parent) {}

PreviewPlayer::~PreviewPlayer() { stopSession(); }

void PreviewPlayer::open(const std::filesystem::path& movie) {
    // Play pressed while the movie was on its way plays it now.
    const bool playWhenOpen = movie_.empty() && playing_;
    stopSession();
    movie_ = movie;
    failure_.clear();
    position_ = 0;
    playing_ = false;
    duration_ = 0;
    if (playWhenOpen) {
        play();
        return;
    }
    startSession(0, false);
    emit stateChanged();
}

void PreviewPlayer::expectMovie(bool expected) {
    if (expected == movieExpected_) return;
    movieExpected_ = expected;
    // No movie came: a Play that waited for it is let go.
    if (!expected && movie_.empty()) playing_ = false;
    emit stateChanged();
}

void PreviewPlayer::play() {
    if (playing_ || !canPlay()) return;
    if (movie_.empty()) {  // the movie is on its way: it plays once open
        playing_ = true;
        emit stateChanged();
        return;
    }
    if (duration_ > 0 && position_ >= duration_ - 0.05) position_ = 0;
    stopSession();
    playing_ = true;
    log::diagnostic("▶️ The preview plays from " + formatDuration(position_));
    startSession(position_, true);
    emit stateChanged();
}

void PreviewPlayer::pause() {
    if (!playing_) return;
    stopSession();
    playing_ = false;
    emit stateChanged();
}

void PreviewPlayer::togglePlay() { playing_ ? pause() : play(); }

void PreviewPlayer::seek(double seconds) {
    if (movie_.empty()) return;
    stopSession();
    position_ = std::clamp(seconds, 0.0, std::max(0.0, duration_));
    startSession(position_, playing_);
    emit stateChanged();
}

void PreviewPlayer::scrub(double seconds) {
    if (movie_.empty()) return;
    position_ = std::clamp(seconds, 0.0, std::max(0.0, duration_));
    emit stateChanged();
    if (!scrub_) {
        stopSession();
        scrub_ = std::make_unique<Scrub>();
        Scrub* scrub = scrub_.get();
        const std::uint64_t generation = ++generation_;
        scrub->thread = std::thread(
            [this, scrub, movie = movie_, generation] { showKeyPictures(*scrub, movie, generation); });
    }
    scrub_->ask(position_);
}

// On the scrub's thread: the movie is opened once for the whole drag, and each time asked for
// costs one picture's decoding (none while the handle stays between the same two key frames), so
// the picture keeps up with the handle also on a busy machine, where decoding up to the picture
// at the time itself (up to 2 s of a recording's pictures) would lag it by seconds.
void PreviewPlayer::showKeyPictures(Scrub& scrub, const std::filesystem::path& movie,
                                    std::uint64_t generation) {
    try {
        media::KeyPictureReader reader(movie, kPreviewMaxWidth);
        while (const std::optional<double> seconds = scrub.next())
            if (const std::optional<media::DecodedFrame> picture = reader.pictureAt(*seconds))
                showPicture(pictureOf(*picture), generation);
    } catch (const std::exception& error) {
        failed(error.what(), generation);
    }
}

void PreviewPlayer::stopSession() {
    scrub_.reset();    // ends the drag's reading
    session_.reset();  // stops and joins both threads
    audioActive_ = false;
    ++generation_;
}

void PreviewPlayer::startSession(double from, bool playing) {
    session_ = std::make_unique<Session>(from);
    Session* session = session_.get();
    const std::uint64_t generation = ++generation_;
    const std::filesystem::path movie = movie_;
    if (playing) session->output = platform::makeAudioPlayback(kAudioRate, kAudioChannels, "Preview");
    session->video = std::thread([this, session, movie, generation, from, playing] {
        try {
            showPictures(*session, movie, generation, from, playing);
        } catch (const std::exception& error) {
            failed(error.what(), generation);
        }
        session->picturesReady();  // none to come: the clock and the sound go on without them
    });
    if (playing)
        session->audio = std::thread(
            [this, session, movie, generation, from] { playSound(*session, movie, generation, from); });
}

// On the picture thread: shows the picture on screen at `from` (the latest at or before it; the
// first one for earlier times); when playing, says that the pictures are ready (the clock and the
// sound wait for that: a seek decodes from the key frame before it first), then runs the clock to
// the movie's end, reporting the position as it goes and showing each later picture once the
// clock reaches its time. The
// clock, not the pictures, moves the position: a screen that did not change for seconds has no
// pictures in between, and the movie's sound runs on past its last picture.
void PreviewPlayer::showPictures(Session& session, const std::filesystem::path& movie,
                                 std::uint64_t generation, double from, bool playing) {
    const media::MovieFacts facts = media::probeMovie(movie);
    if (!facts.hasVideo()) return;
    const double duration = facts.duration;
    post(generation, [this, duration] {
        duration_ = duration;
        emit stateChanged();
    });
    media::FrameReader reader(movie, readerOptions(facts, from));
    reader.start();

    std::optional<media::DecodedFrame> shown, next;
    while (!session.stop) {
        std::optional<media::DecodedFrame> frame = reader.next();
        if (!frame) break;
        if (shown && frame->seconds > from + kTimeTolerance) {
            next = std::move(frame);
            break;
        }
        shown = std::move(frame);
    }
    if (session.stop) return;
    if (shown) showPicture(pictureOf(*shown), generation);
    if (!playing) return;
    session.picturesReady();

    double reported = -INFINITY;
    while (!session.stop) {
        const double now = session.clock.at(Clock::now());
        if (next && next->seconds <= now + kTimeTolerance) {
            showPicture(pictureOf(*next), generation);
            next = reader.next();
            continue;
        }
        if (now >= duration) break;
        if (now - reported >= kPositionInterval) {
            reported = now;
            post(generation, [this, now] {
                position_ = std::min(now, duration_);
                emit stateChanged();
            });
        }
        const double due =
            std::min({next ? next->seconds : duration, duration, reported + kPositionInterval});
        std::this_thread::sleep_for(std::chrono::duration<double>(std::clamp(due - now, 0.001, 0.01)));
    }
    reader.stop();
    if (!session.stop) post(generation, [this, generation] { finished(generation); });
}

// On the sound thread: mixes every audio track from `from` on and, once the pictures are ready,
// plays it through the sound server, moving the pictures' clock by what has been heard. A sound heard behind
// the pictures (it began late, or the server stood still a while) skips ahead to catch up with them. When the
// server does not take the sound (it went away, or stopped answering), the pictures have gone on
// by the wall clock from the moment it stopped moving, the log says why once, and the server is
// asked again every kSoundRetryInterval: when it answers, the sound comes back where the pictures
// are.
void PreviewPlayer::playSound(Session& session, const std::filesystem::path& movie, std::uint64_t generation,
                              double from) {
    PlaybackClock& clock = session.clock;
    struct NoSoundOnExit {
        PlaybackClock& clock;
        ~NoSoundOnExit() { clock.soundLost(Clock::now()); }  // the wall clock carries the pictures on
    } noSoundOnExit{clock};
    try {
        const media::MovieFacts facts = media::probeMovie(movie);
        if (facts.audio.empty()) return;
        SoundMix mix(movie, static_cast<int>(facts.audio.size()), from, session.stop);
        if (mix.empty() || session.stop) return;
        platform::AudioPlayback& output = *session.output;
        constexpr int kChunk = kAudioRate / 50;  // 20 ms
        std::vector<float> samples;
        // The log says once why the preview plays without sound, and again when the reason changes.
        std::optional<std::string> silent;
        const auto sayWhySilent = [&](const std::string& why) {
            if (silent != why) log::diagnostic("🔇 The preview plays on without sound: " + why);
            silent = why;
        };
        // A stream the server keeps without playing it (its sink suspended) is kept, and the log
        // says why nothing is heard; the sound begins when the sink takes it in.
        output.onNotBegun(sayWhySilent);
        while (!session.stop) {
            if (!output.open()) {
                if (session.stop) break;
                clock.soundLost(Clock::now());
                sayWhySilent(output.failure());
                if (!session.rest(kSoundRetryInterval)) break;
                continue;
            }
            // The sound begins with the pictures: after a seek they may take a while to come.
            if (!session.waitForPictures()) break;
            // The sound begins where the pictures are (or where the mix stands, just after them):
            // the mix moves on while they go on, then to where the clock says the sound begins.
            if (!mix.skipTo(clock.at(Clock::now()), session.stop) ||
                !mix.skipTo(clock.soundBegins(Clock::now()), session.stop)) {
                if (!session.stop) sayWhySilent("its sound ends before it could begin");
                return;
            }
            post(generation, [this] { audioActive_ = true; });
            StreamTimeline stream;
            std::int64_t catchUpFrom = 0;  // the frame that the last skip ahead begins at
            bool ended = false;
            while (!session.stop) {
                const double time = mix.time();
                if (!mix.next(samples, kChunk)) {
                    ended = true;
                    break;
                }
                if (!output.write(samples.data(), kChunk)) break;
                stream.wrote(time, kChunk);
                const std::int64_t heard = output.playedFrames();
                if (heard == 0) continue;  // not begun yet
                if (silent) log::diagnostic("🔊 The preview's sound is heard");
                silent.reset();
                const Clock::time_point now = Clock::now();
                // Behind the pictures, once what was written before the last skip has been heard:
                // what is written next is heard after what the stream holds.
                if (!clock.heard(stream.heardTime(heard), now) && heard >= catchUpFrom) {
                    if (!mix.skipTo(clock.at(now) + stream.ahead(heard), session.stop)) {
                        ended = true;
                        break;
                    }
                    catchUpFrom = stream.written();
                }
            }
            if (ended || session.stop) break;
            // The server stopped taking the sound.
            sayWhySilent(output.failure());
            post(generation, [this] { audioActive_ = false; });
            output.close();
        }
    } catch (const std::exception& error) {
        log::diagnostic(std::string("⚠️ Preview could not play the sound: ") + error.what());
    }
}

void PreviewPlayer::post(std::uint64_t generation, std::function<void()> action) {
    QMetaObject::invokeMethod(
        this,
        [this, generation, action = std::move(action)] {
            if (generation == generation_) action();
        },
        Qt::QueuedConnection);
}

void PreviewPlayer::showPicture(QImage picture, std::uint64_t generation) {
    post(generation, [this, picture = std::move(picture)] {
        if (!failure_.empty()) {  // the movie reads again here
            failure_.clear();
            emit stateChanged();
        }
        emit frameReady(picture);
    });
}

void PreviewPlayer::failed(const std::string& why, std::uint64_t generation) {
    log::diagnostic("⚠️ Preview could not play the movie: " + why);
    post(generation, [this, why] {
        failure_ = why;
        // No picture comes from this session any more: a play ends where it stands.
        if (playing_ && session_) {
            stopSession();
            playing_ = false;
        }
        emit stateChanged();
    });
}

void PreviewPlayer::finished(std::uint64_t generation) {
    if (generation != generation_) return;
    log::diagnostic("⏹️ The preview played to its end");
    playing_ = false;
    position_ = duration_;
    session_.reset();
    ++generation_;
    emit stateChanged();
}

// --- Transport ---

PreviewTransport::PreviewTransport(PreviewPlayer* player, QWidget* parent)
    : QWidget(parent), player_(player) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    play_ = new designkit::OrvaneStyledButton(QString(), IconButtonStyle::make(26), this);
    play_->setSymbol("play.fill");
    play_->setAccessibleName(QStringLiteral("Play"));
    connect(play_, &QAbstractButton::clicked, player_, &PreviewPlayer::togglePlay);
    scrub_ = new QSlider(Qt::Horizontal, this);
    scrub_->setRange(0, 1000);
    scrub_->setAccessibleName(QStringLiteral("Scrub"));
    auto* style = new ScrubBarStyle(QStringLiteral("Fusion"));
    style->setParent(scrub_);
    scrub_->setStyle(style);
    // Tab reaches it (the arrow keys then step through the movie) and the kit's ring shows it.
    designkit::orvaneFocusRing(scrub_, [scrub = scrub_] {
        const QRectF bar(scrub->rect());
        return designkit::FocusRingShape{bar, bar.height() / 2};
    });
    connect(scrub_, &QSlider::sliderPressed, this, [this] { scrubbing_ = true; });
    // While the handle is dragged, the time and the picture follow it.
    connect(scrub_, &QSlider::sliderMoved, this,
            [this](int value) { player_->scrub(player_->duration() * value / 1000.0); });
    connect(scrub_, &QSlider::sliderReleased, this, [this] {
        scrubbing_ = false;
        player_->seek(player_->duration() * scrub_->value() / 1000.0);
    });
    connect(scrub_, &QSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove) return;  // dragging: scrubs, and seeks on release
        QMetaObject::invokeMethod(
            this, [this] { player_->seek(player_->duration() * scrub_->value() / 1000.0); },
            Qt::QueuedConnection);
    });
    time_ = new QLabel(this);
    QFont font = designkit::orvaneFont(10, designkit::OrvaneFontWeight::regular);
    time_->setFont(font);
    designkit::setForeground(time_, designkit::Color::secondary);
    layout->addWidget(play_);
    layout->addWidget(scrub_, 1);
    layout->addWidget(time_);
    connect(player_, &PreviewPlayer::stateChanged, this, &PreviewTransport::sync);
    sync();
}

void PreviewTransport::sync() {
    play_->setSymbol(player_->isPlaying() ? "pause.fill" : "play.fill");
    play_->setAccessibleName(player_->isPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play"));
    play_->update();
    const double duration = player_->duration();
    if (!scrubbing_) {
        const QSignalBlocker block(scrub_);
        scrub_->setValue(duration > 0 ? static_cast<int>(std::lround(player_->position() / duration * 1000))
                                      : 0);
    }
    time_->setText(
        QString::fromStdString(formatDuration(player_->position()) + " / " + formatDuration(duration)));
    // Play is taken as soon as a movie is on its way; the bar and the time wait for its length.
    play_->setEnabled(player_->canPlay());
    scrub_->setEnabled(duration > 0);
    time_->setEnabled(duration > 0);
}

}  // namespace vistrel::views
