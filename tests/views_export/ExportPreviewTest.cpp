// The export window's preview over recordings whose screen changed only now and then: a still
// screen (two pictures ten seconds apart) and a loaded machine's recording (pictures with gaps of
// 0.3 to 1 s). The clock, not the pictures, moves the position and the time display; every
// picture shown is the one on screen at the position; playback ends at the movie's end.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <fstream>

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include "ExportTestSupport.h"
#include "TempDir.h"
#include "designkit/OrvaneButton.h"
#include "media/TestMedia.h"
#include "views/export/ExportSettingsModel.h"
#include "views/export/ExportSettingsState.h"
#include "views/export/ExportSettingsView.h"
#include "views/export/PreviewPlayer.h"

namespace vistrel::views {
namespace {

namespace fs = std::filesystem;
namespace tm = test::media;
using test::waitFor;

struct Source {
    const char* name;
    std::vector<double> pictures;  // the times the screen changed, seconds
    double soundSeconds;           // 0: no sound
};

// A 60 fps recording with gaps of 0.3 to 1 s between runs of pictures; its sound runs on 0.8 s
// past the last picture.
const std::vector<double> kIrregular = {0,   1 / 60.0,       2 / 60.0, 0.5, 0.5 + 1 / 60.0,
                                        1.4, 1.4 + 1 / 60.0, 1.8,      2.6};

// The picture on screen at a time: the latest at or before it, the first for earlier times.
int pictureAt(const std::vector<double>& pictures, double seconds) {
    int index = 0;
    for (int i = 0; i < static_cast<int>(pictures.size()); ++i)
        if (pictures[i] <= seconds + 1e-6) index = i;
    return index;
}

class ExportPreviewTest : public testing::Test {
protected:
    test::TempDir recordings;
    std::shared_ptr<ExportSettingsModel> model;
    std::unique_ptr<ExportSettingsView> view;
    PreviewPlayer* player = nullptr;
    int shown = -1;        // the source picture the preview shows
    int pictureCount = 0;  // pictures delivered
    int opened = 0;

    void open(const Source& source) {
        view.reset();
        pictureCount = 0;
        const fs::path folder = recordings / ("Recording_" + std::to_string(++opened));
        fs::create_directories(folder);
        tm::MovieSpec spec = test::smallScreenMovie(source.soundSeconds > 0);
        spec.fps = 60;
        spec.frameTimes = source.pictures;
        spec.seconds = source.soundSeconds;
        tm::makeMovie(folder / "screen.mov", spec);
        model = ExportSettingsModel::create(folder);
        view = std::make_unique<ExportSettingsView>(model);
        view->resize(900, 800);
        view->show();
        player = view->player();
        const int count = static_cast<int>(source.pictures.size());
        QObject::connect(player, &PreviewPlayer::frameReady, view.get(), [this, count](const QImage& frame) {
            shown = test::pictureIndex(frame, count);
            ++pictureCount;
        });
        ASSERT_TRUE(waitFor([&] { return player->duration() > 0 && pictureCount > 0; }));
    }

    QString timeText() const { return view->findChild<PreviewTransport*>()->timeLabel()->text(); }
};

TEST_F(ExportPreviewTest, ASeekShowsThePictureOnScreenAtThatTime) {
    const Source sources[] = {{"still screen", {0, 10}, 10.25}, {"irregular pictures", kIrregular, 3.4}};
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        open(source);
        const double duration = player->duration();
        std::vector<double> times = {0.2, 0.9, 1.39, 1.4, 2.0, duration};
        if (source.pictures.size() == 2) times = {0.5, 5.0, 9.99, 10.0, duration};
        for (double t : times) {
            SCOPED_TRACE("at " + std::to_string(t));
            const int before = pictureCount;
            player->seek(t);
            ASSERT_TRUE(waitFor([&] { return pictureCount > before; }));
            EXPECT_EQ(shown, pictureAt(source.pictures, t));
            // The position is where the user put it, not where the picture was stamped.
            EXPECT_DOUBLE_EQ(player->position(), t);
            EXPECT_FALSE(player->isPlaying());
        }
    }
}

TEST_F(ExportPreviewTest, PlayingRunsTheClockThroughGapsToTheMoviesEnd) {
    struct Case {
        Source source;
        double from;
        double longGap;  // within a gap of 0.8 s or more that the position must move through
    } cases[] = {
        {{"still screen", {0, 10}, 10.25}, 7.0, 7.0},
        {{"irregular pictures with sound", kIrregular, 3.4}, 0.2, 1.8},
        {{"irregular pictures without sound", kIrregular, 0}, 0.2, 0.52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.name);
        const std::vector<double>& pictures = c.source.pictures;
        open(c.source);
        const double duration = player->duration();
        int before = pictureCount;
        player->seek(c.from);
        ASSERT_TRUE(waitFor([&] { return pictureCount > before; }));

        struct Report {
            double position;
            int picture;
            QString text;
        };
        std::vector<Report> reports;  // while playing
        std::vector<int> order;       // pictures shown while playing
        QObject::connect(player, &PreviewPlayer::frameReady, view.get(), [&] { order.push_back(shown); });
        QObject::connect(player, &PreviewPlayer::stateChanged, view.get(), [&] {
            if (player->isPlaying()) reports.push_back({player->position(), shown, timeText()});
        });
        before = pictureCount;
        auto* play = view->findChild<PreviewTransport*>()->playButton();
        play->click();
        ASSERT_TRUE(player->isPlaying());
        ASSERT_TRUE(waitFor([&] { return !player->isPlaying(); }, 60000));

        // The picture at the start, then every later one in order, each once the clock reached its time.
        std::vector<int> expected;
        for (int i = pictureAt(pictures, c.from); i < static_cast<int>(pictures.size()); ++i)
            expected.push_back(i);
        EXPECT_EQ(order, expected);
        ASSERT_FALSE(reports.empty());
        double last = c.from;
        for (const Report& r : reports) {
            ASSERT_GE(r.picture, 0);
            EXPECT_GE(r.position, c.from - 1e-9);
            EXPECT_LE(r.position, duration + 1e-9);
            EXPECT_GE(r.position, last - 0.05) << "the clock does not run back";
            last = std::max(last, r.position);
            // The picture shown is the one on screen at the position.
            EXPECT_GE(r.position, pictures[r.picture] - 0.05) << "picture " << r.picture;
            if (r.picture + 1 < static_cast<int>(pictures.size())) {
                EXPECT_LT(r.position, pictures[r.picture + 1] + 1e-3) << "picture " << r.picture;
            }
        }
        // The position and the time display moved while the screen stood still.
        const int still = pictureAt(pictures, c.longGap);
        const double gapEnd = pictures[still + 1];
        const bool movedInTheGap = std::any_of(reports.begin(), reports.end(), [&](const Report& r) {
            return r.picture == still && r.position > std::max(c.from, c.longGap) + 0.1 &&
                   r.position < gapEnd - 0.1;
        });
        EXPECT_TRUE(movedInTheGap);
        if (pictures.size() == 2) {
            const bool eight = std::any_of(reports.begin(), reports.end(), [](const Report& r) {
                return r.picture == 0 && r.text == QStringLiteral("00:08 / 00:10");
            });
            EXPECT_TRUE(eight) << "the time display counts through the still screen";
        }
        // Playback goes on past the last picture to the end of the movie (the sound's end).
        if (duration > pictures.back() + 0.3) {
            EXPECT_GT(last, pictures.back() + 0.1);
        }
        EXPECT_DOUBLE_EQ(player->position(), duration);
        EXPECT_EQ(play->accessibleName(), QStringLiteral("Play"));
        EXPECT_EQ(timeText(),
                  QString::fromStdString(formatDuration(duration) + " / " + formatDuration(duration)));
    }
}

// Play pressed as the window shows, while the recording's facts are still being read: the press
// is taken at once (the button says Pause) and the movie plays once it is open. When the facts
// cannot be read, no movie comes, and the press is let go (the button says Play again and takes
// no press).
TEST(ExportPreviewPlayEarly, PlayPressedWhileTheMovieIsOnItsWayPlaysItOnceOpen) {
    struct Case {
        const char* name;
        bool readable;
    };
    for (const Case c : {Case{"a recording", true}, Case{"a recording whose movie cannot be read", false}}) {
        SCOPED_TRACE(c.name);
        test::TempDir recordings;
        const fs::path folder = recordings / "Recording_Early";
        fs::create_directories(folder);
        if (c.readable) {
            tm::MovieSpec spec = test::smallScreenMovie(true);
            spec.seconds = 1.5;
            tm::makeMovie(folder / "screen.mov", spec);
        } else {
            std::ofstream(folder / "screen.mov") << "not a movie";
        }
        ExportSettingsView view(ExportSettingsModel::create(folder));
        view.resize(900, 800);
        view.show();  // starts reading the recording's facts
        PreviewPlayer* player = view.player();
        auto* play = view.findChild<PreviewTransport*>()->playButton();
        ASSERT_EQ(player->duration(), 0) << "the movie is read while the window shows";
        testing::internal::CaptureStdout();
        QTest::mouseClick(play, Qt::LeftButton);
        EXPECT_TRUE(player->isPlaying()) << "the press on Play was lost";
        EXPECT_EQ(play->accessibleName(), QStringLiteral("Pause"));
        if (c.readable) {
            EXPECT_TRUE(waitFor([&] { return player->position() > 0.5; }, 30000)) << player->position();
            EXPECT_TRUE(waitFor([&] { return !player->isPlaying(); }, 30000));
            EXPECT_DOUBLE_EQ(player->position(), player->duration());
            const std::string log = testing::internal::GetCapturedStdout();
            EXPECT_NE(log.find("The preview plays from 00:00"), std::string::npos) << log;
        } else {
            EXPECT_TRUE(waitFor([&] { return !player->isPlaying(); }, 30000));
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(play->accessibleName(), QStringLiteral("Play"));
            EXPECT_FALSE(play->isEnabled());
        }
    }
}

}  // namespace
}  // namespace vistrel::views
