#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace vistrel {
namespace {

const QByteArray kShow = QByteArrayLiteral("show\n");

}  // namespace

QString SingleInstance::defaultName() {
    const QByteArray key = QDir::homePath().toUtf8() + '\0' + qgetenv("DISPLAY");
    return QStringLiteral("orvane-vistrel-") +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
}

bool SingleInstance::activateRunning(const QString& name, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kShow);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // The answer says the running application took the request.
    return socket.waitForReadyRead(timeoutMs) && socket.readAll().startsWith("ok");
}

SingleInstance::SingleInstance(std::function<void()> onActivate, const QString& name, QObject* parent)
    : QObject(parent), onActivate_(std::move(onActivate)), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        // A socket left behind by an application that crashed: nobody answers on it.
        QLocalServer::removeServer(name);
        server_->listen(name);
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->readAll().startsWith(kShow.trimmed())) return;
                socket->write("ok\n");
                socket->flush();
                if (onActivate_) onActivate_();
            });
        }
    });
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::isListening() const { return server_->isListening(); }

}  // namespace vistrel
