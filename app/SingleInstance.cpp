#include "app/SingleInstance.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QtEndian>

#include <sys/socket.h>
#include <unistd.h>

namespace ulvo {

Q_LOGGING_CATEGORY(lcInstance, "ulvo.instance")

namespace {
constexpr char kAcknowledgement = 'k';
constexpr int kLengthBytes = 4;
} // namespace

std::optional<QString> SingleInstance::socketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir(runtime).exists())
        return std::nullopt;
    return QDir(runtime).filePath(QStringLiteral("ulvo-instance"));
}

SingleInstance::SingleInstance(QString path, QObject *parent)
    : QObject(parent), m_path(std::move(path))
{}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::peerIsSameUser(qintptr socketDescriptor)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof(credentials))
        return false;
    return credentials.uid == ::getuid();
}

bool SingleInstance::handOver(const QStringList &arguments, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (!peerIsSameUser(socket.socketDescriptor())) {
        qCWarning(lcInstance) << "The instance socket belongs to another user; not handing over";
        return false;
    }
    const QByteArray payload =
        QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    if (payload.size() > kMaxFrame)
        return false;
    QByteArray frame(kLengthBytes, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    frame += payload;
    socket.write(frame);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.read(1) == QByteArray(1, kAcknowledgement);
}

bool SingleInstance::listen()
{
    // Listening replaces whatever file is at the path, so first make sure no instance answers
    // there; a file nobody answers on is left from an instance that ended abruptly.
    QLocalSocket probe;
    probe.connectToServer(m_path);
    if (probe.waitForConnected(500))
        return false;
    QLocalServer::removeServer(m_path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    return true;
}

void SingleInstance::release()
{
    if (!m_server)
        return;
    // Closing removes the socket file the server made; hand-overs already accepted are dropped
    // with their connections.
    m_server->close();
    delete m_server;
    m_server = nullptr;
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsSameUser(socket->socketDescriptor())) {
            qCWarning(lcInstance) << "Refused a hand-over from another user";
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrame(socket); });
        readFrame(socket);
    }
}

void SingleInstance::readFrame(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < kLengthBytes)
        return;
    const QByteArray header = socket->peek(kLengthBytes);
    const quint32 length = qFromBigEndian<quint32>(header.constData());
    if (length > kMaxFrame) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < kLengthBytes + qint64(length))
        return;
    socket->read(kLengthBytes);
    const QJsonDocument document = QJsonDocument::fromJson(socket->read(length));
    if (!document.isArray()) {
        socket->abort();
        return;
    }
    QStringList arguments;
    for (const auto &value : document.array()) {
        if (!value.isString()) {
            socket->abort();
            return;
        }
        arguments.append(value.toString());
    }
    socket->write(QByteArray(1, kAcknowledgement));
    socket->flush();
    socket->disconnectFromServer();
    emit argumentsReceived(arguments);
}

} // namespace ulvo
