// The export window's preview playing a recording with sound through a sound server of the
// test's own that stops answering (SIGSTOP) while it plays: the pictures go on without sound and
// the log says why; the sound comes back by itself when the server runs again; and Play, Pause, a
// seek and closing the window return while the server is stopped.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>
#include <QAbstractButton>

#include "ExportTestSupport.h"
#include "PrivateSoundServer.h"
#include "TempDir.h"
#include "views/export/ExportSettingsModel.h"
#include "views/export/ExportSettingsView.h"
#include "views/export/PreviewPlayer.h"

namespace vistrel::views {
namespace {

namespace fs = std::filesystem;
namespace tm = test::media;
using test::waitFor;

// Runs the server again after `limit` unless disarmed first, so that a call that waits for the
// stopped server cannot hang the test; that it had to is the failure.
class ServerWatchdog {
public:
    ServerWatchdog(test::PrivateSoundServer& server, std::chrono::seconds limit)
        : thread_([this, &server, limit] {
              std::unique_lock lock(mutex_);
              if (!disarmed_.wait_for(lock, limit, [this] { return done_; })) {
                  fired_ = true;
                  server.resume();
              }
          }) {}
    ~ServerWatchdog() { disarm(); }
    // True when it had to run the server again.
    bool disarm() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        disarmed_.notify_all();
        if (thread_.joinable()) thread_.join();
        return fired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable disarmed_;
    bool done_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

TEST(PreviewSoundServer, AStoppedServerSilencesThePreviewWithoutHoldingItAndTheSoundComesBack) {
    test::PrivateSoundServer server({});
    if (server.address().empty()) GTEST_SKIP() << "no sound server of the test's own: " << server.error();
    server.use();
    const auto previewStreams = [&] { return server.playbackStreamsOf(::getpid()); };

    // Two pictures and a minute of sound: it plays on through the whole test.
    test::TempDir recordings;
    const fs::path folder = recordings / "Recording_1";
    fs::create_directories(folder);
    tm::MovieSpec spec = test::smallScreenMovie(true);
    spec.frameTimes = {0, 30};
    spec.seconds = 60;
    tm::makeMovie(folder / "screen.mov", spec);
    auto view = std::make_unique<ExportSettingsView>(ExportSettingsModel::create(folder));
    view->resize(900, 800);
    view->show();
    PreviewPlayer* player = view->player();
    ASSERT_TRUE(waitFor([&] { return player->duration() > 0; }));
    view->findChild<PreviewTransport*>()->playButton()->click();
    ASSERT_TRUE(player->isPlaying());
    ASSERT_TRUE(waitFor([&] { return player->hasAudioOutput() && !previewStreams().empty(); }, 30000));
    ASSERT_TRUE(waitFor([&] { return player->position() > 0.2; }, 30000));

    server.pause();
    {
        ServerWatchdog watchdog(server, std::chrono::seconds(60));
        testing::internal::CaptureStdout();
        // The pictures go on by a clock of their own, without sound.
        const double stoppedAt = player->position();
        const bool movedOn =
            waitFor([&] { return !player->hasAudioOutput() && player->position() > stoppedAt + 1.0; }, 50000);
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_FALSE(watchdog.disarm()) << "the preview's clock waited for the stopped server";
        EXPECT_TRUE(movedOn) << "at " << player->position() << " s, stopped at " << stoppedAt << " s";
        EXPECT_NE(log.find("without sound: the sound server does not answer"), std::string::npos) << log;
    }

    // Running again, the server gets the sound back without anyone asking.
    server.resume();
    EXPECT_TRUE(waitFor([&] { return player->hasAudioOutput() && previewStreams().size() == 1; }, 30000));
    EXPECT_TRUE(player->isPlaying());

    // Stopped again: the transport and closing the window never wait for it.
    server.pause();
    {
        ServerWatchdog watchdog(server, std::chrono::seconds(60));
        player->seek(20);
        player->pause();
        EXPECT_FALSE(player->isPlaying());
        player->play();
        view->findChild<PreviewTransport*>()->playButton()->click();  // pauses
        player->play();
        EXPECT_TRUE(player->isPlaying());
        view.reset();  // the export window closed while its preview plays
        EXPECT_FALSE(watchdog.disarm()) << "a call of the preview waited for the stopped server";
    }
    server.resume();
    EXPECT_TRUE(waitFor([&] { return previewStreams().empty(); }, 30000));
}

}  // namespace
}  // namespace vistrel::views
