#include "views/components/OwnPressNotes.h"

#include <cstdint>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputEvent>
#include <QPointer>

#include "core/platform/x11input/GlobalInput.h"

namespace vistrel::views {
namespace {

// Sees every event first, on the main thread: the press reaches the application's filters
// before the window it is for.
class OwnPressFilter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
                // On xcb an input event's time is the X server's time of it.
                if (event->spontaneous())
                    platform::noteOwnPress(
                        static_cast<std::uint32_t>(static_cast<QInputEvent*>(event)->timestamp()));
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void noteOwnPressesForGlobalInput() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    // Goes with the application it filters for.
    static QPointer<OwnPressFilter> filter;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || filter) return;
    filter = new OwnPressFilter(app);
    app->installEventFilter(filter);
}

}  // namespace vistrel::views
