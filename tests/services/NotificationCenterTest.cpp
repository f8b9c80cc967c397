#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "core/services/NotificationCenter.h"

namespace vistrel {
namespace {

TEST(NotificationCenter, NamesEqualTheirMembers) {
    const std::pair<QString, const char*> names[] = {
        {NotificationName::startRecording, "startRecording"},
        {NotificationName::stopRecording, "stopRecording"},
        {NotificationName::exportVideo, "exportVideo"},
        {NotificationName::exportFCPXML, "exportFCPXML"},
        {NotificationName::recordingCompleted, "recordingCompleted"},
        {NotificationName::openExportView, "openExportView"},
        {NotificationName::showFeedbackSheet, "showFeedbackSheet"},
    };
    for (const auto& [name, text] : names) EXPECT_EQ(name, QString::fromUtf8(text));
}

TEST(NotificationCenter, DeliversOnlyTheObservedNameWithItsUserInfo) {
    auto& center = NotificationCenter::defaultCenter();
    QObject window;
    QVariantMap received;
    int calls = 0;
    center.addObserver(NotificationName::recordingCompleted, &window, [&](const QVariantMap& info) {
        received = info;
        ++calls;
    });
    center.post(NotificationName::stopRecording);
    EXPECT_EQ(calls, 0);
    center.post(NotificationName::recordingCompleted,
                {{"url", QStringLiteral("file:///tmp/Recording/screen.mov")}, {"webcamURL", QVariant()}});
    ASSERT_EQ(calls, 1);
    EXPECT_EQ(received.value("url").toString(), "file:///tmp/Recording/screen.mov");
    ASSERT_TRUE(received.contains("webcamURL"));
    EXPECT_TRUE(received.value("webcamURL").isNull());
}

TEST(NotificationCenter, ObserverEndsWithItsContext) {
    auto& center = NotificationCenter::defaultCenter();
    int calls = 0;
    auto window = std::make_unique<QObject>();
    center.addObserver(NotificationName::startRecording, window.get(), [&](const QVariantMap&) { ++calls; });
    center.post(NotificationName::startRecording);
    window.reset();
    center.post(NotificationName::startRecording);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, PostFromAWorkerIsDeliveredOnTheMainThread) {
    auto& center = NotificationCenter::defaultCenter();
    QObject window;
    QThread* deliveredOn = nullptr;
    center.addObserver(NotificationName::openExportView, &window,
                       [&](const QVariantMap&) { deliveredOn = QThread::currentThread(); });
    std::thread worker([&] { center.post(NotificationName::openExportView, {{"url", "file:///tmp/x"}}); });
    worker.join();
    QElapsedTimer timer;
    timer.start();
    while (deliveredOn == nullptr && timer.elapsed() < 5000) QCoreApplication::processEvents();
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
}

}  // namespace
}  // namespace vistrel
