#pragma once

#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace vistrel::test {

// Runs the event loop until `condition` holds or `ms` have passed; the condition's last answer.
inline bool waitFor(const std::function<bool()>& condition, int ms = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

}  // namespace vistrel::test
