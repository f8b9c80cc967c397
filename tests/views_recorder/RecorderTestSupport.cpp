#include "RecorderTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>

namespace vistrel::test {

platform::ShareableContent MadeUpPlatform::readShareableContent() {
    if (state_->refuseScreen) throw platform::ScreenAccessError("cannot open the display");
    return state_->content;
}

std::unique_ptr<platform::ScreenStream> MadeUpPlatform::makeScreenStream(
    const platform::ScreenStreamConfiguration& configuration, platform::ScreenStream::FrameHandler,
    platform::ScreenStream::ErrorHandler) {
    state_->streams.push_back(configuration);
    struct Refusing : platform::ScreenStream {
        void start() override { throw platform::ScreenStreamError("refused by the test"); }
        void stop() override {}
        platform::ScreenStreamStatistics statistics() const override { return {}; }
    };
    return std::make_unique<Refusing>();
}

std::unique_ptr<platform::AudioRecording> MadeUpPlatform::makeSystemAudioRecording(
    platform::AudioRecording::BufferHandler, platform::AudioRecording::ErrorHandler) {
    struct Silent : platform::AudioRecording {
        void start() override {}
        void stop() override {}
    };
    return std::make_unique<Silent>();
}

platform::DisplayDescription display(std::uint32_t id, const std::string& name, int x, int width,
                                     int height) {
    platform::DisplayDescription d;
    d.displayID = id;
    d.name = name;
    d.frame = {x, 0, width, height};
    d.primary = x == 0;
    return d;
}

RecorderFixture::RecorderFixture() {
    QSettings().setValue(QString::fromLatin1(kSaveLocationKey),
                         QString::fromStdString(recordings.path().string()));
    state->content.displays = {display(101, "HDMI-1", 0, 1920, 1080), display(202, "DP-2", 1920, 1280, 1024)};
}

bool waitUntil(const std::function<bool()>& condition, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

void pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    // At least one turn, even when the process was held up past `ms` before the first.
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (clock.elapsed() < ms);
}

}  // namespace vistrel::test
