#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/capture/ScreenMovieWriter.h"
#include "core/platform/x11/ScreenCapture.h"

namespace vistrel::test {

// A complete screen frame of one colour (BGRA, alpha 0 as the server reads it) at `time`.
inline platform::ScreenFrame solidFrame(int width, int height, std::int64_t time, std::uint8_t r, std::uint8_t g,
                                        std::uint8_t b) {
    auto pixels =
        std::shared_ptr<std::uint8_t[]>(new std::uint8_t[static_cast<std::size_t>(width) * height * 4]);
    for (int i = 0; i < width * height; ++i) {
        pixels[i * 4 + 0] = b;
        pixels[i * 4 + 1] = g;
        pixels[i * 4 + 2] = r;
        pixels[i * 4 + 3] = 0;
    }
    platform::ScreenFrame frame;
    frame.status = platform::FrameStatus::complete;
    frame.presentationTimeNanos = time;
    frame.width = width;
    frame.height = height;
    frame.stride = width * 4;
    frame.pixels = std::shared_ptr<const std::uint8_t>(pixels, pixels.get());
    return frame;
}

// A small movie's settings: 10 pictures a second, a key frame each second.
inline ScreenMovieWriter::Settings smallSettings(int width = 320, int height = 180) {
    ScreenMovieWriter::Settings settings;
    settings.width = width;
    settings.height = height;
    settings.frameRate = 10;
    settings.averageBitRate = ScreenMovieWriter::adaptiveBitrate(width, height, 10);
    settings.maxKeyFrameInterval = 10;
    return settings;
}

}  // namespace vistrel::test
