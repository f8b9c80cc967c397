// The audio mixdown on its own, timed by the process's CPU time (it runs on one thread, beside
// the cursor burn-in in a quick export, so its CPU time is what it takes from the export).
//
// Inputs are generated once with the ffmpeg command line into VISTREL_BENCH_DIR (default
// /tmp/vistrel-mixdown-bench), VISTREL_BENCH_SECONDS long (default 30 s):
//   screen.mov  one AAC 48 kHz stereo track at 128 kb/s, as the recorder writes system audio
//   mic.mov     one AAC 48 kHz mono track, as the webcam movie holds the microphone
// Cases: the screen movie alone (one track at full volume: copied), and the screen movie with
// the microphone (two tracks: decoded, summed and encoded as AAC).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/export/audio/AudioMixdownService.h"

namespace {

std::filesystem::path benchDir() {
    const char* dir = std::getenv("VISTREL_BENCH_DIR");
    return dir && *dir ? dir : "/tmp/vistrel-mixdown-bench";
}

std::string seconds() {
    const char* s = std::getenv("VISTREL_BENCH_SECONDS");
    return s && *s ? s : "30";
}

void shell(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

const std::filesystem::path& inputs() {
    static const std::filesystem::path dir = [] {
        const std::filesystem::path d = benchDir();
        std::filesystem::create_directories(d);
        const std::string ff = "ffmpeg -hide_banner -loglevel error -y ";
        if (!std::filesystem::exists(d / "screen.mov"))
            shell(ff +
                  "-f lavfi -i "
                  "\"aevalsrc=0.3*sin(2*PI*440*t)+0.05*sin(2*PI*3100*t)|0.3*sin(2*PI*660*t):s=48000:d=" +
                  seconds() + "\" -c:a aac -b:a 128k '" + (d / "screen.mov").string() + "'");
        if (!std::filesystem::exists(d / "mic.mov"))
            shell(ff + "-f lavfi -i \"anoisesrc=c=pink:a=0.1:r=48000:d=" + seconds() +
                  "\" -ac 1 -c:a aac -b:a 96k '" + (d / "mic.mov").string() + "'");
        return d;
    }();
    return dir;
}

void mixdown(benchmark::State& state, const std::vector<vistrel::AudioMixdownService::Source>& sources) {
    const std::filesystem::path out = inputs() / "quickexport_tmp_audio.m4a";
    for (auto _ : state) {
        if (!vistrel::AudioMixdownService::mixdown(sources, out)) state.SkipWithError("nothing mixed");
    }
    state.counters["output_MB"] = static_cast<double>(std::filesystem::file_size(out)) / 1e6;
}

void ScreenAudioAlone(benchmark::State& state) { mixdown(state, {{inputs() / "screen.mov", 1.0f}}); }
void ScreenAudioAndMicrophone(benchmark::State& state) {
    mixdown(state, {{inputs() / "screen.mov", 1.0f}, {inputs() / "mic.mov", 1.0f}});
}

}  // namespace

BENCHMARK(ScreenAudioAlone)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ScreenAudioAndMicrophone)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(3);
