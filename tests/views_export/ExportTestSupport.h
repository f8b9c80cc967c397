#pragma once

#include <cstdlib>
#include <functional>

#include <QColor>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>

#include "media/TestMedia.h"

namespace vistrel::test {

// Runs the event loop until `condition` holds or `ms` have passed; the condition's last answer.
inline bool waitFor(const std::function<bool()>& condition, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// A one-second 320 × 180 screen movie at 10 fps, with one tone track when asked.
inline media::MovieSpec smallScreenMovie(bool withSound) {
    media::MovieSpec screen;
    screen.width = 320;
    screen.height = 180;
    screen.fps = 10;
    screen.seconds = 1.0;
    if (withSound) screen.audio.push_back({});
    return screen;
}

// The index of the test movie's picture (TestMedia's colorOfFrame, of `count`) whose colour
// `frame` shows at its centre; -1 for none.
inline int pictureIndex(const QImage& frame, int count) {
    const QColor c = frame.pixelColor(frame.width() / 2, frame.height() / 2);
    int best = -1, bestDistance = 1 << 30;
    for (int i = 0; i < count; ++i) {
        const media::Rgb expected = media::colorOfFrame(i);
        const int d = std::abs(c.red() - expected.r) + std::abs(c.green() - expected.g) +
                      std::abs(c.blue() - expected.b);
        if (d < bestDistance) best = i, bestDistance = d;
    }
    return bestDistance < 40 ? best : -1;
}

}  // namespace vistrel::test
