#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <optional>

namespace ulvo::test {

// A real nginx on 127.0.0.1 serving the files of its document folder, for HTTP/2 and TLS and
// for benchmarks that need a server faster than the client. It runs in the foreground as a
// single process, with every path (configuration, logs, temporary files) in a private folder,
// and is stopped by its process id when the fixture goes.
//
//     ulvo::test::TestNginx nginx({cert, key});      // https with HTTP/2; {} for plain http
//     nginx.addFile("small.txt", "hello");
//     QUrl url = nginx.url("/small.txt");
class TestNginx
{
public:
    struct Tls
    {
        QString certificate;
        QString key;
    };

    // Plain HTTP/1.1.
    TestNginx();
    // TLS with HTTP/2 offered.
    explicit TestNginx(const Tls &tls);
    ~TestNginx();
    TestNginx(const TestNginx &) = delete;
    TestNginx &operator=(const TestNginx &) = delete;

    bool isRunning() const { return m_port > 0; }
    QString errors() const { return m_error; }
    QUrl url(const QString &path) const;
    // The document folder files are served from.
    QString documentRoot() const;
    bool addFile(const QString &name, const QByteArray &content);
    // A file of `size` zero bytes that takes no disk space (sparse).
    bool addSparseFile(const QString &name, qint64 size);

private:
    void start(const std::optional<Tls> &tls);

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    bool m_tls = false;
    QString m_error;
};

} // namespace ulvo::test
