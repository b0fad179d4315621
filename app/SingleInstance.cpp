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
#include <optional>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// A record lock over the whole of a file, of `type`.
struct flock wholeFile(short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

// Whether someone holds the instance's mark on the file `fd` is open on. Open file description
// locks conflict between descriptions in one process too, so this also sees a mark held through
// another descriptor of this process. A file system without them is taken for marked: the start
// then waits as it would for an instance.
bool isMarked(int fd)
{
    struct flock probe = wholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0)
        return true;
    return probe.l_type != F_UNLCK;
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
    // Since when the lock has been held without a mark.
    std::optional<QDeadlineTimer> unmarked;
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
        switch (const Lock lock = takeLock()) {
        case Lock::Taken:
        case Lock::NotNeeded:
            if (m_path && !listen())
                qCWarning(lcInstance).noquote()
                    << QStringLiteral("Another program listens at %1; later starts hand over to it")
                           .arg(*m_path);
            // The lock file may have been left writable in a folder made read-only since.
            return lock == Lock::NotNeeded || dataFolderIsReadOnly() ? Start::KeepingNothing
                                                                     : Start::Running;
        case Lock::Unavailable:
            return Start::LockUnavailable;
        case Lock::HeldByInstance:
            // Without a socket path no answer can ever come: waiting would only delay saying so.
            if (!m_path)
                return Start::Unreachable;
            unmarked.reset();
            break;
        case Lock::HeldUnmarked:
            // An instance marks its lock right after taking it, and its mark goes just before
            // its lock as it ends: only a lock left unmarked for a while is another program's.
            if (!unmarked)
                unmarked = QDeadlineTimer(kUnmarkedGraceMs);
            else if (unmarked->hasExpired() || deadline.hasExpired())
                return Start::LockHeldElsewhere;
            break;
        }
        if (deadline.hasExpired())
            return Start::Busy;
        QThread::msleep(kRetryMs);
    }
}

SingleInstance::Lock SingleInstance::takeLock()
{
    if (m_lock.isValid() || m_lockPath.isEmpty())
        return Lock::Taken;
    // Non-blocking, so a FIFO or a device put in its place cannot hold the start up.
    posix::UniqueFd fd(::open(QFile::encodeName(m_lockPath).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    if (!fd.isValid()) {
        const int error = errno;
        // It cannot be made or written because nothing can be in that folder (a folder that
        // could not be made is missing).
        if ((error == EACCES || error == EPERM || error == EROFS || error == ENOENT) &&
            dataFolderIsReadOnly())
            return Lock::NotNeeded;
        m_lockProblem = error == ELOOP ? tr("is a symbolic link")
                        : error == EISDIR
                            ? tr("is a folder")
                            : tr("cannot be opened (%1)").arg(posix::errorText(error));
        return Lock::Unavailable;
    }
    struct stat facts = {};
    if (::fstat(fd.get(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        m_lockProblem = tr("is not a regular file");
        return Lock::Unavailable;
    }
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK)
            return isMarked(fd.get()) ? Lock::HeldByInstance : Lock::HeldUnmarked;
        m_lockProblem = tr("cannot be locked (%1)").arg(posix::errorText(error));
        return Lock::Unavailable;
    }
    struct flock mark = wholeFile(F_WRLCK);
    if (::fcntl(fd.get(), F_OFD_SETLK, &mark) != 0) {
        // Still the instance: later starts that find it quitting or without a socket take it
        // for another program and say so at once instead of waiting.
        qCWarning(lcInstance).noquote()
            << QStringLiteral("The lock on the data folder could not be marked (%1: %2)")
                   .arg(m_lockPath, posix::errorText(errno));
    }
    m_lock = std::move(fd);
    return Lock::Taken;
}

bool SingleInstance::dataFolderIsReadOnly() const
{
    if (m_lockPath.isEmpty())
        return false;
    // access(2) judges by the real user, this process's own: root, say, writes to a folder whose
    // mode has no write bits. A folder that could not be made is judged by the nearest one above
    // it that exists.
    QString folder = QFileInfo(m_lockPath).absolutePath();
    for (;;) {
        if (::access(QFile::encodeName(folder).constData(), W_OK) == 0)
            return false;
        const int error = errno;
        if (error == EACCES || error == EPERM || error == EROFS)
            return true;
        const QString parent = QFileInfo(folder).absolutePath();
        if (error != ENOENT || parent == folder)
            return false;
        folder = parent;
    }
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

QString SingleInstance::refusalText(Start outcome, const QStringList &arguments) const
{
    const QString lockFile = QDir::toNativeSeparators(m_lockPath);
    QString text;
    QString advice;
    switch (outcome) {
    case Start::TooLarge:
        text = tr("Ulvo is running, but these are too many files to hand to it at once.");
        advice = tr("Open fewer at a time.");
        break;
    case Start::Unreachable:
        text = tr("Ulvo is running, but it cannot be reached without a runtime folder "
                  "(XDG_RUNTIME_DIR).");
        advice = tr("Open files from the Ulvo that is running.");
        break;
    case Start::LockHeldElsewhere:
        text = tr("Another process, not Ulvo, holds the lock of Ulvo's data folder, “%1”.")
                   .arg(lockFile);
        advice = tr("Ulvo can start once that process lets the file go.");
        break;
    case Start::LockUnavailable:
        text = tr("Ulvo cannot lock its data folder: “%1” %2.").arg(lockFile, m_lockProblem);
        advice = tr("Ulvo does not start without that lock, so that no second Ulvo shares the "
                    "folder.");
        break;
    case Start::Busy:
    case Start::HandedOver:
    case Start::Running:
    case Start::KeepingNothing:
        text =
            tr("Ulvo is running but did not answer within %1 seconds.").arg(kHandOverWaitMs / 1000);
        advice = tr("Try again once Ulvo responds.");
        break;
    }
    if (arguments.size() == 1) {
        const QString &argument = arguments.first();
        const QString name = QUrl(argument).scheme() == QLatin1String("ulvo")
                                 ? argument
                                 : QFileInfo(argument).fileName();
        text += QLatin1Char(' ') + tr("“%1” was not opened.").arg(boundedWindowText(name));
    } else if (!arguments.isEmpty()) {
        text += QLatin1Char(' ') + tr("%1 files were not opened.").arg(arguments.size());
    }
    return text + QLatin1Char(' ') + advice;
}

QString SingleInstance::keepingNothingText() const
{
    return tr("Ulvo's data folder “%1” cannot be written, so settings, recovery and cookies will "
              "not be kept in this session.")
        .arg(QDir::toNativeSeparators(QFileInfo(m_lockPath).absolutePath()));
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
