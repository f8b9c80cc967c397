#include "app/UpdaterManager.h"

#include <QTimer>

namespace vistrel {

UpdaterManager::UpdaterManager(std::unique_ptr<UpdaterController> controller) : controller_(std::move(controller)) {}

UpdaterManager& UpdaterManager::shared() {
    static UpdaterManager manager(makeSystemUpdaterController());  // thread-safe one-time initialisation
    return manager;
}

void UpdaterManager::startDelayed() {
    QTimer::singleShot(3000, Qt::PreciseTimer, &timerContext_, [this] { controller_->startUpdater(); });
}

}  // namespace vistrel
