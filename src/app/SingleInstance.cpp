#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace vistrel {
namespace {

// A request: "show", one "open <file URL>" line per document (percent-encoded, so a path
// holds no line break), "end". The running application answers "ok".
const QByteArray kShow = QByteArrayLiteral("show\n");
const QByteArray kOpen = QByteArrayLiteral("open ");
const QByteArray kEnd = QByteArrayLiteral("end\n");

}  // namespace

QString SingleInstance::defaultName() {
    const QByteArray key = QDir::homePath().toUtf8() + '\0' + qgetenv("DISPLAY");
    return QStringLiteral("orvane-vistrel-") +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
}

bool SingleInstance::activateRunning(const QString& name, int timeoutMs, const QStringList& documents) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs)) return false;
    QByteArray request = kShow;
    for (const QString& document : documents)
        request += kOpen + QUrl::fromLocalFile(QFileInfo(document).absoluteFilePath()).toEncoded() + '\n';
    request += kEnd;
    socket.write(request);
    // Connected, an application listens: it may answer late when its main thread is busy for a
    // while (a project being opened, a machine under load), and a launch that gave up on it would
    // start a second application, which takes the name over.
    if (!socket.waitForBytesWritten(kAnswerLimitMs)) return false;
    // The answer says the running application took the request.
    return socket.waitForReadyRead(kAnswerLimitMs) && socket.readAll().startsWith("ok");
}

SingleInstance::SingleInstance(std::function<void(const QStringList&)> onActivate, const QString& name,
                               QObject* parent)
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
            // A request may arrive in pieces; it is read once its last line is in.
            auto received = std::make_shared<QByteArray>();
            connect(socket, &QLocalSocket::readyRead, this, [this, socket, received] {
                *received += socket->readAll();
                if (!received->startsWith(kShow.left(received->size()))) {
                    socket->abort();  // not a launch of this application
                    return;
                }
                if (!received->endsWith('\n' + kEnd)) return;
                QStringList documents;
                for (const QByteArray& line : received->split('\n')) {
                    if (line.startsWith(kOpen)) documents << QUrl::fromEncoded(line.mid(kOpen.size())).toLocalFile();
                }
                received->clear();
                socket->write("ok\n");
                socket->flush();
                // On the next turn: opening may show an alert with an event loop of its own, in
                // which the launch's socket disconnects and is deleted; its handler must have
                // returned by then.
                QTimer::singleShot(0, this, [this, documents] {
                    if (onActivate_) onActivate_(documents);
                });
            });
        }
    });
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::isListening() const { return server_->isListening(); }

}  // namespace vistrel
