// The editor window driven with mouse events on the offscreen platform: drags on the timeline,
// the inspector, saving, closing with unsaved edits and automatic zoom.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "TempDir.h"
#include "core/capture/CaptureEngine.h"
#include "core/editor/CursorMetadata.h"
#include "core/recording/RecordingFolder.h"
#include "core/recording/RecordingInfo.h"
#include "designkit/OrvaneFloatingPanel.h"
#include "designkit/OrvaneTypography.h"
#include "views/components/FilterChip.h"
#include "views/components/OrvaneSegmentedControl.h"
#include "views/components/OrvaneSlider.h"
#include "views/components/OrvaneToggle.h"
#include "views/components/WindowPlacement.h"
#include "views/editor/EditorState.h"
#include "views/editor/EditorView.h"
#include "views/editor/InspectorView.h"
#include "views/editor/ProjectDocument.h"
#include "views/editor/TimelineView.h"

namespace vistrel::views {
namespace {

void pump(int ms = 50) {
    QElapsedTimer clock;
    clock.start();
    do QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    while (clock.elapsed() < ms);
}

void mouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Presses at `from`, moves to `from` + (dx, 0) in steps of 5 points, releases there.
void drag(QWidget* widget, QPointF from, double dx) {
    mouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    const int steps = std::max(1, static_cast<int>(std::abs(dx) / 5));
    for (int i = 1; i <= steps; ++i)
        mouse(widget, QEvent::MouseMove, from + QPointF(dx * i / steps, 0), Qt::LeftButton);
    mouse(widget, QEvent::MouseButtonRelease, from + QPointF(dx, 0), Qt::NoButton);
}

void click(QWidget* widget, QPointF at) {
    mouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(widget, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

template <typename T = QWidget>
T* find(QWidget* root, const QString& name) {
    for (T* widget : root->findChildren<T*>())
        if (widget->accessibleName() == name && widget->isVisibleTo(root)) return widget;
    return nullptr;
}

ZoomRegion region(double start, double end, double level = 1.5) {
    ZoomRegion r;
    r.startTime = start;
    r.endTime = end;
    r.zoomLevel = level;
    r.targetCenter = {0.5, 0.5};
    return r;
}

// A 60-second project without a movie, with two zoom regions, saved at `file`.
OrvaneProject sampleProject() {
    OrvaneProject project;
    project.name = "Demo";
    project.clips.push_back(VideoClip::screenRecording("Screen Recording", std::nullopt, 60));
    project.zoomRegions = {region(10, 20), region(30, 35, 2.5)};
    return project;
}

class EditorWindowTest : public ::testing::Test {
protected:
    std::unique_ptr<EditorView> open(const OrvaneProject& project) {
        saveProjectFile(project, file);
        auto editor =
            std::make_unique<EditorView>(ProjectDocument::open(file).release(), &CaptureEngine::shared());
        editor->resize(1400, 900);
        editor->show();
        pump(100);
        return editor;
    }
    test::TempDir folder;
    std::filesystem::path file = folder / "Demo.vistrel";
};

TEST_F(EditorWindowTest, DraggingABarMovesTheRegionAndTheSaveReadsBackEqual) {
    auto editor = open(sampleProject());
    TimelineView* timeline = editor->timeline();
    const Uuid id = editor->document()->project().zoomRegions[0].id;
    const double secondsPerPoint = 60 / (timeline->scale().contentWidth - 90);

    drag(timeline, *timeline->barCenter(id), 100);
    const ZoomRegion& moved = editor->document()->project().zoomRegions[0];
    EXPECT_NEAR(moved.startTime, 10 + 100 * secondsPerPoint, 1e-9);
    EXPECT_NEAR(moved.endTime - moved.startTime, 10, 1e-9);
    EXPECT_TRUE(editor->document()->isModified());
    EXPECT_FALSE(timeline->dragState());
    EXPECT_FALSE(editor->state()->selectedZoomRegionId()) << "a drag does not select";

    drag(timeline, *timeline->endHandleCenter(id), -40);
    EXPECT_NEAR(editor->document()->project().zoomRegions[0].endTime,
                moved.startTime + 10 - 40 * secondsPerPoint, 1e-9);
    drag(timeline, *timeline->startHandleCenter(id), -2000);
    EXPECT_EQ(editor->document()->project().zoomRegions[0].startTime, 0);

    // A movement shorter than 10 points changes nothing.
    const OrvaneProject before = editor->document()->project();
    drag(timeline, *timeline->barCenter(id), 9);
    EXPECT_EQ(editor->document()->project().zoomRegions[0].startTime, before.zoomRegions[0].startTime);

    ASSERT_TRUE(editor->save());
    EXPECT_FALSE(editor->document()->isModified());
    const OrvaneProject read = readProjectFile(file);
    const auto saveTime = WallClock::now();
    EXPECT_EQ(projectFileBytes(read, saveTime), projectFileBytes(editor->document()->project(), saveTime));
    EXPECT_EQ(read.zoomRegions[0].id, id);
    EXPECT_EQ(read.zoomRegions[0].startTime, 0);
}

// Automatic zoom may replace the whole list while a bar is being dragged: the drag then finds
// no region with its id and writes nothing, however long the pointer keeps moving.
TEST_F(EditorWindowTest, ADragWhoseRegionWasReplacedWritesNothing) {
    auto editor = open(sampleProject());
    TimelineView* timeline = editor->timeline();
    const Uuid id = editor->document()->project().zoomRegions[0].id;
    const QPointF from = *timeline->barCenter(id);
    mouse(timeline, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(timeline, QEvent::MouseMove, from + QPointF(40, 0), Qt::LeftButton);
    ASSERT_TRUE(timeline->dragState());
    EXPECT_GT(editor->document()->project().zoomRegions[0].startTime, 10);

    OrvaneProject replaced = editor->document()->project();
    replaced.zoomRegions = {region(1, 3), region(4, 6)};
    editor->document()->setProject(replaced);
    for (int x = 50; x <= 200; x += 10)
        mouse(timeline, QEvent::MouseMove, from + QPointF(x, 0), Qt::LeftButton);
    mouse(timeline, QEvent::MouseButtonRelease, from + QPointF(200, 0), Qt::NoButton);
    const auto& regions = editor->document()->project().zoomRegions;
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_EQ(regions[0].startTime, 1);
    EXPECT_EQ(regions[1].startTime, 4);
    EXPECT_FALSE(timeline->dragState());
}

TEST_F(EditorWindowTest, ClicksSelectAndTheInspectorEditsTheSelectedRegionInPlace) {
    auto editor = open(sampleProject());
    TimelineView* timeline = editor->timeline();
    const Uuid second = editor->document()->project().zoomRegions[1].id;
    click(timeline, *timeline->barCenter(second));
    EXPECT_EQ(editor->state()->selectedZoomRegionId(), second);
    pump();
    EXPECT_EQ(editor->inspector()->zoomSection(), "region");

    auto* level = find<OrvaneSlider>(editor->inspector(), "Region Zoom Level");
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->valueText(), "2.5x");
    const QPointF thumb = level->thumbRect().center();
    mouse(level, QEvent::MouseButtonPress, thumb, Qt::LeftButton);
    for (int x = 10; x <= 400; x += 10)
        mouse(level, QEvent::MouseMove, thumb + QPointF(x, 0), Qt::LeftButton);
    // Every value was written at once, and the slider being dragged is still the same control.
    EXPECT_EQ(editor->document()->project().zoomRegions[1].zoomLevel, 4.0);
    EXPECT_EQ(editor->document()->project().zoomRegions[0].zoomLevel, 1.5);
    EXPECT_EQ(find<OrvaneSlider>(editor->inspector(), "Region Zoom Level"), level);
    mouse(level, QEvent::MouseMove, thumb + QPointF(-400, 0), Qt::LeftButton);
    mouse(level, QEvent::MouseButtonRelease, thumb, Qt::NoButton);
    EXPECT_DOUBLE_EQ(editor->document()->project().zoomRegions[1].zoomLevel, 1.1);

    click(timeline, *timeline->barCenter(second));
    EXPECT_FALSE(editor->state()->selectedZoomRegionId());
    pump();
    EXPECT_EQ(editor->inspector()->zoomSection(), "overview");
}

TEST_F(EditorWindowTest, AddingAtTheEndGivesAPositiveRegionAndDeletingClearsTheSelection) {
    auto editor = open(sampleProject());
    editor->state()->setCurrentTime(60);
    auto* add = find(editor->inspector(), "Add Zoom Region");
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    const auto& regions = editor->document()->project().zoomRegions;
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[2].startTime, 59.5);
    EXPECT_EQ(regions[2].endTime, 60);
    EXPECT_EQ(editor->state()->selectedZoomRegionId(), regions[2].id);
    pump();
    EXPECT_EQ(editor->inspector()->zoomSection(), "region");

    auto* remove = find(editor->inspector(), "Delete Zoom Region");
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(editor->document()->project().zoomRegions.size(), 2u);
    EXPECT_FALSE(editor->state()->selectedZoomRegionId());
}

TEST_F(EditorWindowTest, KeyframeEditorShowsTheKeyframeReadOnlyAndDeletesIt) {
    OrvaneProject project = sampleProject();
    for (double t : {1.0, 2.0, 3.0}) {
        CameraKeyframe keyframe;
        keyframe.time = t;
        keyframe.scale = 1.5;
        keyframe.center = {0.25, 0.75};
        project.cameraKeyframes.push_back(keyframe);
    }
    auto editor = open(project);
    editor->state()->setSelectedKeyframeIndex(2);
    pump();
    EXPECT_EQ(editor->inspector()->zoomSection(), "keyframe");
    bool headed = false;
    for (QLabel* label : editor->inspector()->findChildren<QLabel*>())
        headed |= label->text() == "KEYFRAME 3";
    EXPECT_TRUE(headed);

    auto* scale = find<OrvaneSlider>(editor->inspector(), "Scale");
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->valueText(), "1.50x");
    const QPointF thumb = scale->thumbRect().center();
    mouse(scale, QEvent::MouseButtonPress, thumb, Qt::LeftButton);
    mouse(scale, QEvent::MouseMove, thumb + QPointF(80, 0), Qt::LeftButton);
    mouse(scale, QEvent::MouseButtonRelease, thumb + QPointF(80, 0), Qt::NoButton);
    EXPECT_EQ(scale->valueText(), "1.50x") << "the scale is shown, not edited";
    EXPECT_FALSE(editor->document()->isModified());

    QTest::mouseClick(find(editor->inspector(), "Delete Keyframe"), Qt::LeftButton);
    EXPECT_EQ(editor->document()->project().cameraKeyframes.size(), 2u);
    EXPECT_FALSE(editor->state()->selectedKeyframeIndex());
    pump();
    EXPECT_EQ(editor->inspector()->zoomSection(), "overview");

    // With keyframes the overview offers "Add Keyframe"; it adds at the playhead, sorted.
    editor->state()->setCurrentTime(1.5);
    QTest::mouseClick(find(editor->inspector(), "Add Keyframe"), Qt::LeftButton);
    const auto& keyframes = editor->document()->project().cameraKeyframes;
    ASSERT_EQ(keyframes.size(), 3u);
    EXPECT_EQ(keyframes[1].time, 1.5);
    EXPECT_FALSE(editor->state()->selectedKeyframeIndex());
}

TEST_F(EditorWindowTest, PlayheadDragStaysWithinTheTimeline) {
    auto editor = open(sampleProject());
    TimelineView* timeline = editor->timeline();
    const QPointF playhead = timeline->toWidget(90, 150);
    drag(timeline, playhead, 300);
    const double secondsPerPoint = 60 / (timeline->scale().contentWidth - 90);
    EXPECT_NEAR(editor->state()->currentTime(), 300 * secondsPerPoint, 1e-9);
    EXPECT_FALSE(timeline->isDraggingPlayhead());
    drag(timeline, timeline->toWidget(timeline->scale().x(editor->state()->currentTime()), 150), -3000);
    EXPECT_EQ(editor->state()->currentTime(), 0);
}

// The ruler scrolls with the lanes: scrolled by 300 points, its picture is the unscrolled one
// moved 300 points to the left.
TEST_F(EditorWindowTest, RulerScrollsWithTheLanes) {
    auto editor = open(sampleProject());
    auto* zoomIn = find(editor.get(), "Zoom In");
    ASSERT_NE(zoomIn, nullptr);
    for (int i = 0; i < 4; ++i) QTest::mouseClick(zoomIn, Qt::LeftButton);
    EXPECT_EQ(editor->state()->zoomLevel(), 2.0);
    TimelineView* timeline = editor->timeline();
    ASSERT_GT(timeline->scrollBar()->maximum(), 300);
    const QImage before = timeline->grab().toImage();
    timeline->scrollBar()->setValue(300);
    const QImage after = timeline->grab().toImage();
    const int ratio = qRound(before.devicePixelRatio());
    int differing = 0;
    for (int y = 0; y < 24 * ratio; ++y)
        for (int x = 0; x + 300 * ratio < before.width(); ++x)
            differing += before.pixel(x + 300 * ratio, y) != after.pixel(x, y);
    EXPECT_EQ(differing, 0);
    EXPECT_NE(before.copy(0, 0, before.width(), 24 * ratio), after.copy(0, 0, after.width(), 24 * ratio));
}

TEST_F(EditorWindowTest, ClosingWithUnsavedEditsAsks) {
    auto editor = open(sampleProject());
    const std::string saved = readProjectFile(file).name;
    int asked = 0;
    EditorView::UnsavedChoice answer = EditorView::UnsavedChoice::cancel;
    editor->askToSave = [&](EditorView*) {
        ++asked;
        return answer;
    };
    EXPECT_TRUE(editor->close()) << "nothing to save: closes without asking";
    EXPECT_EQ(asked, 0);

    editor = open(sampleProject());
    editor->askToSave = [&](EditorView*) {
        ++asked;
        return answer;
    };
    OrvaneProject edited = editor->document()->project();
    edited.zoomRegions.clear();
    editor->document()->setProject(edited);

    EXPECT_FALSE(editor->close());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->document()->isModified());

    answer = EditorView::UnsavedChoice::discard;
    EXPECT_TRUE(editor->close());
    EXPECT_EQ(readProjectFile(file).zoomRegions.size(), 2u) << "discarded edits are not written";

    editor = open(sampleProject());
    editor->askToSave = [&](EditorView*) { return EditorView::UnsavedChoice::save; };
    editor->document()->setProject(edited);
    EXPECT_TRUE(editor->close());
    EXPECT_TRUE(readProjectFile(file).zoomRegions.empty());
}

TEST_F(EditorWindowTest, AutoZoomReplacesTheRegionsFromTheFirstClipsTrack) {
    CursorMetadata track;
    for (int i = 0; i <= 600; ++i) {
        CursorMetadata::CursorFrame frame;
        frame.timestamp = i / 60.0;
        frame.position = {200.0 + i, 300};
        frame.isClicking = i == 60 || i == 360;
        track.frames.push_back(frame);
    }
    track.write(folder / "cursor.json");
    folder.write(recording::kRecordingInfoFileName,
                 encodeRecordingInfo({1, 1280, 720, {{0, 0}, {1280, 720}}, std::nullopt}));
    OrvaneProject project = sampleProject();
    project.clips[0].cursorMetadataURL = Url::fromFilePath(folder / "cursor.json");
    auto editor = open(project);
    editor->state()->setSelectedZoomRegionId(project.zoomRegions[0].id);

    QSignalSpy finished(editor.get(), &EditorView::autoZoomFinished);
    QTest::mouseClick(find(editor.get(), "Auto Zoom"), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(10000));
    const auto& regions = editor->document()->project().zoomRegions;
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_NEAR(regions[0].startTime, 1, 1e-9);
    EXPECT_NEAR(regions[1].startTime, 6, 1e-9);
    EXPECT_NEAR(regions[0].targetCenter.x, 260.0 / 1280, 1e-9) << "normalised against recording_info.json";
    EXPECT_TRUE(editor->document()->isModified());
    // The old selection names a region that no longer exists: the inspector shows the overview.
    pump();
    EXPECT_EQ(editor->inspector()->zoomSection(), "overview");

    // A window closed before its result arrives drops it.
    editor->generateAutoZoom();
    editor.reset();
    pump(300);
}

// On an 8-second recording a click at 6.5 s gives a region that would run to 8.5 s: it is
// written ending at 8 s, and dragging its start handle far right leaves it within the movie.
TEST_F(EditorWindowTest, AutoZoomRegionsEndWithinTheFirstClip) {
    CursorMetadata track;
    for (int i = 0; i <= 480; ++i) {
        CursorMetadata::CursorFrame frame;
        frame.timestamp = i / 60.0;
        frame.position = {400, 300};
        frame.isClicking = i == 60 || i == 390;
        track.frames.push_back(frame);
    }
    track.write(folder / "cursor.json");
    OrvaneProject project;
    project.clips.push_back(VideoClip::screenRecording("Screen Recording", std::nullopt, 8));
    project.clips[0].cursorMetadataURL = Url::fromFilePath(folder / "cursor.json");
    auto editor = open(project);

    QSignalSpy finished(editor.get(), &EditorView::autoZoomFinished);
    editor->generateAutoZoom();
    ASSERT_TRUE(finished.wait(10000));
    const auto& regions = editor->document()->project().zoomRegions;
    ASSERT_EQ(regions.size(), 2u);
    EXPECT_NEAR(regions[0].startTime, 1, 1e-9);
    EXPECT_NEAR(regions[1].startTime, 6.5, 1e-9);
    EXPECT_EQ(regions[1].endTime, 8.0);
    EXPECT_EQ(editor->autoZoomStatus(), "Auto Zoom made 2 zoom regions.");
    ASSERT_TRUE(editor->save());
    editor.reset();
    const auto saved = readProjectFile(file).zoomRegions;
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[1].endTime, 8.0);

    auto reopened = open(readProjectFile(file));
    TimelineView* timeline = reopened->timeline();
    const Uuid last = saved[1].id;
    const auto handle = timeline->startHandleCenter(last);
    ASSERT_TRUE(handle.has_value());
    drag(timeline, *handle, 400);
    const auto& dragged = reopened->document()->project().zoomRegions[1];
    EXPECT_EQ(dragged.endTime, 8.0);
    EXPECT_NEAR(dragged.startTime, 7.5, 1e-9) << "half a second before the end, within the movie";
}

TEST_F(EditorWindowTest, EmptyProjectShowsTheEmptyStateAndPanelsKeepTheirPlaces) {
    auto editor = open(OrvaneProject{});
    EXPECT_TRUE(editor->emptyState()->isVisible());
    EXPECT_NE(editor->panel(0), nullptr);
    EXPECT_EQ(editor->panel(1), nullptr);
    EXPECT_EQ(find(editor.get(), "Total Time"), nullptr);

    QTest::mouseClick(find(editor.get(), "Diagnostics"), Qt::LeftButton);
    QTest::mouseClick(find(editor.get(), "Inspector"), Qt::LeftButton);
    pump();
    EXPECT_EQ(editor->panel(0), nullptr);
    ASSERT_NE(editor->panel(1), nullptr);
    QTest::mouseClick(find(editor.get(), "Inspector"), Qt::LeftButton);
    pump();
    ASSERT_NE(editor->panel(0), nullptr);
    EXPECT_LT(editor->panel(0)->y(), editor->panel(1)->y()) << "the inspector stands above diagnostics";

    editor->state()->setCurrentTime(4);
    QTest::mouseClick(find(editor.get(), "Skip Back 10 Seconds"), Qt::LeftButton);
    EXPECT_EQ(editor->state()->currentTime(), 0);
    QTest::mouseClick(find(editor.get(), "Play"), Qt::LeftButton);
    EXPECT_TRUE(editor->state()->isPlaying());
    EXPECT_NE(find(editor.get(), "Pause"), nullptr);
}

// Times a hand-made file may hold: every region still has a bar on the strip that a click
// selects, its card keeps every read-out and the delete button inside, and what the file
// holds stays as it is until the user changes it.
TEST_F(EditorWindowTest, OddRegionTimesStayDrawableSelectableAndDeletable) {
    OrvaneProject project = sampleProject();
    project.zoomRegions = {region(8, 1e308), region(1e9, 1e9 + 1), region(-2, 1, 0), region(5, 3)};
    auto editor = open(project);
    TimelineView* timeline = editor->timeline();
    const auto ids = [&] {
        std::vector<Uuid> list;
        for (const ZoomRegion& r : editor->document()->project().zoomRegions) list.push_back(r.id);
        return list;
    }();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(i);
        // The content (60 s at 50 points a second) is wider than the strip: scroll the bar into view.
        timeline->scrollBar()->setValue(0);
        const auto unscrolled = timeline->barCenter(ids[i]);
        ASSERT_TRUE(unscrolled);
        EXPECT_GE(unscrolled->x(), 90) << "right of the lane labels";
        EXPECT_LE(unscrolled->x(), timeline->scale().contentWidth) << "within the strip's content";
        timeline->scrollBar()->setValue(int(unscrolled->x()) - timeline->width() / 2);
        const auto centre = timeline->barCenter(ids[i]);
        EXPECT_GE(centre->x(), 0);
        EXPECT_LE(centre->x(), timeline->width());
        click(timeline, *centre);
        ASSERT_EQ(editor->state()->selectedZoomRegionId(), ids[i]);
        pump();
        ASSERT_EQ(editor->inspector()->zoomSection(), "region");
        QWidget* remove = find(editor->inspector(), "Delete Zoom Region");
        ASSERT_NE(remove, nullptr);
        QWidget* card = remove->parentWidget();
        // Every read-out of the card stays inside it: nothing pushed past its right edge.
        for (QWidget* child : card->findChildren<QWidget*>()) {
            if (!child->isVisibleTo(card)) continue;
            const QRect box(child->mapTo(card, QPoint(0, 0)), child->size());
            EXPECT_LE(box.right(), card->width())
                << child->accessibleName().toStdString() << " " << child->metaObject()->className();
        }
        for (QLabel* label : card->findChildren<QLabel*>())
            EXPECT_LE(label->text().size(), 16) << label->text().toStdString();
        EXPECT_EQ(editor->document()->project().zoomRegions[i].startTime, project.zoomRegions[i].startTime);
        EXPECT_EQ(editor->document()->project().zoomRegions[i].endTime, project.zoomRegions[i].endTime);
    }
    EXPECT_FALSE(editor->document()->isModified()) << "looking changes nothing";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        timeline->scrollBar()->setValue(0);
        timeline->scrollBar()->setValue(int(timeline->barCenter(ids[i])->x()) - timeline->width() / 2);
        click(timeline, *timeline->barCenter(ids[i]));
        pump();
        QTest::mouseClick(find(editor->inspector(), "Delete Zoom Region"), Qt::LeftButton);
    }
    EXPECT_TRUE(editor->document()->project().zoomRegions.empty());
}

// A movie or cursor track that is not there is said in the window, not only on the terminal.
TEST_F(EditorWindowTest, MissingMovieAndCursorTrackAreSaidInTheWindow) {
    OrvaneProject project = sampleProject();
    const auto movie = folder / "gone" / "screen.mov";
    project.clips[0].sourceURL = Url::fromFilePath(movie);
    project.clips[0].cursorMetadataURL = Url::fromFilePath(folder / "gone" / "cursor.json");
    auto editor = open(project);
    EXPECT_TRUE(editor->emptyState()->isVisible());
    EXPECT_EQ(editor->emptyStateTitle(), "Movie Not Available");
    EXPECT_EQ(editor->emptyStateDetail(),
              QStringLiteral("The first clip's movie “screen.mov” is missing from the folder “%1”.")
                  .arg(QString::fromStdString(movie.parent_path().string())));
    for (QLabel* label : editor->emptyState()->findChildren<QLabel*>())
        if (label->text() == editor->emptyStateDetail()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "every wrapped line shown";
        }

    QSignalSpy finished(editor.get(), &EditorView::autoZoomFinished);
    QTest::mouseClick(find(editor.get(), "Auto Zoom"), Qt::LeftButton);
    ASSERT_TRUE(finished.wait(10000));
    EXPECT_EQ(editor->autoZoomStatus(),
              QStringLiteral("Auto Zoom made no region: the cursor track “%1” is missing.")
                  .arg(QString::fromStdString((folder / "gone" / "cursor.json").string())));
    EXPECT_NE(find(editor.get(), "Auto Zoom Result"), nullptr) << "shown in the action bar";
    EXPECT_EQ(editor->document()->project().zoomRegions.size(), 2u);

    // A file that is there but no movie: the preview's failure is named too.
    const auto garbage = folder.write("garbage.mov", "this is not a movie");
    project.clips[0].sourceURL = Url::fromFilePath(garbage);
    project.clips[0].cursorMetadataURL.reset();
    editor->document()->setProject(project);
    for (int i = 0; i < 200 && !editor->emptyStateDetail().contains("cannot be shown"); ++i) pump(50);
    EXPECT_TRUE(editor->emptyStateDetail().startsWith(
        QStringLiteral("The first clip's movie “garbage.mov” in the folder “%1” cannot be shown (")
            .arg(QString::fromStdString(garbage.parent_path().string()))))
        << editor->emptyStateDetail().toStdString();
    EXPECT_TRUE(editor->emptyState()->isVisible());

    QTest::mouseClick(find(editor.get(), "Auto Zoom"), Qt::LeftButton);
    EXPECT_EQ(editor->autoZoomStatus(), "Auto Zoom made no region: the first clip has no cursor track.");
}

// Camera keyframes are listed in the overview; a click shows the keyframe's editor, which can
// be closed again or delete the keyframe.
TEST_F(EditorWindowTest, KeyframesAreSelectedFromTheOverviewList) {
    OrvaneProject project = sampleProject();
    for (double t : {1.0, 2.0, 65.0}) {
        CameraKeyframe keyframe;
        keyframe.time = t;
        project.cameraKeyframes.push_back(keyframe);
    }
    auto editor = open(project);
    ASSERT_EQ(editor->inspector()->zoomSection(), "overview");
    auto* second = find(editor->inspector(), "Select Keyframe 2");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(static_cast<QAbstractButton*>(second)->text(), "Keyframe 2 · 00:02");
    EXPECT_EQ(static_cast<QAbstractButton*>(find(editor->inspector(), "Select Keyframe 3"))->text(),
              "Keyframe 3 · 01:05");
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_EQ(editor->state()->selectedKeyframeIndex(), 1);
    pump();
    EXPECT_EQ(editor->inspector()->zoomSection(), "keyframe");
    QTest::mouseClick(find(editor->inspector(), "Close Keyframe"), Qt::LeftButton);
    EXPECT_FALSE(editor->state()->selectedKeyframeIndex());
    pump();
    EXPECT_EQ(editor->inspector()->zoomSection(), "overview");
    EXPECT_FALSE(editor->document()->isModified());

    QTest::mouseClick(find(editor->inspector(), "Select Keyframe 1"), Qt::LeftButton);
    pump();
    QTest::mouseClick(find(editor->inspector(), "Delete Keyframe"), Qt::LeftButton);
    pump();
    ASSERT_EQ(editor->document()->project().cameraKeyframes.size(), 2u);
    EXPECT_EQ(editor->document()->project().cameraKeyframes[0].time, 2.0);
    EXPECT_NE(find(editor->inspector(), "Select Keyframe 2"), nullptr);
    EXPECT_EQ(find(editor->inspector(), "Select Keyframe 3"), nullptr) << "the list follows the project";
}

// The panel column slides out to the trailing edge when the last panel closes and back in
// when one opens.
TEST_F(EditorWindowTest, PanelColumnSlidesOutAndIn) {
    auto editor = open(sampleProject());
    auto* column = editor->panelColumn();
    ASSERT_TRUE(column->isVisible());
    const int restingX = column->x();
    QTest::mouseClick(find(editor.get(), "Inspector"), Qt::LeftButton);
    EXPECT_FALSE(column->isPresented());
    EXPECT_TRUE(column->isVisible()) << "still on screen while it slides out";
    for (int i = 0; i < 200 && column->isVisible(); ++i) pump(20);
    EXPECT_FALSE(column->isVisible());

    QTest::mouseClick(find(editor.get(), "Inspector"), Qt::LeftButton);
    EXPECT_TRUE(column->isVisible());
    bool movedIn = false;
    for (int i = 0; i < 200 && !movedIn; ++i) {
        pump(20);
        movedIn = column->x() == restingX;
    }
    EXPECT_TRUE(movedIn) << column->x() << " vs " << restingX;
    EXPECT_NE(editor->panel(0), nullptr);
}

// With one panel open, opening the other makes it grow in the column while the first gives
// room, and closing one makes it shrink away while the other takes the room back.
TEST_F(EditorWindowTest, APanelOpensAndClosesWithinTheColumnAnimated) {
    auto editor = open(sampleProject());
    auto* column = editor->panelColumn();
    QWidget* inspector = editor->panel(0);
    ASSERT_NE(inspector, nullptr);
    const int fullHeight = inspector->height();
    auto* diagnosticsToggle = find<QAbstractButton>(editor.get(), "Diagnostics");

    diagnosticsToggle->click();
    QWidget* diagnostics = editor->panel(1);
    ASSERT_NE(diagnostics, nullptr);
    EXPECT_TRUE(column->isPresented());
    column->layout()->activate();
    EXPECT_TRUE(diagnostics->isVisible());
    EXPECT_LT(diagnostics->height(), fullHeight / 4) << "it starts small and grows";
    EXPECT_GT(inspector->height(), fullHeight * 3 / 4);
    // At rest the two share the column.
    for (int i = 0; i < 200 && std::abs(diagnostics->height() - inspector->height()) > 1; ++i) pump(20);
    EXPECT_NEAR(diagnostics->height(), inspector->height(), 1);
    EXPECT_GT(diagnostics->height(), fullHeight / 3);
    EXPECT_LT(inspector->y(), diagnostics->y());

    const int shared = inspector->height();
    find<QAbstractButton>(editor.get(), "Inspector")->click();
    EXPECT_EQ(editor->panel(0), nullptr);
    column->layout()->activate();
    EXPECT_TRUE(inspector->isVisible()) << "it shrinks away instead of vanishing";
    EXPECT_GE(inspector->height(), shared - 1);
    for (int i = 0; i < 200 && inspector->isVisible(); ++i) pump(20);
    EXPECT_FALSE(inspector->isVisible());
    for (int i = 0; i < 50 && diagnostics->height() < fullHeight; ++i) pump(20);
    EXPECT_EQ(diagnostics->height(), fullHeight) << "the other takes the whole column";
    EXPECT_TRUE(column->isVisible());
}

// The Effects and Export tabs show fixed controls that change nothing, the project included.
TEST_F(EditorWindowTest, EffectsAndExportTabsShowFixedControlsThatChangeNothing) {
    auto editor = open(sampleProject());
    InspectorView* inspector = editor->inspector();
    // The tabs are reached through the tab bar, as a user does.
    const auto chooseTab = [&](int segment) {
        OrvaneSegmentedControl* bar = inspector->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->segmentRect(segment).center().toPoint());
        pump();
    };
    // The section headings the tab on show holds, top to bottom.
    const auto headings = [&] {
        std::vector<std::pair<int, QString>> found;
        for (auto* label : inspector->findChildren<QLabel*>()) {
            const QString text = label->text();
            if (label->isVisibleTo(inspector) && !text.isEmpty() && text == text.toUpper() && text.at(0).isLetter())
                found.emplace_back(label->mapTo(inspector, QPoint(0, 0)).y(), text);
        }
        std::sort(found.begin(), found.end());
        QStringList texts;
        for (const auto& [y, text] : found) texts << text;
        return texts;
    };
    chooseTab(1);
    EXPECT_EQ(inspector->tab(), InspectorView::Tab::effects);
    EXPECT_EQ(headings(), (QStringList{"CURSOR", "VISUAL"}));
    for (const char* name :
         {"Show Cursor", "Click Highlighting", "Motion Blur", "Drop Shadow", "Rounded Corners"}) {
        auto* toggle = find<OrvaneToggle>(inspector, name);
        ASSERT_NE(toggle, nullptr) << name;
        EXPECT_TRUE(toggle->isOn()) << name;
        QTest::mouseClick(toggle, Qt::LeftButton);
        EXPECT_TRUE(toggle->isOn()) << name << " stays on";
    }
    for (auto [name, text] : {std::pair{"Cursor Size", "1.0"}, std::pair{"Corner Radius", "16"}}) {
        auto* slider = find<OrvaneSlider>(inspector, name);
        ASSERT_NE(slider, nullptr) << name;
        EXPECT_EQ(slider->valueText(), text);
        const QPointF thumb = slider->thumbRect().center();
        mouse(slider, QEvent::MouseButtonPress, thumb, Qt::LeftButton);
        mouse(slider, QEvent::MouseMove, thumb + QPointF(-120, 0), Qt::LeftButton);
        mouse(slider, QEvent::MouseButtonRelease, thumb + QPointF(-120, 0), Qt::NoButton);
        EXPECT_EQ(slider->valueText(), text) << name << " stays";
    }

    chooseTab(2);
    EXPECT_EQ(inspector->tab(), InspectorView::Tab::exportTab);
    EXPECT_EQ(headings(), (QStringList{"FORMAT", "RESOLUTION"}));
    const char* chips[] = {"ProRes 422 HQ", "HEVC (H.265)",   "FCPXML",
                           "Original",      "4K (3840x2160)", "1080p (1920x1080)"};
    for (const char* name : chips) ASSERT_NE(find<FilterChip>(inspector, name), nullptr) << name;
    QTest::mouseClick(find<FilterChip>(inspector, "FCPXML"), Qt::LeftButton);
    QTest::mouseClick(find<FilterChip>(inspector, "4K (3840x2160)"), Qt::LeftButton);
    for (const char* name : chips) {
        const bool active = std::string_view(name) == "ProRes 422 HQ" || std::string_view(name) == "Original";
        EXPECT_EQ(find<FilterChip>(inspector, name)->isActive(), active) << name;
    }
    const int windows = QApplication::topLevelWidgets().size();
    QTest::mouseClick(find(inspector, "Export Video"), Qt::LeftButton);
    pump();
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows) << "no window opens";
    EXPECT_FALSE(editor->document()->isModified());
    EXPECT_EQ(editor->document()->project().zoomRegions.size(), 2u);

    // Away and back: the same fixed state again.
    chooseTab(0);
    EXPECT_EQ(inspector->tab(), InspectorView::Tab::zoom);
    chooseTab(1);
    for (const char* name : {"Show Cursor", "Motion Blur", "Rounded Corners"})
        EXPECT_TRUE(find<OrvaneToggle>(inspector, name)->isOn()) << name;
    EXPECT_EQ(find<OrvaneSlider>(inspector, "Corner Radius")->valueText(), "16");
    chooseTab(2);
    EXPECT_TRUE(find<FilterChip>(inspector, "ProRes 422 HQ")->isActive());
    EXPECT_FALSE(find<FilterChip>(inspector, "FCPXML")->isActive());
    EXPECT_FALSE(editor->document()->isModified());
}

// Lets every layout in the window take its new size: each level's request posts the next one's.
void settleLayouts() {
    for (int level = 0; level < 10; ++level) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// The areas in the window that can scroll up and down now (the window's content, an inspector
// tab), by accessible name or class.
QStringList scrollingAreas(QWidget* window) {
    QStringList found;
    for (auto* area : window->findChildren<QAbstractScrollArea*>())
        if (area->isVisible() && area->verticalScrollBar()->maximum() > 0)
            found << QString::fromLatin1(area->metaObject()->className());
    return found;
}

// One scroll reaches the whole editor, a region's inspector included: where the window is shorter
// than the editor's least height (a 1920×1080 screen at 2× below the bar) the window's content
// scrolls and the inspector shows its tab whole in it; where the window holds the rest but not
// the inspector's tab, the tab scrolls in its card and the window does not.
TEST_F(EditorWindowTest, OneScrollReachesEverythingWhereTheRoomIsShort) {
    struct Case {
        const char* name;
        QSize size;
        QStringList scrolling;
    };
    const Case cases[] = {
        {"short room", {960, 430}, {"vistrel::views::WindowContentScrollArea"}},
        {"room for the rest", {1400, 580}, {"QScrollArea"}},
        {"room for everything", {1400, 900}, {}},
    };
    auto editor = open(sampleProject());
    const Uuid first = editor->document()->project().zoomRegions[0].id;
    editor->state()->setSelectedZoomRegionId(first);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // As the placement does on a screen with that much room.
        editor->findChild<WindowContentScrollArea*>()->setRoom(c.size);
        settleLayouts();
        editor->resize(c.size);
        settleLayouts();
        ASSERT_EQ(editor->size(), c.size);
        EXPECT_EQ(scrollingAreas(editor.get()).join(", ").toStdString(),
                  c.scrolling.join(", ").toStdString());
        // Unless the tab scrolls in its card, its last control lies whole inside the card.
        auto* last = find<OrvaneSlider>(editor->inspector(), "Duration");
        ASSERT_NE(last, nullptr);
        const QWidget* card = editor->panel(0);
        const QRect inCard(last->mapTo(card, QPoint(0, 0)), last->size());
        if (c.scrolling.isEmpty() || c.scrolling.front() != "QScrollArea") {
            EXPECT_TRUE(card->rect().contains(inCard))
                << inCard.y() << "+" << inCard.height() << " in " << card->height();
        }
    }
}

// A lane's label shows whole in the header column wherever its band holds it, on two lines where
// one is too short (the name the application gives a recording's screen clip), and is cut with
// "…" only where the lines the band holds cannot take it.
TEST(TimelineHeaderLabels, ALabelIsWholeWhereItsBandHoldsItAndCutOnlyWhereNot) {
    struct Case {
        const char* label;
        timeline::Band band;
        bool whole;
    };
    const Case cases[] = {
        {"Zoom", timeline::zoomHeaderBand(), true},
        {"Screen Recording", timeline::screenHeaderBand(), true},
        {"Webcam", timeline::webcamHeaderBand(), true},
        {"System Audio", timeline::audioHeaderBand(0), true},
        {"Microphone", timeline::audioHeaderBand(1), true},
        {"Screen Recording of the Quarterly Product Demo", timeline::screenHeaderBand(), false},
        {"Screen_Recording_2025-03-14T09-26-53Z", timeline::audioHeaderBand(0), false},
    };
    const QFontMetricsF metrics(designkit::orvaneFont(10, designkit::OrvaneFontWeight::regular));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QStringList lines = TimelineView::headerLabelLines(QString::fromUtf8(c.label), c.band);
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_LE(lines.size() * metrics.height(), c.band.height) << lines.join('|').toStdString();
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), timeline::headerColumnWidth - 30)
                << line.toStdString();
        const QString shown = lines.join(' ');
        if (c.whole)
            EXPECT_EQ(shown.toStdString(), c.label);
        else
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    }
}

}  // namespace
}  // namespace vistrel::views
