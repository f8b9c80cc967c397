#pragma once

#include <functional>

#include <QObject>
#include <QString>

class QLocalServer;

namespace vistrel {

// One application per user and display. A second launch hands over to the first, which shows
// its recorder bar again (the bar may have been closed through the window manager), and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The rendezvous name of the user's application on this display: the home folder and the
    // display it runs on, so test runs with their own home never meet the user's application.
    static QString defaultName();

    // Asks the application already running under `name` to show itself. True when one answered.
    static bool activateRunning(const QString& name = defaultName(), int timeoutMs = 1000);

    // Listens under `name`; each later launch runs `onActivate` on the main thread.
    SingleInstance(std::function<void()> onActivate, const QString& name = defaultName(),
                   QObject* parent = nullptr);
    ~SingleInstance() override;

    bool isListening() const;

private:
    std::function<void()> onActivate_;
    QLocalServer* server_;
};

}  // namespace vistrel
