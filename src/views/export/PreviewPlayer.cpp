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
using Clock = std::chrono::steady_clock;
}  // namespace

struct PreviewPlayer::Session {
    std::atomic<bool> stop{false};
    // Sample frames of the movie's sound heard so far; kStarting while the sound is being set
    // up, kNoSound when there is none to follow (no sound server, no audio track, its end).
    static constexpr std::int64_t kStarting = -2, kNoSound = -1;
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

    session->video = std::thread([this, session, generation, movie, from, playing] {
        try {
            const media::MovieFacts facts = media::probeMovie(movie);
            if (!facts.hasVideo()) return;
            const double duration = facts.duration;
            QMetaObject::invokeMethod(
                this,
                [this, generation, duration] {
                    if (generation != generation_) return;
                    duration_ = duration;
                    emit stateChanged();
                },
                Qt::QueuedConnection);
            media::FrameReaderOptions options;
            options.queueCapacity = 3;
            options.decoderThreads = 2;
            options.seekTo = from;
            if (facts.width > kPreviewMaxWidth) {
                options.outputWidth = kPreviewMaxWidth;
                options.outputHeight = std::max(
                    2, static_cast<int>(std::lround(double(facts.height) * kPreviewMaxWidth / facts.width)));
            }
            media::FrameReader reader(movie, options);
            reader.start();
            const double halfFrame = facts.frameRate > 0 ? 0.5 / facts.frameRate : 0.02;
            // The clock: the sound's while it plays; the wall clock without sound, carrying on
            // from where the sound ended. The first picture waits up to a second for the sound.
            Clock::time_point wallStart{};
            bool wallRunning = false;
            double wallBase = from;
            const Clock::time_point began = Clock::now();
            auto now = [&]() -> double {
                const std::int64_t heard = session->heardFrames.load();
                if (heard >= 0) {
                    wallRunning = false;
                    wallBase = from + static_cast<double>(heard) / kAudioRate;
                    return wallBase;
                }
                if (heard == Session::kStarting && Clock::now() - began < std::chrono::seconds(1))
                    return from;
                if (!wallRunning) {
                    wallStart = Clock::now();
                    wallRunning = true;
                }
                return wallBase + std::chrono::duration<double>(Clock::now() - wallStart).count();
            };
            auto deliver = [&](const media::DecodedFrame& frame) {
                const media::Image& image = *frame.image;
                QImage picture =
                    QImage(image.data(), image.width(), image.height(), image.stride(), QImage::Format_RGB32)
                        .copy();
                const double seconds = frame.seconds;
                QMetaObject::invokeMethod(
                    this,
                    [this, picture, seconds, generation] { this->deliver(picture, seconds, generation); },
                    Qt::QueuedConnection);
            };
            std::optional<media::DecodedFrame> before;  // the last picture before `from`
            while (!session->stop) {
                std::optional<media::DecodedFrame> frame = reader.next();
                if (!frame) {
                    if (before && !playing) deliver(*before);
                    break;
                }
                if (frame->seconds < from - halfFrame) {
                    before = std::move(frame);
                    continue;
                }
                before.reset();
                if (!playing) {
                    deliver(*frame);
                    break;
                }
                // The sound's clock (or the wall clock) decides when the picture is due.
                while (!session->stop) {
                    const double wait = frame->seconds - now();
                    if (wait <= 0) break;
                    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(wait, 0.01)));
                }
                if (session->stop) break;
                deliver(*frame);
            }
            reader.stop();
            if (playing && !session->stop)
                QMetaObject::invokeMethod(
                    this, [this, generation] { finished(generation); }, Qt::QueuedConnection);
        } catch (const std::exception& error) {
            log::diagnostic(std::string("⚠️ Preview could not play the movie: ") + error.what());
        }
    });

    if (!playing) return;
    session->heardFrames = Session::kStarting;
    session->audio = std::thread([this, session, generation, movie, from] {
        struct NoSoundOnExit {
            Session* session;
            ~NoSoundOnExit() { session->heardFrames = Session::kNoSound; }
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
                    for (std::int64_t skip = target - start; skip > 0 && !session->stop;) {
                        const int n = track.reader->read(
                            scratch.data(), static_cast<int>(std::min<std::int64_t>(skip, 4096)));
                        if (n <= 0) break;
                        skip -= n;
                    }
                }
                tracks.push_back(std::move(track));
            }
            if (tracks.empty() || session->stop) return;
            QMetaObject::invokeMethod(
                this,
                [this, generation] {
                    if (generation == generation_) audioActive_ = true;
                },
                Qt::QueuedConnection);
            constexpr int kChunk = kAudioRate / 50;  // 20 ms
            std::vector<float> mix(kChunk * kAudioChannels), part(kChunk * kAudioChannels);
            session->heardFrames = 0;
            while (!session->stop) {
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
                        for (int s = 0; s < n * kAudioChannels; ++s)
                            mix[offset * kAudioChannels + s] += part[s];
                    }
                }
                if (!any) break;
                for (float& s : mix) s = std::clamp(s, -1.0f, 1.0f);
                if (!output->write(mix.data(), kChunk)) break;
                session->heardFrames = output->playedFrames();
            }
            // The sound ended (or broke): the wall clock carries the pictures on from here.
        } catch (const std::exception& error) {
            log::diagnostic(std::string("⚠️ Preview could not play the sound: ") + error.what());
        }
    });
}

void PreviewPlayer::deliver(const QImage& frame, double seconds, std::uint64_t generation) {
    if (generation != generation_) return;
    position_ = seconds;
    emit frameReady(frame);
    emit stateChanged();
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
