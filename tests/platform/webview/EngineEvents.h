#pragma once

#include "platform/webview/WebEngine.h"

#include <QObject>
#include <QStringList>

namespace ulvo::test {

// Writes every signal of an engine as one line ("request GET <url> main", "response 200
// text/html <url>", "redirect <url>", "started", "finished", "failed <url>", "refused <url>",
// "text <url>", "link <url>", "download <url>", "history"), so a test compares a whole sequence
// at once. The page texts (with the whole length of each cut one, else -1), responses and listed
// cookies are kept in full.
class EngineEvents : public QObject
{
public:
    explicit EngineEvents(webview::WebEngine *engine);

    QStringList lines;
    QList<webview::WebNavigationResponse> responses;
    QStringList pageTexts;
    QList<qint64> pageTextLengths;
    QStringList failures;
    QList<QList<webview::WebCookie>> cookieLists;

    bool contains(const QString &line) const { return lines.contains(line); }
    // Lines other than "history", which WebKit sends at moments of its own.
    QStringList withoutHistory() const;
};

} // namespace ulvo::test
