#pragma once

#include "tests/support/StopProcess.h"
#include "tests/support/WaitTimeout.h"

#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace ulvo::test {

// A peer of the live tests (a script of this folder) on 127.0.0.1, stopped by process id. Run by
// Debian's Python, which has the websockets package.
class PeerProcess
{
public:
    explicit PeerProcess(const QString &script, const QStringList &arguments = {})
        : m_process(std::make_unique<QProcess>())
    {
        m_process->setProgram(QStringLiteral("/usr/bin/python3"));
        m_process->setArguments(QStringList{QStringLiteral(ULVO_LIVE_TEST_DIR "/") + script} +
                                arguments);
        m_process->start();
        if (!m_process->waitForStarted(waitTimeoutMs))
            return;
        while (!m_process->canReadLine()) {
            if (!m_process->waitForReadyRead(waitTimeoutMs))
                return;
        }
        const QByteArray line = m_process->readLine().trimmed();
        if (line.startsWith("PORT "))
            m_port = line.mid(5).toInt();
    }
    ~PeerProcess() { stopProcess(m_process.get()); }
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    int port() const { return m_port; }
    QUrl url(const QString &scheme, const QString &path) const
    {
        return QUrl(QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_port).arg(path));
    }
    QString errors() const { return QString::fromUtf8(m_process->readAllStandardError()); }
    // What the peer printed since the last call (after its "PORT" line).
    QString output() const
    {
        m_process->waitForReadyRead(0);
        return QString::fromUtf8(m_process->readAllStandardOutput());
    }

private:
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
};

} // namespace ulvo::test
