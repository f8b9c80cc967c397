#pragma once

#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>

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

}  // namespace vistrel::test
