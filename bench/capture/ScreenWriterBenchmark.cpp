// The screen movie's encoding path alone, on pictures read from standard input: BGRX frames of
// the given size (e.g. from `ffmpeg -f lavfi -i testsrc2 … -pix_fmt bgr0 -f rawvideo -`), each
// converted to YUV and appended to screen.mov's writer with the same settings a recording at
// that rate gets, one frame interval apart, with the recording's checkpoints (fragments) on the
// pictures' clock. Prints frames and CPU seconds per frame, so the
// engine's encoding can be compared with `ffmpeg -f rawvideo -pix_fmt bgr0 … -c:v libx265` on the
// very same pictures, free of the screen and the player.
//
//   screen_writer_benchmark <width> <height> <fps> <output.mov> < frames.bgr0

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "ProcessUsage.h"
#include "core/capture/ScreenMovieWriter.h"

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <width> <height> <fps> <output.mov> < frames.bgr0\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]), fps = std::atoi(argv[3]);
    vistrel::ScreenMovieWriter::Settings settings;
    settings.width = width;
    settings.height = height;
    settings.frameRate = fps;
    settings.averageBitRate = vistrel::ScreenMovieWriter::adaptiveBitrate(width, height, fps);
    settings.maxKeyFrameInterval = 2 * fps;
    vistrel::ScreenMovieWriter writer(argv[4], settings);
    vistrel::ScreenFrameConverter converter(width, height);
    if (!writer.startWriting()) {
        std::fprintf(stderr, "%s\n", writer.errorDescription().c_str());
        return 1;
    }
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    const double start = cpuSeconds();
    long frames = 0;
    std::int64_t nextCheckpoint = 0;
    for (;;) {
        auto pixels =
            std::shared_ptr<std::uint8_t>(new std::uint8_t[bytes], std::default_delete<std::uint8_t[]>());
        if (std::fread(pixels.get(), 1, bytes, stdin) != bytes) break;
        vistrel::platform::ScreenFrame frame;
        frame.status = vistrel::platform::FrameStatus::complete;
        frame.presentationTimeNanos = frames * 1'000'000'000LL / fps;
        frame.width = width;
        frame.height = height;
        frame.stride = width * 4;
        frame.pixels = pixels;
        if (!writer.sessionStarted()) writer.startSession(frame.presentationTimeNanos);
        const auto converted = converter.convert(frame);
        if (!converted || !writer.appendVideo(*converted)) {
            std::fprintf(stderr, "frame %ld not written: %s\n", frames, writer.errorDescription().c_str());
            return 1;
        }
        if (frame.presentationTimeNanos >= nextCheckpoint) {
            writer.checkpoint(frame.presentationTimeNanos, frame.presentationTimeNanos);
            nextCheckpoint = frame.presentationTimeNanos + vistrel::ScreenMovieWriter::kCheckpointNanos;
        }
        ++frames;
    }
    writer.markVideoFinished();
    const bool finished = writer.finish();
    const double cpu = cpuSeconds() - start;
    std::printf("frames=%ld cpu_s=%.2f cpu_ms_per_frame=%.2f finished=%d\n", frames, cpu,
                frames ? 1000 * cpu / double(frames) : 0.0, finished ? 1 : 0);
    return finished ? 0 : 1;
}
