#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <QImage>
#include <QObject>
#include <QWidget>

class QLabel;
class QSlider;

namespace vistrel::designkit {
class OrvaneStyledButton;
}

namespace vistrel::views {

// Plays a movie for the export window's preview with the media core: pictures are decoded on
// a thread of their own, the sound of every audio track is mixed and played through the sound
// server, and the sound's clock decides when each picture is shown (without a sound server,
// or a movie without sound, the wall clock does). A server that stops taking the sound (gone,
// or not answering) never holds the player: the pictures go on without sound, and the sound
// comes back once the server answers again. The clock also moves the position, from the
// start to the movie's end, however few pictures the movie holds: a still screen is recorded
// as a picture now and then. Pictures arrive on the main thread through `frameReady`, scaled
// to at most 960 pixels wide; each is the latest at or before the position.
class PreviewPlayer : public QObject {
    Q_OBJECT
public:
    explicit PreviewPlayer(QObject* parent = nullptr);
    ~PreviewPlayer() override;

    // Opens a movie and shows its first picture, paused; or playing, when Play was pressed while
    // it was on its way.
    void open(const std::filesystem::path& movie);
    // Whether a movie is on its way (its facts are being read): until one is open, Play is taken
    // and the movie plays once it is open.
    void expectMovie(bool expected);
    // A movie is open or on its way.
    bool canPlay() const { return !movie_.empty() || movieExpected_; }
    void play();
    void pause();
    void togglePlay();
    // Moves to a time (seconds) and shows the picture on screen then (the latest at or before
    // it); keeps playing when it was.
    void seek(double seconds);
    // While the scrub bar's handle is dragged: moves the position to a time and shows the key
    // picture at or before it at once, without playing (a release seeks, which shows the picture
    // at the time itself, and plays on when it was playing). The key pictures are read on a thread
    // of their own with the movie kept open, one at a time: while one decodes, only the latest
    // time asked for meanwhile is kept, and read next.
    void scrub(double seconds);

    bool isPlaying() const { return playing_; }
    double position() const { return position_; }
    double duration() const { return duration_; }
    // True while the sound server plays the movie's sound.
    bool hasAudioOutput() const { return audioActive_; }
    // Why the movie's pictures could not be read (the media core's sentence), since the last
    // picture shown; empty while they could.
    const std::string& failure() const { return failure_; }

signals:
    void frameReady(const QImage& frame);
    // Playing, position or duration changed.
    void stateChanged();

private:
    struct Session;
    struct Scrub;
    void startSession(double from, bool playing);
    void stopSession();
    void showPictures(Session& session, const std::filesystem::path& movie, std::uint64_t generation,
                      double from, bool playing);
    void playSound(Session& session, const std::filesystem::path& movie, std::uint64_t generation,
                   double from);
    // From the session's threads: runs `action` on the main thread unless the session is over.
    void post(std::uint64_t generation, std::function<void()> action);
    void showPicture(QImage picture, std::uint64_t generation);
    void finished(std::uint64_t generation);
    // The pictures could not be read: says why (the log, and `failure`).
    void failed(const std::string& why, std::uint64_t generation);
    // On the scrub's thread: reads the key picture of each time asked for until the scrub ends.
    void showKeyPictures(Scrub& scrub, const std::filesystem::path& movie, std::uint64_t generation);

    std::filesystem::path movie_;
    bool movieExpected_ = false;
    double duration_ = 0;
    double position_ = 0;
    bool playing_ = false;
    bool audioActive_ = false;
    std::uint64_t generation_ = 0;
    std::unique_ptr<Session> session_;
    std::unique_ptr<Scrub> scrub_;  // while the handle is dragged
    std::string failure_;
};

// The preview's transport row: play/pause, a scrub bar and the time.
class PreviewTransport : public QWidget {
    Q_OBJECT
public:
    PreviewTransport(PreviewPlayer* player, QWidget* parent = nullptr);
    designkit::OrvaneStyledButton* playButton() const { return play_; }
    QSlider* scrubBar() const { return scrub_; }
    QLabel* timeLabel() const { return time_; }
    void sync();

private:
    PreviewPlayer* player_;
    designkit::OrvaneStyledButton* play_ = nullptr;
    QSlider* scrub_ = nullptr;
    QLabel* time_ = nullptr;
    bool scrubbing_ = false;
};

}  // namespace vistrel::views
