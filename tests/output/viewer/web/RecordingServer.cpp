/*
 * Serves canned HTTP replies from the event loop: a new connection is counted, its readyRead
 * signal leads to answer(), and that records the path and replies from the request line alone. The
 * headers after it are never parsed.
 */
#include "RecordingServer.h"

#include <QTcpSocket>

namespace ulvo::test {

RecordingServer::RecordingServer()
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        }
    });
    // With no port given the system picks a free one, which url() reads back.
    m_server.listen(QHostAddress::LocalHost);
}

QUrl RecordingServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

void RecordingServer::answer(QTcpSocket *socket)
{
    // Data may arrive in pieces: half a request line waits for the next signal, and later header
    // data must not record a second path.
    if (!socket->canReadLine() || socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);
    // "GET /path HTTP/1.1"
    const QList<QByteArray> requestLine = socket->readLine().trimmed().split(' ');
    // The query stays in the path, so "/a.png?x=1" gets the HTML type.
    const QString path =
        requestLine.size() > 1 ? QString::fromLatin1(requestLine.at(1)) : QString();
    m_paths.append(path);
    QByteArray type = "text/html";
    QByteArray body;
    if (path.endsWith(QLatin1String(".png"))) {
        type = "image/png";
        body = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8"
                                      "z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
    } else if (path.endsWith(QLatin1String(".css"))) {
        type = "text/css";
        body = "p { font-style: italic; }";
    }
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + type +
                  "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\n\r\n" + body);
    // Pending bytes are still sent before the socket closes; disconnected then deletes it.
    socket->disconnectFromHost();
}

} // namespace ulvo::test
