#include "views/export/PreviewPlayer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QSlider>

#include "core/media/AudioReader.h"
#include "core/media/FrameReader.h"
#include "core/media/MovieFacts.h"
#include "core/platform/pulse/AudioPlayback.h"
#include "core/support/Log.h"
#include "designkit/OrvaneFocusRing.h"
#include "designkit/OrvaneTypography.h"
#include "views/components/VistrelButtonStyle.h"
#include "views/export/ExportSettingsState.h"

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
using Clock = std::chrono::steady_clock;

// Sample frames of the movie's sound heard so far, or one of these while there is none.
constexpr std::int64_t kSoundStarting = -2, kNoSound = -1;

// The time of the movie while it plays: the sound's clock while the sound plays; the wall
// clock without sound, carrying on from where the sound ended. While the sound is being set up
// it stands at the start, for up to a second.
class PlaybackClock {
public:
    PlaybackClock(const std::atomic<std::int64_t>& heardFrames, double from)
        : heardFrames_(heardFrames), from_(from), base_(from), began_(Clock::now()) {}

    double now() {
        const std::int64_t heard = heardFrames_.load();
        if (heard >= 0) {
            wallRunning_ = false;
            base_ = from_ + static_cast<double>(heard) / kAudioRate;
            return base_;
        }
        if (heard == kSoundStarting && Clock::now() - began_ < std::chrono::seconds(1)) return from_;
        if (!wallRunning_) {
            wallStart_ = Clock::now();
            wallRunning_ = true;
        }
        return base_ + std::chrono::duration<double>(Clock::now() - wallStart_).count();
    }

private:
    const std::atomic<std::int64_t>& heardFrames_;
    const double from_;
    double base_;
    const Clock::time_point began_;
    Clock::time_point wallStart_{};
    bool wallRunning_ = false;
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
    std::atomic<bool> stop{false};
    // Sample frames of the movie's sound heard so far, kSoundStarting or kNoSound.
    std::atomic<std::int64_t> heardFrames{kNoSound};
    std::thread video;
    std::thread audio;

    ~Session() {
        stop = true;
        if (audio.joinable()) audio.join();
        if (video.joinable()) video.join();
    }
};

PreviewPlayer::PreviewPlayer(QObject* parent) : QObject(parent) {}

PreviewPlayer::~PreviewPlayer() { stopSession(); }

void PreviewPlayer::open(const std::filesystem::path& movie) {
    stopSession();
    movie_ = movie;
    position_ = 0;
    playing_ = false;
    duration_ = 0;
    startSession(0, false);
    emit stateChanged();
}

void PreviewPlayer::play() {
    if (movie_.empty() || playing_) return;
    if (duration_ > 0 && position_ >= duration_ - 0.05) position_ = 0;
    stopSession();
    playing_ = true;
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

void PreviewPlayer::stopSession() {
    session_.reset();  // stops and joins both threads
    audioActive_ = false;
    ++generation_;
}

void PreviewPlayer::startSession(double from, bool playing) {
    session_ = std::make_unique<Session>();
    Session* session = session_.get();
    const std::uint64_t generation = ++generation_;
    const std::filesystem::path movie = movie_;
    if (playing) session->heardFrames = kSoundStarting;
    session->video = std::thread([this, session, movie, generation, from, playing] {
        try {
            showPictures(*session, movie, generation, from, playing);
        } catch (const std::exception& error) {
            log::diagnostic(std::string("⚠️ Preview could not play the movie: ") + error.what());
        }
    });
    if (playing)
        session->audio = std::thread(
            [this, session, movie, generation, from] { playSound(*session, movie, generation, from); });
}

// On the picture thread: shows the picture on screen at `from` (the latest at or before it; the
// first one for earlier times); when playing, runs the clock to the movie's end, reporting the
// position as it goes and showing each later picture once the clock reaches its time. The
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

    PlaybackClock clock(session.heardFrames, from);
    double reported = -INFINITY;
    while (!session.stop) {
        const double now = clock.now();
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

// On the sound thread: mixes every audio track from `from` on and plays it through the sound
// server, publishing how much of it has been heard as the clock of the pictures.
void PreviewPlayer::playSound(Session& session, const std::filesystem::path& movie, std::uint64_t generation,
                              double from) {
    struct NoSoundOnExit {
        Session& session;
        ~NoSoundOnExit() { session.heardFrames = kNoSound; }
    } noSoundOnExit{session};
    try {
        const media::MovieFacts facts = media::probeMovie(movie);
        if (facts.audio.empty()) return;
        auto output = platform::makeAudioPlayback(kAudioRate, kAudioChannels, "Preview");
        if (!output) return;
        struct Track {
            std::unique_ptr<media::AudioTrackReader> reader;
            std::int64_t silence = 0;  // frames of silence before the track's first sample
            bool done = false;
        };
        const auto target = static_cast<std::int64_t>(std::llround(from * kAudioRate));
        std::vector<Track> tracks;
        std::vector<float> scratch(4096 * kAudioChannels);
        for (int i = 0; i < static_cast<int>(facts.audio.size()); ++i) {
            Track track{std::make_unique<media::AudioTrackReader>(movie, i, kAudioRate, kAudioChannels)};
            if (!track.reader->prime()) continue;
            const std::int64_t start = track.reader->startSample();
            if (start >= target) {
                track.silence = start - target;
            } else {
                for (std::int64_t skip = target - start; skip > 0 && !session.stop;) {
                    const int n = track.reader->read(scratch.data(),
                                                     static_cast<int>(std::min<std::int64_t>(skip, 4096)));
                    if (n <= 0) break;
                    skip -= n;
                }
            }
            tracks.push_back(std::move(track));
        }
        if (tracks.empty() || session.stop) return;
        post(generation, [this] { audioActive_ = true; });
        constexpr int kChunk = kAudioRate / 50;  // 20 ms
        std::vector<float> mix(kChunk * kAudioChannels), part(kChunk * kAudioChannels);
        session.heardFrames = 0;
        while (!session.stop) {
            std::fill(mix.begin(), mix.end(), 0.0f);
            bool any = false;
            for (auto& track : tracks) {
                if (track.done) continue;
                int offset = 0;
                if (track.silence > 0) {
                    offset = static_cast<int>(std::min<std::int64_t>(track.silence, kChunk));
                    track.silence -= offset;
                    any = true;
                }
                if (offset < kChunk) {
                    const int n = track.reader->read(part.data(), kChunk - offset);
                    if (n <= 0) {
                        track.done = true;
                        continue;
                    }
                    any = true;
                    for (int s = 0; s < n * kAudioChannels; ++s) mix[offset * kAudioChannels + s] += part[s];
                }
            }
            if (!any) break;
            for (float& s : mix) s = std::clamp(s, -1.0f, 1.0f);
            if (!output->write(mix.data(), kChunk)) break;
            session.heardFrames = output->playedFrames();
        }
        // The sound ended (or broke): the wall clock carries the pictures on from here.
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
    post(generation, [this, picture = std::move(picture)] { emit frameReady(picture); });
}

void PreviewPlayer::finished(std::uint64_t generation) {
    if (generation != generation_) return;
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
    // Tab reaches it (the arrow keys then step through the movie) and the kit's ring shows it.
    designkit::orvaneFocusRing(scrub_, [scrub = scrub_] {
        const QRectF bar(scrub->rect());
        return designkit::FocusRingShape{bar, bar.height() / 2};
    });
    connect(scrub_, &QSlider::sliderPressed, this, [this] { scrubbing_ = true; });
    connect(scrub_, &QSlider::sliderReleased, this, [this] {
        scrubbing_ = false;
        player_->seek(player_->duration() * scrub_->value() / 1000.0);
    });
    connect(scrub_, &QSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove) return;  // dragging: seek on release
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
    setEnabled(duration > 0);
}

}  // namespace vistrel::views
