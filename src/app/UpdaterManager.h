#pragma once

#include <memory>

#include <QObject>

#include "core/platform/updater/Updater.h"

namespace vistrel {

// The one software-update wrapper of the process. The controller exists from first use but
// only starts updating when startDelayed() has waited its 3 s.
class UpdaterManager {
public:
    static UpdaterManager& shared();

    UpdaterController& controller() { return *controller_; }
    void startDelayed();

    // For tests: a manager around a given controller.
    explicit UpdaterManager(std::unique_ptr<UpdaterController> controller);

private:
    std::unique_ptr<UpdaterController> controller_;
    QObject timerContext_;  // a pending delayed start ends with the manager

};

}  // namespace vistrel
