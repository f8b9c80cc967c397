// The whole timeline document of a long recording: a 30-minute screen movie at 50 frames per
// second with a 120 Hz cursor track (216,000 samples), one zoom region every 12 s and a caption
// cue every 3 s, for both zoom forms. Reports the document size as a counter.

#include <benchmark/benchmark.h>

#include <cmath>

#include "core/timeline/FCPXMLGenerator.h"

namespace vistrel {
namespace {

constexpr double kMinutes = 30;

OrvaneProject longProject() {
    OrvaneProject project;
    project.name = "Long Recording";
    project.clips.push_back(VideoClip::screenRecording("Screen Recording", std::nullopt, kMinutes * 60));
    for (double t = 2; t + 4 < kMinutes * 60; t += 12) {
        ZoomRegion region;
        region.startTime = t;
        region.endTime = t + 4;
        region.targetCenter = {0.3 + 0.4 * std::sin(t), 0.5 + 0.3 * std::cos(t)};
        region.zoomLevel = 2;
        region.zoomInDuration = 0.4;
        region.zoomOutDuration = 0.4;
        project.zoomRegions.push_back(region);
    }
    return project;
}

CursorMetadata longTrack() {
    CursorMetadata track;
    const int samples = static_cast<int>(kMinutes * 60 * 120);
    track.frames.reserve(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        const double t = i / 120.0;
        CursorMetadata::CursorFrame frame;
        frame.timestamp = t;
        frame.position = {960 + 800 * std::sin(t * 0.3), 540 + 400 * std::sin(t * 0.17)};
        frame.isClicking = i % 1440 == 0;
        track.frames.push_back(frame);
    }
    return track;
}

std::vector<TranscriptCue> cues() {
    std::vector<TranscriptCue> list;
    for (double t = 0; t < kMinutes * 60; t += 3) list.push_back({t, 2.5, "A line of speech at this moment"});
    return list;
}

void BM_LongTimeline(benchmark::State& state) {
    const OrvaneProject project = longProject();
    const CursorMetadata track = longTrack();
    const std::vector<TranscriptCue> captions = cues();
    TimelineExportSettings settings;
    settings.zoomEffectType = state.range(0) == 0 ? ZoomEffectType::transform : ZoomEffectType::callout;
    settings.includeCaptions = true;
    settings.backgroundStyle = BackgroundStyle::gradient;
    FCPXMLGenerator::Configuration configuration;
    configuration.eventName = project.name;
    configuration.frameRate = 50;
    FCPXMLGenerator generator(configuration);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string document =
            generator.generateTimelineXML(project, "/recordings/Long/screen.mov",
                                          std::filesystem::path("/recordings/Long/webcam_with_mic.mov"),
                                          std::filesystem::path("/recordings/Long/cursor.mov"), track,
                                          Rect{{0, 0}, {1920, 1080}}, settings, captions);
        bytes = document.size();
        benchmark::DoNotOptimize(document.data());
    }
    state.counters["document_MB"] = static_cast<double>(bytes) / 1e6;
    state.SetLabel(state.range(0) == 0 ? "transform" : "callout");
}
BENCHMARK(BM_LongTimeline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vistrel
