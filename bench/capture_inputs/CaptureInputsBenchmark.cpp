#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/capture/inputs/AudioLevel.h"
#include "core/platform/x11input/GlobalInput.h"

namespace {

// One 20 ms microphone buffer (48 kHz mono): the work done for every buffer of a recording.
void BM_MicrophoneBufferLevel(benchmark::State& state) {
    std::vector<float> samples(960);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.1f * std::sin(0.0576f * static_cast<float>(i));
    vistrel::AudioLevelMeter meter;
    std::int64_t now = 0;
    for (auto _ : state) {
        const float level = vistrel::calculateAudioLevel(samples.data(), samples.size());
        benchmark::DoNotOptimize(meter.update(level, now += 20'000'000));
    }
}
BENCHMARK(BM_MicrophoneBufferLevel);

// One cursor sample's reading of the X server (120 of these a second while recording).
void BM_CursorSampleRead(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    auto reader = vistrel::platform::makePointerReader();
    for (auto _ : state) benchmark::DoNotOptimize(reader->sample());
}
BENCHMARK(BM_CursorSampleRead)->UseRealTime();

}  // namespace
