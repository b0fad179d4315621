#pragma once

#include "platform/posix/UniqueFd.h"

#include <QObject>
#include <QStringList>

#include <optional>

class QLocalServer;
class QLocalSocket;

namespace ulvo {

// One running application per data folder. The instance holds an flock() on a lock file in the
// application data folder for as long as its process lives (the kernel drops it however the
// process ends), so no second program ever shares the settings, the recovery folder or the
// digest store with it; and it listens on a local socket in the user's runtime folder, where a
// later `ulvo FILE` or `ulvo ulvo://...` hands its arguments over and exits. Beside the flock()
// the instance holds an open file description lock (F_OFD_SETLK) on the same file as its mark:
// a later start that finds the flock() held but no mark knows that another program holds it,
// and says so instead of waiting for an instance that is not there. A data folder that this
// user cannot write (read-only, or not theirs to write) needs no guard, as no program of theirs
// can change it: a start then runs keeping nothing there, without the lock when it cannot make
// the lock file. A start that cannot take the lock for any other reason ends: it never runs
// unguarded where it would write.
//
// A hand-over is one length-prefixed frame of a JSON array of texts, bounded in size, answered
// with one byte, which the later start confirms with one byte of its own: the instance acts on
// the arguments only once confirmed, so arguments of a start that gave up waiting (the instance
// was too busy to answer in time) never open later behind the user's back. Each side checks
// that the other runs as the same user (SO_PEERCRED) before it trusts a byte. Main thread.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kMaxFrame = 256 * 1024;
    // How long a start waits for the running instance to take its arguments, or for one that is
    // quitting to end, before it says that Ulvo is busy.
    static constexpr int kHandOverWaitMs = 10000;
    // How long the lock may be seen held without an instance's mark before a start takes its
    // holder for another program.
    static constexpr int kUnmarkedGraceMs = 1000;

    enum class HandOver {
        // The instance confirmed it has them.
        Taken,
        // Nothing that could take them listens: no socket file, one left by an instance that
        // ended, or one of another user.
        NobodyListens,
        // An instance listens but did not answer in time; it is left as it is.
        Busy,
        // The arguments do not fit in a frame.
        TooLarge,
    };

    enum class Start {
        // A running instance took the arguments: this start ends.
        HandedOver,
        // This process is the instance now.
        Running,
        // This process is the instance now, but the data folder cannot be written: it keeps
        // nothing there this session (AppSupport::keepsData), and says so (keepingNothingText).
        KeepingNothing,
        // An instance runs but did not take them in time, or holds the data folder without
        // listening: this start ends without opening anything.
        Busy,
        // The arguments are too many to hand over: this start ends without opening anything.
        TooLarge,
        // An instance holds the data folder, but this start has no runtime folder, so no socket
        // to reach it by: it ends at once.
        Unreachable,
        // A program that is not Ulvo holds the data folder's lock: this start ends.
        LockHeldElsewhere,
        // The lock cannot be taken at all (something else is at its path, the lock file cannot
        // be opened in a folder that can be written): this start ends, since without the lock
        // nothing keeps a second one out.
        LockUnavailable,
    };

    // "ulvo-instance" in XDG_RUNTIME_DIR; none when that is not set (then a start can only find
    // the running instance by its lock, and cannot hand anything to it).
    static std::optional<QString> socketPath();
    // "instance.lock" in the application data folder.
    static QString lockPath();

    // `lockPath` empty: no lock is taken (the socket alone, as the tests of the exchange use it).
    explicit SingleInstance(std::optional<QString> socketPath, QString lockPath = {},
                            QObject *parent = nullptr);
    ~SingleInstance() override;

    // Decides what this start is: hands `arguments` to the running instance, or becomes the
    // instance (takes the lock, then listens), waiting up to `waitMs` for an instance that is
    // busy or quitting. Never listens while another instance of the data folder runs, and never
    // replaces a socket that anyone listens on.
    Start start(const QStringList &arguments, int waitMs = kHandOverWaitMs);

    // Gives `arguments` to the instance listening on the socket, waiting up to `timeoutMs` for
    // its answer.
    HandOver handOver(const QStringList &arguments, int timeoutMs);
    // Starts listening, replacing a socket file that nobody listens on. False when it cannot
    // listen (someone else does).
    bool listen();
    // Stops listening and removes the socket file, so a start from now on no longer hands over
    // to an instance that is quitting (and answers no more); it waits for the lock instead,
    // which this process keeps until it ends, as it writes to the data folder until then.
    void release();

    // What a start that ends without running (any outcome but HandedOver, Running and
    // KeepingNothing) tells the user; names the files it did not open, and the lock file when
    // the lock is the reason.
    QString refusalText(Start outcome, const QStringList &arguments) const;
    // What a start that runs KeepingNothing tells the user once: the data folder, and what is
    // not kept.
    QString keepingNothingText() const;

    // Whether the peer of a connected local socket runs as this user.
    static bool peerIsSameUser(qintptr socketDescriptor);

signals:
    // Arguments handed over by a later start of the application, paths made absolute there.
    void argumentsReceived(const QStringList &arguments);

private:
    enum class Lock {
        Taken,
        // By a running instance, which marks the lock it holds.
        HeldByInstance,
        // By someone who left no mark: another program, or an instance in the moment between
        // taking the lock and marking it, or between its mark and its lock going as it ends.
        HeldUnmarked,
        // Not held, and cannot be taken: m_lockProblem says why.
        Unavailable,
        // Not taken, as the data folder cannot be written: nothing there needs guarding.
        NotNeeded,
    };
    Lock takeLock();
    // Whether this user cannot write in the folder of the lock.
    bool dataFolderIsReadOnly() const;
    void acceptConnection();
    void readFrame(QLocalSocket *socket, std::optional<QStringList> &answered);

    std::optional<QString> m_path;
    QString m_lockPath;
    posix::UniqueFd m_lock;
    // Why the lock could not be taken, for the refusal: "is a folder", "cannot be opened (…)".
    QString m_lockProblem;
    QLocalServer *m_server = nullptr;
};

} // namespace ulvo
