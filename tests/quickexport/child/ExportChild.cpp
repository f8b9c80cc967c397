// An export in a process of its own, for the tests that kill one part-way:
//   vistrel_export_child quick|quick-temporaries|gif|timeline <recording folder> [stop]
// Runs the export of the folder as the export window would (quick: every option off;
// quick-temporaries: the cursor burnt in and the audio mixed down, the steps that write the
// temporary files, stopping when the compositor starts; GIF: 12 frames per second into
// "<folder>/<folder name>.gif"; timeline: a one-clip project with the cursor layer).
// With "stop", it prints "writing" at the first progress report after its output file was started
// and then waits to be killed; otherwise it prints "finished" (or the error) and ends.
// VISTREL_EXPORT_CHILD_1080P set: the cursor layer at 1920 × 1080 rather than 160 × 90.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include <QGuiApplication>

#include "core/editor/OrvaneProject.h"
#include "core/export/gif/GIFExporter.h"
#include "core/export/quickexport/QuickExportService.h"
#include "core/export/timeline/ExportService.h"
#include "core/media/MovieFacts.h"

namespace {

void stopHere(bool stop) {
    if (!stop) return;
    std::printf("writing\n");
    std::fflush(stdout);
    while (true) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vistrel;
    // The cursor layer draws with QPainter; no window is shown.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s quick|quick-temporaries|gif|timeline <recording folder> [stop]\n",
                     argv[0]);
        return 2;
    }
    const std::string kind = argv[1];
    const std::filesystem::path folder = argv[2];
    const bool stop = argc > 3 && std::string(argv[3]) == "stop";
    try {
        if (kind == "quick" || kind == "quick-temporaries") {
            QuickExportSettings quick;
            quick.bakeCursor = kind != "quick";
            quick.mixAudio = kind != "quick";
            QuickExportService().exportMovie(folder, {}, quick, {}, [&](double, const std::string& text) {
                if (text.starts_with("Rendering video: ")) stopHere(stop);
            });
        } else if (kind == "gif") {
            GIFExporter::Configuration configuration;
            configuration.fps = 12;
            configuration.maxWidth = 960;
            configuration.loop = true;
            const std::filesystem::path to = folder / (folder.filename().string() + ".gif");
            // The second half of the progress is the writing pass.
            GIFExporter::exportGIF(folder / "screen.mov", to, configuration, [&](double fraction) {
                if (fraction > 0.5) stopHere(stop);
            });
        } else if (kind == "timeline") {
            OrvaneProject project;
            project.name = "Demo";
            const double duration = media::probeMovie(folder / "screen.mov").duration;
            project.clips.push_back(VideoClip::screenRecording("Screen Recording", std::nullopt, duration));
            ExportService::ExportConfiguration configuration;
            // Small unless asked for the size of a real export.
            configuration.resolution = std::getenv("VISTREL_EXPORT_CHILD_1080P") ? Size{1920, 1080} : Size{160, 90};
            configuration.frameRate = 30;
            ExportService(configuration)
                .exportTimelineForFCP(project, folder, {}, {}, [&](double, const std::string& text) {
                    if (text.starts_with("Rendering cursor: ")) stopHere(stop);
                });
        } else {
            std::fprintf(stderr, "unknown export: %s\n", kind.c_str());
            return 2;
        }
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    }
    std::printf("finished\n");
    return 0;
}
