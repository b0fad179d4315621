/*
 * Writes an nginx configuration into a temporary folder, launches nginx as a child process and
 * waits until it accepts connections. Both constructors go through start(), which sets m_port only
 * after a connection has succeeded, so a port above zero is what marks the server as usable. URLs
 * are built from that port and m_tls, while added files are written straight into the www folder
 * that the configuration names as its root.
 */
#include "tests/support/TestNginx.h"

#include "tests/support/StopProcess.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QThread>

#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ulvo::test {

namespace {

// A port nobody listens on now. nginx cannot be told to pick one itself, so a start that loses
// the port to someone else in between is tried again.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    // Binding to port 0 lets the kernel choose a free port, and getsockname reads back which one
    // it chose. The result stays 0 when either call fails.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool accepts(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    // Blocks for at most 200 ms and needs no running event loop.
    return socket.waitForConnected(200);
}

} // namespace

TestNginx::TestNginx()
{
    start(std::nullopt);
}

TestNginx::TestNginx(const Tls &tls) : m_tls(true)
{
    start(tls);
}

TestNginx::~TestNginx()
{
    // Members are destroyed in reverse order of declaration, so the temporary folder is removed
    // only after the process object is gone.
    stopProcess(m_process.get());
}

void TestNginx::start(const std::optional<Tls> &tls)
{
    const QDir dir(m_dir.path());
    dir.mkpath(QStringLiteral("www"));
    dir.mkpath(QStringLiteral("temp"));
    // m_port is both the result and the exit condition: it stays 0 until an attempt is reachable,
    // and each attempt asks for a new port.
    for (int attempt = 0; attempt < 5 && m_port == 0; ++attempt) {
        const int port = freePort();
        QString listen = QStringLiteral("listen 127.0.0.1:%1").arg(port);
        // The text is put in front of a semicolon in the template below, so its last directive
        // must not bring its own.
        if (tls)
            listen += QStringLiteral(" ssl http2;\n        ssl_certificate %1;\n"
                                     "        ssl_certificate_key %2")
                          .arg(tls->certificate, tls->key);
        const QString temp = dir.filePath(QStringLiteral("temp"));
        // One process in the foreground: nothing to switch users for, stopped by its pid.
        const QString config =
            QStringLiteral("daemon off;\nmaster_process off;\nworker_processes 1;\n"
                           "pid %1/nginx.pid;\nerror_log %1/error.log;\n"
                           "events { worker_connections 256; }\n"
                           "http {\n    access_log off;\n    sendfile on;\n"
                           "    keepalive_requests 100000;\n"
                           "    client_body_temp_path %2;\n    proxy_temp_path %2;\n"
                           "    fastcgi_temp_path %2;\n    uwsgi_temp_path %2;\n"
                           "    scgi_temp_path %2;\n"
                           "    server {\n        %3;\n        root %1/www;\n    }\n}\n")
                .arg(m_dir.path(), temp, listen);
        QFile file(dir.filePath(QStringLiteral("nginx.conf")));
        if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0) {
            m_error = QStringLiteral("cannot write the nginx configuration");
            return;
        }
        // Closing flushes the buffered text, which has to be on disk before nginx reads it.
        file.close();

        m_process = std::make_unique<QProcess>();
        m_process->setProgram(QStringLiteral("nginx"));
        // With -e, messages from before the configuration is read go to the same error.log.
        m_process->setArguments({QStringLiteral("-p"), m_dir.path(), QStringLiteral("-c"),
                                 file.fileName(), QStringLiteral("-e"),
                                 dir.filePath(QStringLiteral("error.log"))});
        m_process->setProcessChannelMode(QProcess::MergedChannels);
        m_process->start();
        // A program that cannot be launched is not tried again, since another port would not help.
        if (!m_process->waitForStarted(10000)) {
            m_error = QStringLiteral("nginx does not start");
            return;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // An nginx that exits early, for instance because its port was taken, ends the wait before
        // the ten seconds are over.
        while (std::chrono::steady_clock::now() < deadline &&
               m_process->state() == QProcess::Running) {
            if (accepts(port)) {
                m_port = port;
                break;
            }
            // Serves as the pause between two connection attempts and also lets QProcess notice an
            // exit, which state() would not show without an event loop.
            m_process->waitForFinished(20);
        }
        // The output is collected and the process ended before the next attempt replaces m_process
        // and rewrites the configuration.
        if (m_port == 0) {
            QFile log(dir.filePath(QStringLiteral("error.log")));
            log.open(QIODevice::ReadOnly);
            m_error = QString::fromUtf8(m_process->readAll() + log.readAll());
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
}

QUrl TestNginx::url(const QString &path) const
{
    // The path needs its leading slash, as nothing is put between it and the port. It is inserted
    // last, so percent escapes in it are not taken for placeholders.
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(m_port)
                    .arg(path));
}

QString TestNginx::documentRoot() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("www"));
}

bool TestNginx::addFile(const QString &name, const QByteArray &content)
{
    // Folders are not created, so a name with a subfolder needs that folder to exist already.
    QFile file(QDir(documentRoot()).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

bool TestNginx::addSparseFile(const QString &name, qint64 size)
{
    QFile file(QDir(documentRoot()).filePath(name));
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

} // namespace ulvo::test
