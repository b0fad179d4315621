/*
 * Turns the signals of a web engine into text lines in the order they arrive, so tests can compare
 * sequences. The constructor makes all the connections, so a recorder has to exist before the load
 * it should observe. Details that do not fit a line go into separate lists, and nothing is cleared
 * here: a test that reuses a recorder counts lines or clears them itself.
 */
#include "tests/platform/webview/EngineEvents.h"

namespace ulvo::test {

using namespace ulvo::webview;

EngineEvents::EngineEvents(WebEngine *engine)
{
    const auto url = [](const QUrl &u) { return u.toString(QUrl::FullyEncoded); };
    // The lambda copies url, since the constructor's local is gone when signals arrive. Passing
    // this as context ends the connection if the recorder is destroyed before the engine.
    connect(engine, &WebEngine::navigationRequested, this, [=, this](const WebNavigationAction &a) {
        lines << QStringLiteral("request %1 %2 %3")
                     .arg(a.method, url(a.url), a.mainFrame ? "main" : "sub");
    });
    connect(engine, &WebEngine::responseReceived, this, [=, this](const WebNavigationResponse &r) {
        responses << r;
        lines << QStringLiteral("response %1 %2 %3").arg(r.statusCode).arg(r.mimeType, url(r.url));
    });
    connect(engine, &WebEngine::serverRedirected, this,
            [=, this](const QUrl &u) { lines << QStringLiteral("redirect ") + url(u); });
    connect(engine, &WebEngine::loadStarted, this, [this] { lines << QStringLiteral("started"); });
    connect(engine, &WebEngine::loadFinished, this,
            [this] { lines << QStringLiteral("finished"); });
    connect(engine, &WebEngine::loadFailed, this, [=, this](const QUrl &u, const QString &message) {
        // The message is kept out of the line, so sequence comparisons do not depend on its
        // wording.
        failures << message;
        lines << QStringLiteral("failed ") + url(u);
    });
    connect(engine, &WebEngine::navigationRefused, this,
            [=, this](const QUrl &u) { lines << QStringLiteral("refused ") + url(u); });
    connect(engine, &WebEngine::pageTextPosted, this,
            [=, this](const QUrl &u, const QString &text, qint64 fullLength) {
                pageTexts << text;
                pageTextLengths << fullLength;
                lines << QStringLiteral("text ") + url(u);
            });
    connect(engine, &WebEngine::downloadCancelled, this,
            [=, this](const QUrl &u) { lines << QStringLiteral("download ") + url(u); });
    connect(engine, &WebEngine::linkActivated, this,
            [=, this](const QUrl &u) { lines << QStringLiteral("link ") + url(u); });
    // Cookie lists add no line, so listing cookies does not alter a recorded sequence.
    connect(engine, &WebEngine::cookiesListed, this,
            [this](const QList<WebCookie> &cookies) { cookieLists << cookies; });
    connect(engine, &WebEngine::historyChanged, this,
            [this] { lines << QStringLiteral("history"); });
}

QStringList EngineEvents::withoutHistory() const
{
    QStringList kept;
    for (const QString &line : lines) {
        if (line != QLatin1String("history"))
            kept << line;
    }
    return kept;
}

} // namespace ulvo::test
