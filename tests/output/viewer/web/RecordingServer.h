#pragma once

#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QUrl>

namespace ulvo::test {

// An HTTP server on 127.0.0.1 that counts the connections it accepts, writes down the path of
// every request it receives and answers each with a small body: a PNG for paths ending in ".png",
// a style sheet for ".css", an empty page otherwise. One request per connection.
class RecordingServer : public QObject
{
    Q_OBJECT

public:
    RecordingServer();

    bool isListening() const { return m_server.isListening(); }
    QUrl url(const QString &path) const;
    const QStringList &paths() const { return m_paths; }
    // Also those that never sent a request (a connection opened ahead of time).
    int connections() const { return m_connections; }

private:
    void answer(QTcpSocket *socket);

    QTcpServer m_server;
    QStringList m_paths;
    int m_connections = 0;
};

// Takes the URLs that QDesktopServices would hand to the user's programs.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    void open(const QUrl &url) { urls.append(url); }
};

} // namespace ulvo::test
