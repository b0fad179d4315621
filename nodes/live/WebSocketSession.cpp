#include "nodes/live/WebSocketSession.h"

#include "nodes/live/LiveOptionKeys.h"
#include "nodes/live/WebSocketProxy.h"
#include "nodes/transform/ScriptRunner.h"
#include "records/DocumentPayload.h"
#include "records/GlobalSettings.h"
#include "records/UlvoRequest.h"

#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QWebSocket>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace ulvo {

namespace {

// How long one turn of the main thread hands queued texts to the script or the socket.
constexpr qint64 sliceMs = 4;

// A delayed send waits at most this long (QTimer's range is a little longer).
constexpr qint64 maxSendDelaySeconds = 24 * 24 * 3600;

// The text as the peer will read it: through the document's encoding and back, so characters
// the encoding cannot hold arrive as it would write them.
QString throughEncoding(const QString &text, const StringEncoding &encoding)
{
    const auto bytes = encoding.encode(text, true);
    if (!bytes)
        return text;
    return encoding.decode(*bytes).value_or(text);
}

} // namespace

WebSocketSession::WebSocketSession(const QString &script, const UlvoCtx::ManifestEntry *variables,
                                   QObject *parent)
    : QObject(parent), m_script(variables)
{
    m_throttle.setSingleShot(true);
    connect(&m_throttle, &QTimer::timeout, this, &WebSocketSession::throttleElapsed);
    m_incomingSlice.setSingleShot(true);
    m_incomingSlice.setInterval(0);
    connect(&m_incomingSlice, &QTimer::timeout, this, &WebSocketSession::deliverQueued);
    m_outgoingSlice.setSingleShot(true);
    m_outgoingSlice.setInterval(0);
    connect(&m_outgoingSlice, &QTimer::timeout, this, &WebSocketSession::sendQueued);
    m_handshakeTimer.setSingleShot(true);
    connect(&m_handshakeTimer, &QTimer::timeout, this, [this] {
        if (m_finished || m_connected)
            return;
        m_failed = true;
        emit errorLine(QStringLiteral("* Error: The connection timed out"));
        emit connectionChanged(false);
        if (m_socket)
            m_socket->abort();
        if (m_settings.exitOnDisconnectOrError)
            finish();
    });
    installFunctions();
    // The run checked the script before opening the session; what fails here showed there.
    (void)m_script.evaluate(script);
}

WebSocketSession::~WebSocketSession()
{
    m_finished = true;
    closeSocket();
}

WebSocketSession::Settings WebSocketSession::settingsFrom(const UlvoRequest &request)
{
    Settings settings;
    if (const auto options = request.properties()) {
        // Validation stays on unless the option says "0": a request without the node's options
        // is checked like any other connection.
        settings.validateCertificate =
            options->stringValue(WebSocketOptions::validateSSL) != QStringLiteral("0");
        settings.exitOnDisconnectOrError =
            options->boolValue(WebSocketOptions::exitOnConnectionError);
        bool ok = false;
        const double seconds = options->stringValue(WebSocketOptions::throttleSeconds)
                                   .value_or(QString())
                                   .toDouble(&ok);
        settings.throttleSeconds = ok && std::isfinite(seconds) && seconds >= 0 ? seconds : 0.5;
    }
    const qint64 timeout =
        GlobalSettings::shared().options()->intValue(globaloptions::kNetworkTimeout);
    settings.timeoutSeconds = timeout > 0 && timeout < 24 * 3600 ? int(timeout) : 60;
    return settings;
}

std::optional<QUrl> WebSocketSession::socketUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    QUrl mapped = url;
    if (scheme == QLatin1String("http"))
        mapped.setScheme(QStringLiteral("ws"));
    else if (scheme == QLatin1String("https"))
        mapped.setScheme(QStringLiteral("wss"));
    else if (scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))
        return std::nullopt;
    if (mapped.host().isEmpty())
        return std::nullopt;
    return mapped;
}

void WebSocketSession::installFunctions()
{
    JsContext &context = m_script.context();
    JsValue out = context.makeFunction(
        QStringLiteral("out"), [this](JsContext &context, const std::vector<JsValue> &arguments) {
            return appendScriptOutput(context, arguments, m_output);
        });
    context.setGlobal(QStringLiteral("out"), out);

    JsValue log = context.makeFunction(
        QStringLiteral("log"), [this](JsContext &context, const std::vector<JsValue> &arguments) {
            emit consoleLine(arguments.empty() ? QStringLiteral("undefined")
                                               : arguments.front().toString());
            return JsResult<JsValue>(context.makeUndefined());
        });
    m_script.setConsoleLog(log);

    JsValue sendFunction = context.makeFunction(
        QStringLiteral("send"), [this](JsContext &context, const std::vector<JsValue> &arguments) {
            const QString text = arguments.empty() ? QString() : arguments.front().toString();
            const double delay = arguments.size() > 1 ? arguments.at(1).toNumber() : 0;
            const qint64 seconds = std::isfinite(delay) && delay > 0
                                       ? std::min<qint64>(qint64(delay), maxSendDelaySeconds)
                                       : 0;
            // The timer belongs to the session: a send still waiting when it goes is dropped.
            if (seconds == 0)
                queueSend(text);
            else
                QTimer::singleShot(std::chrono::seconds(seconds), this,
                                   [this, text] { queueSend(text); });
            return JsResult<JsValue>(context.makeUndefined());
        });
    JsValue socket = context.makeObject();
    socket.setProperty(QStringLiteral("send"), sendFunction);
    context.setGlobal(QStringLiteral("socket"), socket);
}

void WebSocketSession::open(const UlvoRequest &request, const Settings &settings)
{
    if (std::exchange(m_opened, true) || m_finished)
        return;
    m_settings = settings;
    m_throttle.setInterval(std::chrono::milliseconds(
        qint64(std::min(settings.throttleSeconds, double(maxSendDelaySeconds)) * 1000)));

    if (const auto document = std::dynamic_pointer_cast<const DocumentPayload>(request.body())) {
        const Document &sent = document->data();
        m_sendOnConnect = throughEncoding(sent.bodyWithLineEnding(), sent.encoding);
    }

    const auto url = socketUrl(request.url());
    if (!url) {
        m_failed = true;
        emit errorLine(QStringLiteral("* Error: Only ws, wss, http and https addresses can be "
                                      "opened as a WebSocket"));
        if (m_settings.exitOnDisconnectOrError)
            QMetaObject::invokeMethod(this, &WebSocketSession::finish, Qt::QueuedConnection);
        return;
    }
    const auto proxy = WebSocketProxy::forUrl(*url, *GlobalSettings::shared().options());
    if (!proxy) {
        m_failed = true;
        emit errorLine(QStringLiteral("* Error: ") + proxy.error());
        if (m_settings.exitOnDisconnectOrError)
            QMetaObject::invokeMethod(this, &WebSocketSession::finish, Qt::QueuedConnection);
        return;
    }

    // The user information of the address goes as Basic authentication, as a transfer sends it,
    // and never in the address itself.
    QUrl target = *url;
    target.setUserInfo(QString());
    QNetworkRequest networkRequest(target);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                QNetworkRequest::AlwaysNetwork);
    networkRequest.setTransferTimeout(settings.timeoutSeconds * 1000);
    // A field named twice carries both values, comma-separated, in the record's order.
    QList<QPair<QByteArray, QByteArray>> fields;
    for (const Header &header : request.headers()) {
        const QByteArray name = header.key.toUtf8();
        const auto same = std::find_if(fields.begin(), fields.end(), [&](const auto &field) {
            return field.first.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (same == fields.end())
            fields.append({name, header.value.toUtf8()});
        else
            same->second += ", " + header.value.toUtf8();
    }
    for (const auto &[name, value] : std::as_const(fields))
        networkRequest.setRawHeader(name, value);
    // An Authorization header of the request's own wins, as it does in a transfer.
    const QString user = url->userName(QUrl::FullyDecoded);
    const QString password = url->password(QUrl::FullyDecoded);
    if ((!user.isEmpty() || !password.isEmpty()) && !networkRequest.hasRawHeader("Authorization")) {
        networkRequest.setRawHeader(
            "Authorization", "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64());
    }

    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket->setProxy(proxy.value());
    m_socket->setMaxAllowedIncomingMessageSize(quint64(maxIncomingMessageBytes));
    m_socket->setMaxAllowedIncomingFrameSize(quint64(maxIncomingMessageBytes));
    connect(m_socket, &QWebSocket::connected, this, &WebSocketSession::connected);
    connect(m_socket, &QWebSocket::disconnected, this, &WebSocketSession::disconnected);
    connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
            &WebSocketSession::failed);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &WebSocketSession::textReceived);
    connect(m_socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &bytes) {
        if (!m_finished)
            emit consoleLine(QStringLiteral("Received bytes:\n") + QString::number(bytes.size()));
    });
#ifndef QT_NO_SSL
    if (!settings.validateCertificate) {
        // Only this socket, and only because the node's option asks for it.
        connect(m_socket, &QWebSocket::sslErrors, this, [this](const QList<QSslError> &) {
            if (m_socket)
                m_socket->ignoreSslErrors();
        });
    }
#endif
    emit consoleLine(QStringLiteral("Connecting to: ") +
                     request.url().toString(QUrl::RemovePassword));
    m_handshakeTimer.start(std::chrono::seconds(settings.timeoutSeconds));
    m_socket->open(networkRequest);
}

void WebSocketSession::connected()
{
    if (m_finished)
        return;
    m_handshakeTimer.stop();
    m_connected = true;
    m_failed = false;
    emit consoleLine(QStringLiteral("* Websocket connected"));
    emit connectionChanged(true);
    if (m_sendOnConnect)
        send(*m_sendOnConnect);
}

void WebSocketSession::disconnected()
{
    if (m_finished || !m_socket)
        return;
    m_handshakeTimer.stop();
    m_connected = false;
    if (!std::exchange(m_failed, false)) {
        emit consoleLine(QStringLiteral("* Websocket disconnected: ") + m_socket->closeReason() +
                         QStringLiteral(" with code: ") +
                         QString::number(quint16(m_socket->closeCode())));
    }
    emit connectionChanged(false);
    if (m_settings.exitOnDisconnectOrError)
        finish();
}

void WebSocketSession::failed(QAbstractSocket::SocketError error)
{
    if (m_finished || !m_socket)
        return;
    m_handshakeTimer.stop();
    const QString description = m_socket->errorString();
    QString message;
    static const QRegularExpression statusCode(QStringLiteral("status code: (\\d+)"));
    if (error == QAbstractSocket::SocketTimeoutError) {
        message = QStringLiteral("The connection timed out");
    } else if (const auto match = statusCode.match(description); match.hasMatch()) {
        message = QStringLiteral("Couldn't upgrade the connection (") + match.captured(1) +
                  QLatin1Char(')');
    } else if (!m_connected && description.contains(QLatin1String("processHandshake"))) {
        message = QStringLiteral("Received invalid data");
    } else {
        message = description.isEmpty() ? QStringLiteral("Unknown error") : description;
    }
    const bool wasOpen = m_connected;
    m_connected = false;
    m_failed = true;
    emit errorLine(QStringLiteral("* Error: ") + message);
    emit connectionChanged(false);
    if (wasOpen || m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    if (m_settings.exitOnDisconnectOrError)
        finish();
}

void WebSocketSession::textReceived(const QString &text)
{
    if (m_finished)
        return;
    if (m_settings.throttleSeconds <= 0) {
        if (qsizetype(m_incoming.size()) >= maxQueuedMessages ||
            m_incomingCharacters + text.size() > maxQueuedCharacters) {
            if (m_dropped++ == 0)
                emit errorLine(QStringLiteral("* Error: Messages come faster than the exit "
                                              "condition takes them: they are dropped until it "
                                              "catches up"));
            return;
        }
        m_incomingCharacters += text.size();
        m_incoming.push_back(text);
        if (!m_incomingSlice.isActive())
            m_incomingSlice.start();
        return;
    }
    if (m_throttle.isActive()) {
        if (m_pending)
            ++m_passedOver;
        m_pending = text;
        return;
    }
    m_throttle.start();
    deliver(text);
}

void WebSocketSession::throttleElapsed()
{
    if (m_finished || !m_pending)
        return;
    const QString text = *std::exchange(m_pending, std::nullopt);
    // Otherwise a burst would look like one message: the user learns what the script never saw.
    if (const qint64 passedOver = std::exchange(m_passedOver, 0)) {
        emit consoleLine(
            QStringLiteral("* The throttle passed over %1 %2: only the latest of each %3 s "
                           "reaches exit")
                .arg(passedOver)
                .arg(passedOver == 1 ? QStringLiteral("text") : QStringLiteral("texts"))
                .arg(m_settings.throttleSeconds));
    }
    m_throttle.start();
    deliver(text);
}

void WebSocketSession::deliverQueued()
{
    QElapsedTimer slice;
    slice.start();
    while (!m_finished && !m_incoming.empty() && slice.elapsed() < sliceMs) {
        const QString text = std::move(m_incoming.front());
        m_incoming.pop_front();
        m_incomingCharacters -= text.size();
        deliver(text);
    }
    if (m_finished)
        return;
    if (!m_incoming.empty())
        m_incomingSlice.start();
    else if (m_dropped > 0)
        emit consoleLine(
            QStringLiteral("* %1 messages were dropped").arg(std::exchange(m_dropped, 0)));
}

void WebSocketSession::queueSend(const QString &text)
{
    if (m_finished)
        return;
    m_outgoing.push_back(text);
    if (!m_outgoingSlice.isActive())
        m_outgoingSlice.start();
}

void WebSocketSession::sendQueued()
{
    QElapsedTimer slice;
    slice.start();
    while (!m_finished && !m_outgoing.empty() && slice.elapsed() < sliceMs) {
        send(m_outgoing.front());
        m_outgoing.pop_front();
    }
    if (!m_finished && !m_outgoing.empty())
        m_outgoingSlice.start();
}

void WebSocketSession::deliver(const QString &text)
{
    emit consoleLine(QStringLiteral("↓ Received text"));
    const auto done = m_script.callExit(text, false);
    if (!done) {
        // A thrown error counts as false; a script stopped for its time says why.
        if (done.error().terminated)
            emit errorLine(QStringLiteral("* Error: ") + done.error().message);
        return;
    }
    if (done.value())
        finish();
}

void WebSocketSession::send(const QString &text)
{
    if (!m_finished && m_socket)
        m_socket->sendTextMessage(text);
}

void WebSocketSession::sendPayload(const Document &document)
{
    if (m_finished || !m_socket)
        return;
    m_socket->sendTextMessage(throughEncoding(document.body, document.encoding));
    emit consoleLine(QStringLiteral("↑ Payload sent"));
}

void WebSocketSession::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_throttle.stop();
    m_handshakeTimer.stop();
    m_pending.reset();
    m_passedOver = 0;
    m_incomingSlice.stop();
    m_incoming.clear();
    m_incomingCharacters = 0;
    m_outgoingSlice.stop();
    m_outgoing.clear();
    closeSocket();
    m_connected = false;
    const auto last = m_script.callExit(QString(), true);
    if (!last && last.error().terminated)
        emit errorLine(QStringLiteral("* Error: ") + last.error().message);
    emit finished(m_output);
}

void WebSocketSession::closeSocket()
{
    if (!m_socket)
        return;
    QWebSocket *socket = m_socket;
    m_socket = nullptr;
    // Nothing the socket says from here on reaches the session.
    disconnect(socket, nullptr, this, nullptr);
    socket->close(QWebSocketProtocol::CloseCodeNormal);
    socket->deleteLater();
}

} // namespace ulvo
