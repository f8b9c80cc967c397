#include "core/platform/updater/Updater.h"

#include "core/support/Log.h"

namespace vistrel {
namespace {

class PackageManagerUpdater final : public UpdaterController {
public:
    void startUpdater() override {
        log::debug(log::kSubsystem, "updates", "updater started; updates are installed by the system package manager");
    }
    void checkForUpdates() override {
        log::debug(log::kSubsystem, "updates", "check for updates: updates are installed by the system package manager");
    }
};

}  // namespace

std::unique_ptr<UpdaterController> makeSystemUpdaterController() { return std::make_unique<PackageManagerUpdater>(); }

}  // namespace vistrel
