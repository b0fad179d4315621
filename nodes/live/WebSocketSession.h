#pragma once

#include "nodes/live/ExitConditionScript.h"
#include "records/Document.h"
#include "records/ManifestEntry.h"

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <memory>
#include <optional>

class QWebSocket;

namespace ulvo {

class UlvoRequest;

// One interactive WebSocket session: the connection to a request's URL, the exit-condition
// script with `out`, `console.log` and `socket.send`, and the throttle that hands incoming text
// to the script's `exit`. The session window shows what it reports and forwards the user's
// actions; no widget lives here. Main thread only.
//
//     WebSocketSession session(script, variables);
//     connect(&session, &WebSocketSession::finished, ..., [](const QString &output) { ... });
//     session.open(*request);   // settings from the request's options (WebSocketOptions)
//     ...
//     session.finish();         // Exit Now, Stop, the window closed
//
// The session ends once: the first of `exit` answering true, finish(), or a dropped connection
// when the options say so. From then on nothing of the socket, the throttle or a delayed send
// reaches the script or the console. Dropping an unfinished session closes its socket and
// reports nothing.
class WebSocketSession final : public QObject
{
    Q_OBJECT

public:
    // Incoming messages (text or binary) longer than this close the connection with 1009.
    static constexpr qint64 maxIncomingMessageBytes = 16 * 1024 * 1024;
    // Without a throttle, texts wait for `exit` in a queue of at most this many texts and
    // characters; what a peer sends beyond it is dropped (and the console says so) until the
    // script has caught up, since a socket cannot be told to stop reading.
    static constexpr qsizetype maxQueuedMessages = 100000;
    static constexpr qsizetype maxQueuedCharacters = 32 * 1024 * 1024;

    struct Settings
    {
        bool validateCertificate = true;
        bool exitOnDisconnectOrError = false;
        // 0 delivers every message.
        double throttleSeconds = 0.5;
        // For the opening handshake.
        int timeoutSeconds = 60;
    };

    // The script's variables are set as globals and the script is evaluated at once, so its
    // `exit` is ready when the first message comes.
    WebSocketSession(const QString &script, const UlvoCtx::ManifestEntry *variables,
                     QObject *parent = nullptr);
    ~WebSocketSession() override;

    // The settings read from a request's options (the WebSocket node's), with the application's
    // network time-out.
    static Settings settingsFrom(const UlvoRequest &request);
    // The ws or wss address of `url`: http and https map to them; nothing for any other scheme.
    static std::optional<QUrl> socketUrl(const QUrl &url);

    // Connects to the request's URL with its headers. Once per session.
    void open(const UlvoRequest &request, const Settings &settings);
    // Sends `document`'s text (in its encoding, as far as it goes) and says so in the console.
    void sendPayload(const Document &document);
    // Ends the session: closes the socket with 1000, calls `exit("", true)` and reports the
    // output. Calls after the first do nothing.
    void finish();

    bool isConnected() const { return m_connected; }
    bool isFinished() const { return m_finished; }
    const QString &output() const { return m_output; }

signals:
    // A line for the console.
    void consoleLine(const QString &text);
    // A line for the console that tells of a failure.
    void errorLine(const QString &text);
    void connectionChanged(bool connected);
    // Once, with everything the script wrote with `out`.
    void finished(const QString &output);

private:
    void installFunctions();
    void connected();
    void disconnected();
    void failed(QAbstractSocket::SocketError error);
    void textReceived(const QString &text);
    void deliver(const QString &text);
    void throttleElapsed();
    void deliverQueued();
    void queueSend(const QString &text);
    void sendQueued();
    void send(const QString &text);
    void closeSocket();

    ExitConditionScript m_script;
    QPointer<QWebSocket> m_socket;
    QTimer m_throttle;
    // Without a throttle, texts wait here and are handed to `exit` in slices of a few
    // milliseconds, and sends the script makes leave the same way, so a flood of messages
    // never holds the main thread for long.
    std::deque<QString> m_incoming;
    qsizetype m_incomingCharacters = 0;
    // Texts dropped since the queue was last empty.
    qint64 m_dropped = 0;
    QTimer m_incomingSlice;
    std::deque<QString> m_outgoing;
    QTimer m_outgoingSlice;
    QTimer m_handshakeTimer;
    // The latest text of the throttle's running interval, and how many it replaced.
    std::optional<QString> m_pending;
    qint64 m_passedOver = 0;
    std::optional<QString> m_sendOnConnect;
    Settings m_settings;
    QString m_output;
    bool m_opened = false;
    bool m_connected = false;
    bool m_finished = false;
    // An error was just shown; the disconnect that follows it adds no line of its own.
    bool m_failed = false;
};

} // namespace ulvo
