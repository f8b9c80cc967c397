// Writes the editor window as PNG files for review, in each appearance preset:
//   vistrel_editor_screenshots <output folder>
//     → editor-<preset>-project.png     a recording open, a zoom region selected in the inspector
//     → editor-<preset>-focus.png       the same after Tab reached "Export" (the focus ring)
//     → editor-<preset>-focus-slider.png  Tab on a slider of the zoom region's inspector
//     → editor-<preset>-focus-menu.png    Tab on the zoom region's easing menu
//     → editor-<preset>-focus-toggle.png  Tab on the action bar's inspector toggle
//     → editor-<preset>-diagnostics.png the diagnostics panel under the inspector's overview
//     → editor-<preset>-keyframe.png    the second camera keyframe shown in the inspector
//     → editor-<preset>-effects.png     the inspector's Effects tab, timeline zoomed to 200 %
//     → editor-<preset>-empty.png       a project without a recording
// Makes its own recording (ffmpeg on PATH) and settings in a temporary folder.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include "app/OrvaneVistrelApp.h"
#include "app/screenshots/TabTo.h"
#include "core/capture/CaptureConfiguration.h"
#include "core/editor/OrvaneProject.h"
#include "designkit/OrvaneAppearancePreset.h"
#include "designkit/OrvaneApplicationStyle.h"
#include "views/editor/EditorState.h"
#include "views/editor/EditorView.h"
#include "views/editor/InspectorView.h"
#include "views/editor/ProjectDocument.h"
#include "views/editor/VideoPreviewView.h"

namespace {

using namespace vistrel;

void pump(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool save(QWidget* window, const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name);
    if (!window || !window->grab().save(path)) {
        std::fprintf(stderr, "❌ could not write %s\n", qPrintable(path));
        return false;
    }
    std::printf("📁 %s\n", qPrintable(path));
    return true;
}

OrvaneProject recordingProject(const std::filesystem::path& folder) {
    OrvaneProject project;
    project.name = "Product Demo";
    VideoClip clip =
        VideoClip::screenRecording("Screen Recording", Url::fromFilePath(folder / "screen.mov"), 42);
    clip.cursorMetadataURL = Url::fromFilePath(folder / "cursor.json");
    project.clips.push_back(clip);
    VideoClip webcam = VideoClip::screenRecording("Webcam", Url::fromFilePath(folder / "webcam.mov"), 42);
    webcam.type = VideoClip::TrackType::webcam;
    project.clips.push_back(webcam);
    AudioTrack system;
    system.name = "System Audio";
    system.type = AudioTrack::TrackType::systemAudio;
    system.duration = 42;
    AudioTrack mic = system;
    mic.name = "Microphone";
    mic.type = AudioTrack::TrackType::microphone;
    project.audioTracks = {system, mic};
    const double spans[][3] = {{2, 5.5, 1.5}, {9, 14, 2.0}, {20, 22.5, 1.2}, {30, 38, 2.5}};
    for (const auto& span : spans) {
        ZoomRegion region;
        region.startTime = span[0];
        region.endTime = span[1];
        region.zoomLevel = span[2];
        region.targetCenter = {0.4, 0.6};
        region.zoomInDuration = 0.3;
        region.zoomOutDuration = 0.3;
        project.zoomRegions.push_back(region);
    }
    for (const auto& [time, scale] : {std::pair{0.0, 1.0}, std::pair{12.0, 1.8}}) {
        CameraKeyframe keyframe;
        keyframe.time = time;
        keyframe.scale = scale;
        keyframe.center = {0.5, 0.5};
        project.cameraKeyframes.push_back(keyframe);
    }
    return project;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setOrganizationName(QStringLiteral("OrvaneScreenshots"));
    QCoreApplication::setApplicationName(QStringLiteral("OrvaneVistrel"));
    QApplication qtApp(argc, argv);
    designkit::applyOrvaneApplicationStyle(qtApp);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(folder);

    QTemporaryDir sandbox;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       sandbox.filePath(QStringLiteral("config")));
    const std::filesystem::path recording =
        sandbox.filePath(QStringLiteral("Videos/OrvaneVistrel/Recording_2025-03-14T09-26-53Z")).toStdString();
    std::filesystem::create_directories(recording);
    const int made = QProcess::execute(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
         QStringLiteral("-i"), QStringLiteral("testsrc2=size=1280x720:rate=25:duration=2"),
         QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
         QString::fromStdString((recording / "screen.mov").string())});
    if (made != 0)
        std::fprintf(stderr, "⚠️ ffmpeg could not make the sample recording; the preview stays empty\n");
    // The diagnostics list this sandbox's recordings folder.
    QSettings().setValue(QString::fromLatin1(kSaveLocationKey),
                         QString::fromStdString(recording.parent_path().string()));
    const std::filesystem::path projectFile = recording / "Product Demo.vistrel";
    saveProjectFile(recordingProject(recording), projectFile);
    OrvaneProject empty;
    empty.name = "Untitled";
    const std::filesystem::path emptyFile =
        sandbox.filePath(QStringLiteral("Untitled.vistrel")).toStdString();
    saveProjectFile(empty, emptyFile);

    OrvaneVistrelApp::Services services;
    services.recordings.recordingsFolder = [recording] { return recording.parent_path(); };
    services.reportError = [](const QString& title, const QString& detail) {
        std::fprintf(stderr, "❌ %s %s\n", qPrintable(title), qPrintable(detail));
    };
    OrvaneVistrelApp app(std::move(services));

    int failures = 0;
    for (const designkit::OrvaneAppearancePreset& preset : designkit::OrvaneAppearancePreset::builtIn()) {
        designkit::OrvaneAppearance::shared().apply(preset);
        const QString id = QString::fromStdString(preset.id);

        views::EditorView* editor = app.openDocument(projectFile);
        if (!editor) return 1;
        editor->resize(views::EditorView::defaultWidth, views::EditorView::defaultHeight);
        editor->state()->setCurrentTime(1.2);
        editor->state()->setSelectedZoomRegionId(editor->document()->project().zoomRegions[1].id);
        pump(1500);
        failures += !save(editor, folder, QStringLiteral("editor-%1-project.png").arg(id));
        if (screenshots::tabTo(editor, QStringLiteral("Export"))) {
            pump(150);
            failures += !save(editor, folder, QStringLiteral("editor-%1-focus.png").arg(id));
        }
        if (screenshots::tabTo(editor, QStringLiteral("Region Zoom Level"))) {
            pump(150);
            failures += !save(editor, folder, QStringLiteral("editor-%1-focus-slider.png").arg(id));
        }
        if (screenshots::tabTo(editor, QStringLiteral("Easing"))) {
            pump(150);
            failures += !save(editor, folder, QStringLiteral("editor-%1-focus-menu.png").arg(id));
        }
        if (screenshots::tabTo(editor, QStringLiteral("Inspector"))) {
            pump(150);
            failures += !save(editor, folder, QStringLiteral("editor-%1-focus-toggle.png").arg(id));
        }
        editor->setFocus(Qt::OtherFocusReason);  // the window holds the keyboard again: no ring

        editor->state()->setSelectedZoomRegionId(std::nullopt);
        editor->state()->togglePanel(views::EditorPanel::diagnostics);
        pump(300);
        failures += !save(editor, folder, QStringLiteral("editor-%1-diagnostics.png").arg(id));

        editor->state()->togglePanel(views::EditorPanel::diagnostics);
        editor->state()->setSelectedKeyframeIndex(1);
        pump(300);
        failures += !save(editor, folder, QStringLiteral("editor-%1-keyframe.png").arg(id));

        editor->state()->setSelectedKeyframeIndex(std::nullopt);
        editor->inspector()->setTab(views::InspectorView::Tab::effects);
        editor->state()->setZoomLevel(2.0);
        pump(300);
        failures += !save(editor, folder, QStringLiteral("editor-%1-effects.png").arg(id));
        editor->close();
        pump(100);

        views::EditorView* emptyEditor = app.openDocument(emptyFile);
        if (!emptyEditor) return 1;
        emptyEditor->resize(views::EditorView::defaultWidth, views::EditorView::defaultHeight);
        pump(300);
        failures += !save(emptyEditor, folder, QStringLiteral("editor-%1-empty.png").arg(id));
        emptyEditor->close();
        pump(100);
    }
    return failures == 0 ? 0 : 1;
}
