#pragma once

#include <QProcess>
#include <QString>
#include <QUrl>

#include <memory>

namespace ulvo::test {

// A real HTTP/1.1 server on 127.0.0.1 for the duration of a test: http_test_server.py (Python's
// standard library; its header lists the routes: /echo, /redirect, /chain, /bytes, /slow,
// /status, /download, /set-cookie, /reply). It listens on a free port and is stopped by its
// process id when the fixture goes.
//
//     ulvo::test::TestHttpServer server;
//     ASSERT_TRUE(server.isRunning());
//     QUrl url = server.url("/echo?a=1");
//
// With a certificate and key it speaks TLS (see TestCertificates.h); with a client CA it also
// demands a client certificate signed by it. Link ulvo_test_servers to use it.
class TestHttpServer
{
public:
    struct Tls
    {
        QString certificate;
        QString key;
        // Empty: no client certificate asked for.
        QString clientCa;
    };

    TestHttpServer();
    explicit TestHttpServer(const Tls &tls);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer &) = delete;
    TestHttpServer &operator=(const TestHttpServer &) = delete;

    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    // http(s)://127.0.0.1:<port> followed by `pathAndQuery` (which starts with "/").
    QUrl url(const QString &pathAndQuery) const;
    // What the server wrote to its error output, for failure messages.
    QString errors() const;

private:
    void start(const QStringList &arguments);

    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    bool m_tls = false;
};

} // namespace ulvo::test
