#pragma once

// Tiny movies for the quick-export tests.

#include <utility>
#include <vector>

#include "media/TestMedia.h"

namespace vistrel::quickexport_test {

namespace tm = test::media;

inline tm::ToneSpec tone(double frequency, int channels = 2, const char* codec = "aac") {
    tm::ToneSpec t;
    t.frequency = frequency;
    t.channels = channels;
    t.codec = codec;
    return t;
}

inline tm::MovieSpec movie(int width, int height, int fps, double seconds, std::vector<tm::ToneSpec> audio = {},
                           tm::PictureFiller picture = {}) {
    tm::MovieSpec m;
    m.width = width;
    m.height = height;
    m.fps = fps;
    m.seconds = seconds;
    m.audio = std::move(audio);
    m.picture = std::move(picture);
    return m;
}

// Two seconds with the index at the front, so that a copy cut in half still opens.
inline tm::MovieSpec damageable() {
    tm::MovieSpec m = movie(160, 90, 10, 2);
    m.fastStart = true;
    return m;
}

inline tm::MovieSpec audioOnly(double seconds, tm::ToneSpec t) {
    tm::MovieSpec m = movie(16, 16, 10, seconds, {t});
    m.video = false;
    return m;
}

}  // namespace vistrel::quickexport_test
