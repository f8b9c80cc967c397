#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "app/UpdaterManager.h"

namespace vistrel {
namespace {

struct RecordingUpdater final : UpdaterController {
    int starts = 0;
    int checks = 0;
    void startUpdater() override { ++starts; }
    void checkForUpdates() override { ++checks; }
};

TEST(UpdaterManager, StartsTheUpdaterAfterThreeSecondsAndChecksAtOnce) {
    auto owned = std::make_unique<RecordingUpdater>();
    auto* updater = owned.get();
    UpdaterManager manager(std::move(owned));
    QElapsedTimer clock;
    clock.start();
    manager.startDelayed();
    manager.controller().checkForUpdates();  // available before the updater has started
    EXPECT_EQ(updater->checks, 1);
    while (updater->starts == 0 && clock.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(updater->starts, 1);
    EXPECT_GE(clock.elapsed(), 2900);
}

}  // namespace
}  // namespace vistrel

namespace vistrel {
namespace {

TEST(UpdaterManager, APendingStartEndsWithTheManager) {
    auto manager = std::make_unique<UpdaterManager>(std::make_unique<RecordingUpdater>());
    manager->startDelayed();
    manager.reset();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3300) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    SUCCEED();  // reaching this point means the timer did not call into the destroyed manager
}

}  // namespace
}  // namespace vistrel
