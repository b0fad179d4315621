#include "tests/support/TestHttpServer.h"

#include "tests/support/StopProcess.h"
#include "tests/support/WaitTimeout.h"

namespace ulvo::test {

TestHttpServer::TestHttpServer()
{
    start({});
}

TestHttpServer::TestHttpServer(const Tls &tls) : m_tls(true)
{
    QStringList arguments{QStringLiteral("--cert"), tls.certificate, QStringLiteral("--key"),
                          tls.key};
    if (!tls.clientCa.isEmpty())
        arguments << QStringLiteral("--client-ca") << tls.clientCa;
    start(arguments);
}

TestHttpServer::~TestHttpServer()
{
    stopProcess(m_process.get());
}

void TestHttpServer::start(const QStringList &arguments)
{
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(QStringLiteral("python3"));
    m_process->setArguments(
        QStringList{QStringLiteral(ULVO_TEST_SUPPORT_DIR "/http_test_server.py")} + arguments);
    m_process->start();
    // A loaded machine (a parallel test run beside builds) can take seconds to start Python; the
    // wait ends as soon as the port is named.
    if (!m_process->waitForStarted(waitTimeoutMs))
        return;
    // The first line names the port once the socket listens.
    while (!m_process->canReadLine()) {
        if (!m_process->waitForReadyRead(waitTimeoutMs))
            return;
    }
    const QByteArray line = m_process->readLine().trimmed();
    if (line.startsWith("PORT "))
        m_port = line.mid(5).toInt();
}

QUrl TestHttpServer::url(const QString &pathAndQuery) const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(m_port)
                    .arg(pathAndQuery));
}

QString TestHttpServer::errors() const
{
    return m_process ? QString::fromUtf8(m_process->readAllStandardError()) : QString();
}

} // namespace ulvo::test
