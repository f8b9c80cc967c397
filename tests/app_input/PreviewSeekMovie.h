#pragma once

// A movie for watching the preview seek and play: 10 s of 1920 × 1080 at 30 fps with a key frame
// every 2 s, as a recording is written (a seek decodes up to 2 s of pictures before it shows one);
// from each beep on its pictures are of a colour of their own, and a 1 kHz beep of 0.1 s sounds at
// each of those moments, 0.45 to 0.75 s apart so that no stretch of the movie sounds like another.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "SeenAndHeard.h"
#include "media/TestMedia.h"

namespace vistrel::test::seekmovie {

inline constexpr double kSeconds = 10;

inline constexpr int kFramesPerSecond = 30;
// On pictures: gaps of 14, 18 and 22 pictures (0.47, 0.6 and 0.73 s) in turn.
inline const std::vector<int> kBeepFrames = {0,   14,  32,  54,  68,  86,  108, 122, 140,
                                             162, 176, 194, 216, 230, 248, 270, 284};
// Their times: 0, 0.47, 1.07, 1.8, 2.27, 2.87, 3.6, 4.07, 4.67, 5.4, 5.87, 6.47, 7.2, 7.67, 8.27, 9.0, 9.47.
inline const std::vector<double> kBeeps = [] {
    std::vector<double> times;
    for (const int frame : kBeepFrames) times.push_back(static_cast<double>(frame) / kFramesPerSecond);
    return times;
}();

// The colour of the picture from beep `beep` on (0xRRGGBB): each channel at one of three levels,
// never all three alike (no grey, no black, no white), so that any two lie far apart.
inline std::uint32_t colourOf(int beep) {
    static const std::vector<std::uint32_t> colours = [] {
        std::vector<std::uint32_t> made;
        const int levels[] = {40, 130, 220};
        for (int r : levels)
            for (int g : levels)
                for (int b : levels)
                    if (r != g || g != b) made.push_back(rgbOf(r, g, b));
        return made;
    }();
    return colours[static_cast<std::size_t>(beep) % colours.size()];
}

inline void make(const std::filesystem::path& file) {
    media::MovieSpec spec;
    spec.width = 1920;
    spec.height = 1080;
    spec.fps = kFramesPerSecond;
    spec.keyFrameInterval = 2 * kFramesPerSecond;
    spec.seconds = kSeconds;
    spec.picture = [](int index, std::uint8_t* rgb, int stride, int width, int height) {
        int beep = 0;
        while (beep + 1 < static_cast<int>(kBeepFrames.size()) && kBeepFrames[beep + 1] <= index) ++beep;
        const std::uint32_t c = colourOf(beep);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = rgb + y * stride + x * 3;
                p[0] = static_cast<std::uint8_t>(c >> 16), p[1] = static_cast<std::uint8_t>(c >> 8),
                p[2] = static_cast<std::uint8_t>(c);
            }
    };
    media::ToneSpec beeps;
    beeps.frequency = 1000;
    beeps.amplitude = 0.5;
    beeps.channels = 1;
    beeps.codec = "pcm_s16le";
    beeps.beeps = kBeeps;
    spec.audio.push_back(beeps);
    media::makeMovie(file, spec);
}

}  // namespace vistrel::test::seekmovie
