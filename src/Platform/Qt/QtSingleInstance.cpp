#include "Platform/Qt/QtSingleInstance.hpp"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

namespace tilio {

QString QtSingleInstance::serverName(const std::string& home) {
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(home), QCryptographicHash::Sha1).toHex();
    return QString("tilio-%1-%2").arg(getuid()).arg(QString::fromLatin1(hash.left(12)));
}

bool QtSingleInstance::notifyRunningInstance(const QString& name, const QByteArray& message, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(message + "\n");
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // The running program answers once it has taken the request.
    return socket.waitForReadyRead(timeoutMs) && socket.readLine().trimmed() == "ok";
}

QtSingleInstance::QtSingleInstance(const QString& name, std::function<void(const QByteArray&)> onMessage,
                                   QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)), onMessage_(std::move(onMessage)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        // Left behind by a program that ended without closing it.
        QLocalServer::removeServer(name);
        server_->listen(name);
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) {
                    const QByteArray line = socket->readLine().trimmed();
                    if (line.size() > 64) continue;
                    socket->write("ok\n");
                    socket->flush();
                    if (onMessage_) onMessage_(line);
                }
            });
        }
    });
}

bool QtSingleInstance::isListening() const { return server_->isListening(); }

}  // namespace tilio
