// Records the screen of $DISPLAY through the capture engine for a while and reports frames
// expected, captured and written, frames lost, what the stream's ticks did (found a change,
// idle, change left pending and why), CPU seconds per written frame and the minor page faults
// of the recording. It runs under the application's memory policy (VISTREL_BENCH_MALLOC=glibc:
// under glibc's own thresholds, see ProcessMemoryPolicy.h).
//
//   capture_benchmark <seconds> <frames per second> <output folder>
//
// The screen should change every frame (bench/capture/run starts a test pattern player).

#include <QCoreApplication>
#include <QSettings>
#include <QTimer>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ProcessMemoryPolicy.h"
#include "ProcessUsage.h"
#include "core/capture/CaptureEngine.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <seconds> <fps> <output folder>\n", argv[0]);
        return 2;
    }
    vistrel::bench::applyProcessMemoryPolicy();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("orvane-vistrel-bench");
    const double seconds = std::atof(argv[1]);
    const int fps = std::atoi(argv[2]);
    QSettings().setValue(vistrel::kSaveLocationKey, QString::fromLocal8Bit(argv[3]));

    vistrel::CaptureEngine engine;
    engine.requestPermission();
    if (!engine.hasPermission()) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 1;
    }
    engine.configuration().frameRate = fps;
    engine.configuration().captureSystemAudio = false;

    double cpuAtStart = 0;
    long faultsAtStart = 0;
    int exitCode = 0;
    engine.startCapture(std::nullopt, std::nullopt, {}, std::nullopt, [&](std::exception_ptr error) {
        if (error) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "start failed: %s\n", e.what());
            }
            exitCode = 1;
            app.quit();
            return;
        }
        cpuAtStart = cpuSeconds();
        faultsAtStart = minorFaults();
        const auto started = std::chrono::steady_clock::now();
        // A precise timer: Qt's default (coarse) timer may end a 10 s wait up to 5 % early, which
        // would count ticks that were never due as lost.
        QTimer::singleShot(static_cast<int>(seconds * 1000), Qt::PreciseTimer, &app, [&, started] {
            const double recorded =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            engine.stopCapture([&, recorded] {
                const double cpu = cpuSeconds() - cpuAtStart;
                const long faults = minorFaults() - faultsAtStart;
                const auto s = engine.statistics();
                // What the recording's own length makes due, from the start to the stop.
                const double expected = std::floor(recorded * fps);
                const auto lost = static_cast<long long>(expected) - s.framesWritten;
                const auto& t = s.stream;
                std::printf(
                    "fps=%d recorded_s=%.3f expected=%.0f captured=%llu written=%lld lost=%lld ticks=%llu "
                    "changed=%llu "
                    "idle=%llu skipped_no_buffer=%llu skipped_not_ready=%llu failed_grabs=%llu "
                    "not_ready=%lld "
                    "failed_conversion=%lld late_ticks=%llu unchanged=%llu cpu_s=%.2f cpu_ms_per_frame=%.2f "
                    "minor_faults=%ld file=%s\n",
                    fps, recorded, expected, static_cast<unsigned long long>(t.completeFrames),
                    static_cast<long long>(s.framesWritten), lost, static_cast<unsigned long long>(t.ticks),
                    static_cast<unsigned long long>(t.changedTicks),
                    static_cast<unsigned long long>(t.idleFrames),
                    static_cast<unsigned long long>(t.skippedNoBuffer),
                    static_cast<unsigned long long>(t.skippedNotReady),
                    static_cast<unsigned long long>(t.failedGrabs),
                    static_cast<long long>(s.framesDroppedNotReady),
                    static_cast<long long>(s.framesFailedConversion),
                    static_cast<unsigned long long>(t.lateTicks),
                    static_cast<unsigned long long>(t.unchangedPictures), cpu,
                    s.framesWritten ? 1000 * cpu / double(s.framesWritten) : 0.0, faults,
                    engine.outputURL() ? engine.outputURL()->c_str() : "");
                app.quit();
            });
        });
    });
    app.exec();
    return exitCode;
}
