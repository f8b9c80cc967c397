#pragma once

#include <functional>

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace vistrel {

// The application's notification names: windows never hold references to each other, they
// talk through these. Each name's text equals its member name.
namespace NotificationName {
inline const QString startRecording = QStringLiteral("startRecording");
inline const QString stopRecording = QStringLiteral("stopRecording");
inline const QString exportVideo = QStringLiteral("exportVideo");
inline const QString exportFCPXML = QStringLiteral("exportFCPXML");
inline const QString recordingCompleted = QStringLiteral("recordingCompleted");
inline const QString openExportView = QStringLiteral("openExportView");
inline const QString showFeedbackSheet = QStringLiteral("showFeedbackSheet");
}  // namespace NotificationName

// One in-process bus: a notification is a name and a user-information map (no object).
// Observers run on the main thread; a post from another thread is delivered there later.
// An absent value in the user information is a null QVariant.
class NotificationCenter : public QObject {
    Q_OBJECT
public:
    using Observer = std::function<void(const QVariantMap& userInfo)>;

    static NotificationCenter& defaultCenter();

    void post(const QString& name, const QVariantMap& userInfo = {});

    // Calls `observer` for every notification named `name` until `context` is destroyed
    // (a window's root widget, typically) or the returned connection is disconnected.
    QMetaObject::Connection addObserver(const QString& name, const QObject* context, Observer observer);

    // How many observers are registered now (whatever their names).
    int observerCount() const;

signals:
    void posted(const QString& name, const QVariantMap& userInfo);

private:
    using QObject::QObject;
};

}  // namespace vistrel
