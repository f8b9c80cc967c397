#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalSocket>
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
    SingleInstance running(
        [&](const QStringList& documents) {
            ++activations;
            EXPECT_EQ(documents, QStringList{}) << "a plain launch names no document";
        },
        name);
    ASSERT_TRUE(running.isListening());
    for (int launch = 1; launch <= 2; ++launch) {
        answered = -1;
        std::thread second([&] { answered = SingleInstance::activateRunning(name, 5000) ? 1 : 0; });
        ASSERT_TRUE(waitUntil([&] { return answered >= 0 && activations == launch; }));
        second.join();
        EXPECT_EQ(answered, 1);
        EXPECT_EQ(activations, launch);
    }
}

// An application whose main thread is busy for a while answers late: the launch waits for it
// instead of starting a second one.
TEST(SingleInstance, ALaunchWaitsForABusyApplicationToAnswer) {
    const QString name = QStringLiteral("vistrel-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    int activations = 0;
    SingleInstance running([&](const QStringList&) { ++activations; }, name);
    ASSERT_TRUE(running.isListening());
    std::atomic<int> answered{-1};
    std::thread second([&] { answered = SingleInstance::activateRunning(name, 300) ? 1 : 0; });
    // Busy: no event is handled until the launch has waited well past its connection time.
    QElapsedTimer busy;
    busy.start();
    while (busy.elapsed() < 1500 && answered < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(waitUntil([&] { return answered >= 0; }, 20000));
    second.join();
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(activations, 1);
}

// Documents named by a later launch reach the running application as absolute paths, whatever
// their characters; a request is read once complete, and other clients are turned away.
TEST(SingleInstance, ALaterLaunchHandsItsDocumentsOver) {
    const QString name = QStringLiteral("vistrel-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QList<QStringList> received;
    SingleInstance running([&](const QStringList& documents) { received << documents; }, name);
    ASSERT_TRUE(running.isListening());

    const QStringList named = {QStringLiteral("/tmp/Demo Project.vistrel"), QStringLiteral("Relative/Über%20#1.vistrel"),
                               QStringLiteral("/tmp/two\nlines.vistrel")};
    std::atomic<int> answered{-1};
    std::thread second([&] { answered = SingleInstance::activateRunning(name, 5000, named) ? 1 : 0; });
    ASSERT_TRUE(waitUntil([&] { return answered >= 0 && !received.isEmpty(); }));
    second.join();
    EXPECT_EQ(answered, 1);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0], (QStringList{named[0], QDir::current().absoluteFilePath(named[1]), named[2]}));

    // In two pieces: nothing happens before the last line.
    QLocalSocket client;
    client.connectToServer(name);
    ASSERT_TRUE(client.waitForConnected(5000));
    client.write("show\nopen file:///tmp/A");
    client.flush();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(received.size(), 1);
    client.write(".vistrel\nend\n");
    client.flush();
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[1], QStringList{"/tmp/A.vistrel"});

    QLocalSocket stranger;
    stranger.connectToServer(name);
    ASSERT_TRUE(stranger.waitForConnected(5000));
    stranger.write("GET / HTTP/1.0\nend\n");
    stranger.flush();
    EXPECT_TRUE(waitUntil([&] { return stranger.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(received.size(), 2);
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
