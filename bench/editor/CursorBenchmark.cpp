// Cursor algorithms over a 10-minute track sampled at 120 Hz (72,000 frames), as an export
// meets them: smoothing at every level's method, intent analysis, automatic zoom, the
// per-video-frame position lookup, and cursor.json reading and writing.
//
//   build-*/bench/editor/bench_editor_cursor --benchmark_min_time=1

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "core/editor/AutoZoomService.h"
#include "core/editor/CursorIntentAnalyzer.h"
#include "core/editor/CursorMetadata.h"
#include "core/editor/CursorSmoother.h"

namespace vistrel {
namespace {

// A deterministic demo-like track: moves of 0.3–0.8 s between random places on a 1920 × 1080
// screen, rests of 0.2–2 s with a little hand jitter, a click at about half of the arrivals
// (press and release samples among the timer samples, the release slightly out of order as
// the tracker may append it), I-beam over a text area.
CursorMetadata demoTrack() {
    constexpr double rate = 120;
    constexpr double duration = 600;
    std::mt19937 random(20261212);
    std::uniform_real_distribution<double> unit(0, 1);
    CursorMetadata track;
    track.frames.reserve(80000);

    double x = 960, y = 540;
    double releaseAt = 1e9;
    double t = 0;
    int sample = 0;
    auto push = [&](double time, double px, double py, bool clicking) {
        CursorMetadata::CursorFrame frame;
        frame.timestamp = time;
        frame.position = {px, py};
        frame.type = (px > 200 && px < 900 && py > 300 && py < 700) ? CursorType::iBeam : CursorType::arrow;
        frame.isClicking = clicking;
        track.frames.push_back(frame);
    };
    while (sample / rate < duration) {
        const double toX = 40 + 1840 * unit(random), toY = 40 + 1000 * unit(random);
        const double moveTime = 0.3 + 0.5 * unit(random), restTime = 0.2 + 1.8 * unit(random);
        const double fromX = x, fromY = y, start = t;
        const bool click = unit(random) < 0.5;
        bool clicked = false;
        while (sample / rate < duration && sample / rate < start + moveTime + restTime) {
            t = sample / rate;
            const double u = std::min((t - start) / moveTime, 1.0);
            const double s = u * u * (3 - 2 * u);
            x = fromX + (toX - fromX) * s + 0.6 * std::sin(37 * t);
            y = fromY + (toY - fromY) * s + 0.6 * std::cos(29 * t);
            push(t, x, y, false);
            if (click && !clicked && u >= 1) {
                push(t + 0.0004, x, y, true);  // the press, between two timer samples
                releaseAt = t + 0.09;
                clicked = true;
            } else if (t >= releaseAt) {
                // The release event, stamped a hair before the timer sample it follows.
                push(t - 0.0002, x, y, false);
                releaseAt = 1e9;
            }
            ++sample;
        }
    }
    return track;
}

const CursorMetadata& track() {
    static const CursorMetadata demo = demoTrack();
    return demo;
}

void report(benchmark::State& state) {
    state.counters["frames"] = static_cast<double>(track().frames.size());
    state.counters["clicks"] = static_cast<double>(track().clickEvents().size());
}

void BM_SpringSmoothing(benchmark::State& state) {
    CursorSmoother smoother{smootherConfiguration(CursorSmoothingLevel::smooth)};
    smoother.configuration.enableSway = state.range(0) != 0;
    for (auto _ : state) {
        auto output = smoother.smoothWithAnalyticSpring(track().frames, 60);
        benchmark::DoNotOptimize(output.data());
    }
    report(state);
}
BENCHMARK(BM_SpringSmoothing)->Arg(0)->Arg(1)->ArgName("sway")->Unit(benchmark::kMillisecond);

void BM_MovingAverageSmoothing(benchmark::State& state) {
    CursorSmoother smoother{smootherConfiguration(CursorSmoothingLevel::smooth)};
    for (auto _ : state) {
        auto output = smoother.smoothWithEMA(track().frames);
        benchmark::DoNotOptimize(output.data());
    }
    report(state);
}
BENCHMARK(BM_MovingAverageSmoothing)->Unit(benchmark::kMillisecond);

void BM_IntentAnalysis(benchmark::State& state) {
    CursorIntentAnalyzer analyzer;
    analyzer.configuration = {0.2, 20, 0.4, 0.15, 0.4, 60};
    for (auto _ : state) {
        auto output = analyzer.analyze(track().frames);
        benchmark::DoNotOptimize(output.data());
    }
    report(state);
}
BENCHMARK(BM_IntentAnalysis)->Unit(benchmark::kMillisecond);

void BM_AutoZoom(benchmark::State& state) {
    const AutoZoomService service(AutoZoomService::Configuration{});
    for (auto _ : state) {
        auto regions = service.generateZoomRegions(track(), Rect{{0, 0}, {1920, 1080}});
        benchmark::DoNotOptimize(regions.data());
    }
    report(state);
}
BENCHMARK(BM_AutoZoom)->Unit(benchmark::kMillisecond);

// One lookup per output video frame: 36,000 frames of a 60 fps export.
void BM_PositionAtEveryVideoFrame(benchmark::State& state) {
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < 36000; ++i) sum += track().position(i / 60.0)->position.x;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_PositionAtEveryVideoFrame)->Unit(benchmark::kMillisecond);

void BM_WriteCursorJson(benchmark::State& state) {
    for (auto _ : state) {
        std::string bytes = track().encode();
        benchmark::DoNotOptimize(bytes.data());
    }
}
BENCHMARK(BM_WriteCursorJson)->Unit(benchmark::kMillisecond);

void BM_ReadCursorJson(benchmark::State& state) {
    const std::string bytes = track().encode();
    for (auto _ : state) {
        CursorMetadata read = CursorMetadata::decode(bytes);
        benchmark::DoNotOptimize(read.frames.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReadCursorJson)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vistrel
