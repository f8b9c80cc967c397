#include "core/services/NotificationCenter.h"

#include <QCoreApplication>
#include <QThread>

namespace vistrel {

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = [] {
        auto* c = new NotificationCenter();
        if (auto* app = QCoreApplication::instance()) c->moveToThread(app->thread());
        return c;
    }();
    return *center;
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo) {
    if (QThread::currentThread() == thread()) {
        emit posted(name, userInfo);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, name, userInfo] { emit posted(name, userInfo); }, Qt::QueuedConnection);
}

QMetaObject::Connection NotificationCenter::addObserver(const QString& name, const QObject* context,
                                                        Observer observer) {
    return connect(this, &NotificationCenter::posted, context,
                   [name, observer = std::move(observer)](const QString& posted, const QVariantMap& userInfo) {
                       if (posted == name) observer(userInfo);
                   });
}

int NotificationCenter::observerCount() const { return receivers(SIGNAL(posted(QString, QVariantMap))); }

}  // namespace vistrel
