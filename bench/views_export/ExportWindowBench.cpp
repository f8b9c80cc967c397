// The quick export of one recording run two ways: straight through QuickExportService (as
// quickexport_bench's stages run it) and from the export window (its model starts the run on
// a worker, every progress report travels to the main thread and into the window's widgets).
// The window must add no measurable time.
//   a synthetic 1920×1080, 60 fps recording (VISTREL_BENCH_SECONDS, default 60 s) with AAC audio,
//   a 1280×720 webcam movie with sound and a 120 Hz cursor track with a click every 5 s;
//   options: cursor burnt in, audio mixed, automatic zoom, webcam inset.
// Run: build/bench/views_export/export_window_bench  (needs ffmpeg on PATH; works in a temporary folder,
// removed at the end)

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "TempDir.h"
#include "core/editor/CursorMetadata.h"
#include "core/export/quickexport/QuickExportService.h"
#include "views/export/ExportSettingsModel.h"
#include "views/export/ExportSettingsView.h"

#include "RunBenchmarks.h"

namespace fs = std::filesystem;

namespace {

int benchSeconds() {
    const char* text = std::getenv("VISTREL_BENCH_SECONDS");
    const int s = text ? std::atoi(text) : 60;
    return s > 0 ? s : 60;
}

void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

QApplication& application() {
    static int argc = 1;
    static char name[] = "export_window_bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return new QApplication(argc, argv);
    }();
    return *app;
}

const fs::path& recording() {
    static fs::path folder = [] {
        static const vistrel::test::TempDir work;  // removed with everything in it when the run ends
        fs::path f = work / "Recording_2025-06-01T10-00-00Z";
        fs::create_directories(f);
        const std::string d = std::to_string(benchSeconds());
        run("ffmpeg -y -f lavfi -i testsrc2=s=1920x1080:r=60:d=" + d + " -f lavfi -i sine=f=440:r=48000:d=" +
            d + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -ac 2 '" +
            (f / "screen.mov").string() + "'");
        run("ffmpeg -y -f lavfi -i testsrc=s=1280x720:r=30:d=" + d + " -f lavfi -i sine=f=660:r=48000:d=" +
            d + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -ac 1 '" +
            (f / "webcam_with_mic.mov").string() + "'");
        vistrel::CursorMetadata track;
        for (int i = 0; i <= benchSeconds() * 120; ++i) {
            vistrel::CursorMetadata::CursorFrame frame;
            frame.timestamp = i / 120.0;
            frame.position = {200.0 + (i % 1200), 300.0 + (i / 7 % 500)};
            frame.isClicking = i % 600 == 300;
            track.frames.push_back(frame);
        }
        track.write(f / "cursor.json");
        return f;
    }();
    return folder;
}

vistrel::QuickExportSettings quickSettings() {
    vistrel::QuickExportSettings quick;
    quick.isEnabled = true;
    quick.bakeCursor = true;
    quick.mixAudio = true;
    quick.applyZoom = true;
    quick.includeWebcam = true;
    return quick;
}

void BM_QuickExport_Service(benchmark::State& state) {
    application();
    const fs::path folder = recording();
    for (auto _ : state) {
        vistrel::QuickExportService service;
        service.exportMovie(folder, vistrel::TimelineExportSettings{}, quickSettings(), {},
                            [](double, const std::string&) {});
    }
}

void BM_QuickExport_Window(benchmark::State& state) {
    application();
    const fs::path folder = recording();
    for (auto _ : state) {
        auto model = vistrel::ExportSettingsModel::create(folder);
        vistrel::views::ExportSettingsView view(model);
        view.resize(950, 700);
        view.show();
        model->update([](vistrel::ExportSettingsState& s) { s.quickSettings = quickSettings(); });
        // The application's own event loop, as the window runs in it.
        QEventLoop loop;
        QObject::connect(model.get(), &vistrel::ExportSettingsModel::changed, &loop, [&] {
            if (!model->state().isQuickExporting) loop.quit();
        });
        model->startQuickExport();
        loop.exec();
        if (model->state().quickErrorMessage) state.SkipWithError(model->state().quickErrorMessage->c_str());
    }
}

}  // namespace

BENCHMARK(BM_QuickExport_Service)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_QuickExport_Window)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) { return vistrel::bench::runBenchmarks(argc, argv); }
