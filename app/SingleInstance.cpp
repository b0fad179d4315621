#include "app/SingleInstance.h"

#include "base/AppSupport.h"
#include "base/WindowText.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QThread>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace ulvo {

Q_LOGGING_CATEGORY(lcInstance, "ulvo.instance")

namespace {
// The instance's answer to a frame, and the start's confirmation that it still waits for it.
constexpr char kAcknowledgement = 'k';
constexpr char kConfirmation = 'y';
constexpr int kLengthBytes = 4;
// Between two looks at a lock someone holds, or at a listener whose queue is full.
constexpr int kRetryMs = 50;

// A connected, non-blocking socket to `path`, or the errno of the connection: ENOENT and
// ECONNREFUSED when nobody listens there, EAGAIN when a listener's queue is full.
struct Connection
{
    posix::UniqueFd fd;
    int error = 0;
};

Connection connectTo(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.size() >= qsizetype(sizeof address.sun_path))
        return {{}, ENAMETOOLONG};
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.isValid())
        return {{}, errno};
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return {{}, errno};
    return {std::move(fd), 0};
}

bool nobodyListens(int connectError)
{
    return connectError == ENOENT || connectError == ECONNREFUSED;
}

// Waits until `fd` is ready for `events` or has hung up; false when the deadline passed first.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd watched{fd, events, 0};
        const int ready =
            ::poll(&watched, 1, int(std::clamp<qint64>(deadline.remainingTime(), 0, INT_MAX)));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0;
    }
}
} // namespace

std::optional<QString> SingleInstance::socketPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir(runtime).exists())
        return std::nullopt;
    return QDir(runtime).filePath(QStringLiteral("ulvo-instance"));
}

QString SingleInstance::lockPath()
{
    return QDir(AppSupport::applicationSupportURL().toLocalFile())
        .filePath(QStringLiteral("instance.lock"));
}

SingleInstance::SingleInstance(std::optional<QString> socketPath, QString lockPath, QObject *parent)
    : QObject(parent), m_path(std::move(socketPath)), m_lockPath(std::move(lockPath))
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

SingleInstance::Start SingleInstance::start(const QStringList &arguments, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        switch (handOver(arguments, int(deadline.remainingTime()))) {
        case HandOver::Taken:
            return Start::HandedOver;
        case HandOver::Busy:
            return Start::Busy;
        case HandOver::TooLarge:
            return Start::TooLarge;
        case HandOver::NobodyListens:
            break;
        }
        // Nobody listens, but the lock may still be held: by an instance that is quitting (it
        // gave its socket up first), one about to listen, or one started without a runtime
        // folder. Only its end or its socket lets this start go on.
        if (takeLock() != Lock::Held) {
            if (m_path && !listen())
                qCWarning(lcInstance).noquote()
                    << QStringLiteral("Another program listens at %1; later starts hand over to it")
                           .arg(*m_path);
            return Start::Running;
        }
        if (deadline.hasExpired())
            return Start::Busy;
        QThread::msleep(kRetryMs);
    }
}

SingleInstance::Lock SingleInstance::takeLock()
{
    if (m_lock.isValid())
        return Lock::Taken;
    if (m_lockPath.isEmpty())
        return Lock::Unavailable;
    posix::UniqueFd fd(::open(QFile::encodeName(m_lockPath).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.isValid() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
        m_lock = std::move(fd);
        return Lock::Taken;
    }
    if (fd.isValid() && errno == EWOULDBLOCK)
        return Lock::Held;
    // A data folder that cannot be written fails everything that writes there; the start goes
    // on as it would without the guard rather than not at all.
    qCWarning(lcInstance).noquote()
        << QStringLiteral("No lock on the data folder (%1: %2); another start may share it")
               .arg(m_lockPath, posix::errorText(errno));
    return Lock::Unavailable;
}

SingleInstance::HandOver SingleInstance::handOver(const QStringList &arguments, int timeoutMs)
{
    if (!m_path)
        return HandOver::NobodyListens;
    const QDeadlineTimer deadline(timeoutMs);
    Connection connection = connectTo(*m_path);
    // A full queue is a listener that has not accepted for a while.
    while (connection.error == EAGAIN) {
        if (deadline.hasExpired())
            return HandOver::Busy;
        QThread::msleep(kRetryMs);
        connection = connectTo(*m_path);
    }
    if (connection.error != 0)
        return HandOver::NobodyListens;
    const int fd = connection.fd.get();
    if (!peerIsSameUser(fd)) {
        qCWarning(lcInstance) << "The instance socket belongs to another user; not handing over";
        return HandOver::NobodyListens;
    }
    const QByteArray payload =
        QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    if (payload.size() > kMaxFrame)
        return HandOver::TooLarge;
    QByteArray frame(kLengthBytes, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    frame += payload;

    // A busy instance's queue takes the connection and the socket's buffer much of the frame:
    // only its answer says it is there. A reset or an end without an answer is an instance that
    // went away meanwhile (it was quitting) or refused the frame.
    for (qsizetype sent = 0; sent < frame.size();) {
        const ssize_t written =
            ::send(fd, frame.constData() + sent, size_t(frame.size() - sent), MSG_NOSIGNAL);
        if (written >= 0) {
            sent += written;
        } else if (errno == EAGAIN) {
            if (!waitFor(fd, POLLOUT, deadline))
                return HandOver::Busy;
        } else if (errno != EINTR) {
            return HandOver::NobodyListens;
        }
    }
    char answer = 0;
    for (;;) {
        const ssize_t got = ::recv(fd, &answer, 1, 0);
        if (got == 1)
            break;
        if (got == 0)
            return HandOver::NobodyListens;
        if (errno == EAGAIN) {
            if (!waitFor(fd, POLLIN, deadline))
                return HandOver::Busy;
        } else if (errno != EINTR) {
            return HandOver::NobodyListens;
        }
    }
    if (answer != kAcknowledgement)
        return HandOver::NobodyListens;
    // The instance answers from its event loop, so it takes the byte at once.
    if (::send(fd, &kConfirmation, 1, MSG_NOSIGNAL) != 1)
        return HandOver::NobodyListens;
    return HandOver::Taken;
}

bool SingleInstance::listen()
{
    if (!m_path)
        return false;
    // Listening replaces whatever file is at the path: only a file nobody listens on (left by an
    // instance that ended abruptly) may go. A connection, or a queue too full to take one, is
    // somebody.
    if (!nobodyListens(connectTo(*m_path).error))
        return false;
    QLocalServer::removeServer(*m_path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(*m_path)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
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

QString SingleInstance::refusalText(Start outcome, const QStringList &arguments)
{
    QString text = outcome == Start::TooLarge
                       ? tr("Ulvo is running, but these are too many files to hand to it at once.")
                       : tr("Ulvo is running but did not answer within %1 seconds.")
                             .arg(kHandOverWaitMs / 1000);
    if (arguments.size() == 1) {
        const QString &argument = arguments.first();
        const QString name = QUrl(argument).scheme() == QLatin1String("ulvo")
                                 ? argument
                                 : QFileInfo(argument).fileName();
        text += QLatin1Char(' ') + tr("“%1” was not opened.").arg(boundedWindowText(name));
    } else if (!arguments.isEmpty()) {
        text += QLatin1Char(' ') + tr("%1 files were not opened.").arg(arguments.size());
    }
    text += QLatin1Char(' ') + (outcome == Start::TooLarge ? tr("Open fewer at a time.")
                                                           : tr("Try again once Ulvo responds."));
    return text;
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
        // Set once the frame is read and answered: the arguments wait there for the start's
        // confirmation.
        auto answered = std::make_shared<std::optional<QStringList>>();
        connect(socket, &QLocalSocket::readyRead, this,
                [this, socket, answered] { readFrame(socket, *answered); });
        readFrame(socket, *answered);
    }
}

void SingleInstance::readFrame(QLocalSocket *socket, std::optional<QStringList> &answered)
{
    if (answered) {
        if (socket->bytesAvailable() < 1)
            return;
        const bool confirmed = socket->read(1) == QByteArray(1, kConfirmation);
        const QStringList arguments = *std::exchange(answered, std::nullopt);
        socket->disconnectFromServer();
        if (confirmed)
            emit argumentsReceived(arguments);
        return;
    }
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
    // A start that gave up waiting has gone by now: its end of the connection closes without a
    // confirmation, and nothing opens behind the back of the user it told so.
    answered = std::move(arguments);
    socket->write(QByteArray(1, kAcknowledgement));
    socket->flush();
}

} // namespace ulvo
