#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace vistrel {

// One application per user and display. A second launch hands over to the first and ends: the
// running application opens the project documents the launch names (a document opened from
// the desktop while the application runs), or else shows its recorder bar again (the bar may
// have been closed through the window manager).
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The rendezvous name of the user's application on this display: the home folder and the
    // display it runs on, so test runs with their own home never meet the user's application.
    static QString defaultName();

    // Asks the application already running under `name` to show itself, or to open
    // `documents` (paths relative to this process's folder are made absolute first). True when
    // one answered. `timeoutMs` bounds the connection; one that connected is given
    // kAnswerLimitMs to answer.
    static bool activateRunning(const QString& name = defaultName(), int timeoutMs = 1000,
                                const QStringList& documents = {});

    // Listens under `name`; each later launch runs `onActivate` with the absolute paths of the
    // documents it names (none for a plain launch) on the main thread.
    SingleInstance(std::function<void(const QStringList& documents)> onActivate,
                   const QString& name = defaultName(), QObject* parent = nullptr);
    ~SingleInstance() override;

    bool isListening() const;

    static constexpr int kAnswerLimitMs = 10000;

private:
    std::function<void(const QStringList&)> onActivate_;
    QLocalServer* server_;
};

}  // namespace vistrel
