#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>

#include "app/SingleInstance.h"

namespace vistrel {
namespace {

bool waitUntil(const std::function<bool()>& condition, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

// A second launch asks the first to show itself; with nobody listening it starts on its own.
TEST(SingleInstance, ALaterLaunchReachesTheRunningApplication) {
    const QString name = QStringLiteral("vistrel-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::atomic<int> answered{-1};
    std::thread nobody([&] { answered = SingleInstance::activateRunning(name, 300) ? 1 : 0; });
    ASSERT_TRUE(waitUntil([&] { return answered >= 0; }));
    nobody.join();
    EXPECT_EQ(answered, 0);

    int activations = 0;
    SingleInstance running([&] { ++activations; }, name);
    ASSERT_TRUE(running.isListening());
    for (int launch = 1; launch <= 2; ++launch) {
        answered = -1;
        std::thread second([&] { answered = SingleInstance::activateRunning(name, 5000) ? 1 : 0; });
        ASSERT_TRUE(waitUntil([&] { return answered >= 0; }));
        second.join();
        EXPECT_EQ(answered, 1);
        EXPECT_EQ(activations, launch);
    }
}

TEST(SingleInstance, TheNameDependsOnHomeAndDisplay) {
    const QByteArray home = qgetenv("HOME");
    const QString first = SingleInstance::defaultName();
    qputenv("HOME", "/tmp/elsewhere");
    EXPECT_NE(SingleInstance::defaultName(), first);
    qputenv("HOME", home);
    EXPECT_EQ(SingleInstance::defaultName(), first);
}

}  // namespace
}  // namespace vistrel
