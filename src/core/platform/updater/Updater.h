#pragma once

#include <memory>

namespace vistrel {

// The software-update controller the application drives: created without starting, started
// a few seconds after launch, and asked to check when the user chooses "Check for Updates…".
class UpdaterController {
public:
    virtual ~UpdaterController() = default;
    virtual void startUpdater() = 0;
    virtual void checkForUpdates() = 0;
};

// On Linux, updates come from the package manager: the controller only logs what it is asked.
std::unique_ptr<UpdaterController> makeSystemUpdaterController();

}  // namespace vistrel
