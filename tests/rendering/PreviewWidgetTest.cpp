// The editor's preview on the test X server: the first clip's picture at the playhead, decoded
// on a worker and drawn by the OpenGL renderer.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QSignalSpy>

#include "TempDir.h"
#include "TestEnvironment.h"
#include "core/rendering/PreviewRenderer.h"
#include "media/TestMedia.h"
#include "views/editor/EditorState.h"
#include "views/editor/PreviewFrameLoader.h"
#include "views/editor/PreviewView.h"
#include "views/editor/ProjectDocument.h"
#include "views/editor/VideoPreviewView.h"

namespace vistrel::views {
namespace {

class PreviewWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::xDisplay() || QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test X server with OpenGL (scripts/test)";
        ASSERT_TRUE(PreviewView::isAvailable());
        test::media::MovieSpec spec;
        spec.width = 160;
        spec.height = 90;
        spec.fps = 25;
        spec.seconds = 2;
        test::media::makeMovie(movie, spec);
    }
    test::TempDir folder;
    std::filesystem::path movie = folder / "screen.mov";
};

// The colour at the middle of the drawn preview, as drawn (the frame sits inside the padding).
QColor centreOf(VideoPreviewView& preview) {
    const QImage drawn = preview.previewView()->grabFramebuffer();
    return drawn.pixelColor(drawn.width() / 2, drawn.height() / 2);
}

void expectColour(const QColor& drawn, test::media::Rgb expected, const char* what) {
    EXPECT_NEAR(drawn.red(), expected.r, 8) << what;
    EXPECT_NEAR(drawn.green(), expected.g, 8) << what;
    EXPECT_NEAR(drawn.blue(), expected.b, 8) << what;
}

TEST_F(PreviewWidgetTest, ShowsTheFirstClipsPictureAtThePlayhead) {
    OrvaneProject project;
    project.clips.push_back(VideoClip::screenRecording("Screen", Url::fromFilePath(movie), 2));
    ProjectDocument document(project);
    EditorState state;
    rendering::PreviewRenderer renderer;
    state.setCurrentTime(1.0);
    VideoPreviewView preview(&document, &state, &renderer);
    preview.resize(320, 180);
    preview.show();
    QSignalSpy shown(&preview, &VideoPreviewView::frameShown);
    ASSERT_TRUE(shown.wait(10000));
    EXPECT_TRUE(renderer.isReady());
    EXPECT_EQ(preview.shownFrameTime(), 1.0);
    expectColour(centreOf(preview), test::media::colorOfFrame(25), "at 1 s");

    // Several requests in a row: the last one is what shows.
    for (double t : {0.2, 0.4, 1.64}) state.setCurrentTime(t);
    while (preview.shownFrameTime() != 1.64) ASSERT_TRUE(shown.wait(10000));
    QCoreApplication::processEvents();
    expectColour(centreOf(preview), test::media::colorOfFrame(41), "at 1.64 s");
    EXPECT_FALSE(shown.wait(300)) << "no older picture arrives after the newest";
    EXPECT_EQ(preview.shownFrameTime(), 1.64);
}

TEST_F(PreviewWidgetTest, FrameLoaderFindsThePictureShownAtATime) {
    PreviewFrameLoader loader;
    QSignalSpy ready(&loader, &PreviewFrameLoader::frameReady);
    QSignalSpy failed(&loader, &PreviewFrameLoader::failed);
    struct Case {
        double seconds;
        int frame;
    };
    // Each time shows the last frame starting at or before it; past the end, the last frame.
    for (const Case& c : {Case{0, 0}, Case{0.039, 0}, Case{0.04, 1}, Case{1.999, 49}, Case{30, 49}}) {
        loader.request(movie, c.seconds, QSize(80, 80));
        ASSERT_TRUE(ready.wait(10000)) << c.seconds;
        const QImage frame = ready.takeLast().at(0).value<QImage>();
        EXPECT_EQ(frame.size(), QSize(80, 45)) << "fitted with its aspect ratio";
        expectColour(frame.pixelColor(40, 22), test::media::colorOfFrame(c.frame), "frame");
    }
    loader.request(folder / "missing.mov", 1);
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_FALSE(failed.takeFirst().at(0).toString().isEmpty());
}

// A still screen is recorded as a picture only where it changed: two pictures ten seconds apart,
// or runs of 60 fps pictures with gaps of 0.3 to 1 s on a loaded machine. Wherever the playhead
// goes, the preview shows the latest picture at or before it, drawn, never black or a later one.
TEST_F(PreviewWidgetTest, ThePlayheadShowsThePictureOnScreenInASparseRecording) {
    struct Source {
        const char* name;
        std::vector<double> pictures;
        double soundSeconds;
        std::vector<double> playhead;
    } sources[] = {
        {"still screen", {0, 10}, 10.25, {5, 0, 9.99, 10, 10.2, 3.3, 30}},
        {"irregular pictures",
         {0, 1 / 60.0, 0.5, 0.5 + 1 / 60.0, 1.4, 1.8, 2.6},
         3.4,
         {0.3, 0.51, 0.52, 1.39, 1.4, 2.2, 2.59, 3.3, 0.01}},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.name);
        test::media::MovieSpec spec;
        spec.width = 160;
        spec.height = 90;
        spec.fps = 60;
        spec.frameTimes = source.pictures;
        spec.seconds = source.soundSeconds;
        spec.audio.push_back({});
        const std::filesystem::path sparse = folder / (std::string(source.name) + ".mov");
        test::media::makeMovie(sparse, spec);

        OrvaneProject project;
        project.clips.push_back(
            VideoClip::screenRecording("Screen", Url::fromFilePath(sparse), source.soundSeconds));
        ProjectDocument document(project);
        EditorState state;
        rendering::PreviewRenderer renderer;
        VideoPreviewView preview(&document, &state, &renderer);
        preview.resize(320, 180);
        preview.show();
        QSignalSpy shown(&preview, &VideoPreviewView::frameShown);
        QSignalSpy failed(&preview, &VideoPreviewView::movieFailed);
        for (double t : source.playhead) {
            SCOPED_TRACE("playhead at " + std::to_string(t));
            state.setCurrentTime(t);
            while (preview.shownFrameTime() != t) ASSERT_TRUE(shown.wait(10000));
            QCoreApplication::processEvents();
            int expected = 0;
            for (int i = 0; i < static_cast<int>(source.pictures.size()); ++i)
                if (source.pictures[i] <= t + 1e-6) expected = i;
            expectColour(centreOf(preview), test::media::colorOfFrame(expected), "drawn");
        }
        EXPECT_EQ(failed.count(), 0);
    }
}

}  // namespace
}  // namespace vistrel::views
