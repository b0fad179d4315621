#pragma once

#include <QObject>
#include <QStringList>

#include <optional>

class QLocalServer;
class QLocalSocket;

namespace ulvo {

// One running application per user: the first instance listens on a local socket in the user's
// runtime folder, and a later `ulvo FILE` or `ulvo ulvo://...` hands its arguments over and
// exits. Each side checks that the other runs as the same user (SO_PEERCRED) before it trusts
// a byte. A hand-over is one length-prefixed frame of a JSON array of texts, bounded in size,
// answered with one byte. Main thread.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kMaxFrame = 256 * 1024;

    // "ulvo-instance" in XDG_RUNTIME_DIR; none when that is not set (then every start runs on
    // its own).
    static std::optional<QString> socketPath();

    explicit SingleInstance(QString path, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Gives `arguments` to the instance listening on the path; true when it took them.
    bool handOver(const QStringList &arguments, int timeoutMs = 3000);
    // Starts listening, replacing a socket file that no instance answers on. False when it
    // cannot listen.
    bool listen();
    // Stops listening and removes the socket file, so a start from now on runs as the new
    // instance instead of handing over to one that is quitting (and answers no more).
    void release();

    // Whether the peer of a connected local socket runs as this user.
    static bool peerIsSameUser(qintptr socketDescriptor);

signals:
    // Arguments handed over by a later start of the application, paths made absolute there.
    void argumentsReceived(const QStringList &arguments);

private:
    void acceptConnection();
    void readFrame(QLocalSocket *socket);

    QString m_path;
    QLocalServer *m_server = nullptr;
};

} // namespace ulvo
