#pragma once

#include "transfer/Cookie.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

namespace ulvo {

// The kinds of event a browser session records; the raw texts are the lower-case names.
enum class BrowserResponseType { request, response, body, redirect };

QString rawValue(BrowserResponseType type);
// Nothing for any text but the four raw values.
std::optional<BrowserResponseType> browserResponseType(const QString &raw);

// One event of a browser session: a navigation's request, its response, a server redirect or the
// text of a loaded page. Which fields an event fills depends on its type. A plain value.
struct BrowserResponse
{
    QUrl location;
    // Set when `location` holds only the beginning of a longer address: the whole one's length
    // in characters of its encoded form.
    std::optional<qint64> fullLocationLength;
    BrowserResponseType type = BrowserResponseType::request;
    std::optional<int> statusCode;
    std::optional<QString> method;
    QMap<QString, QString> headers;
    std::optional<QString> body;
    // Set when `body` holds only the beginning of a longer page text: the whole one's length in
    // UTF-16 units.
    std::optional<qint64> fullBodyLength;
    // The console's text when the session ended; only on the event the session reports.
    std::optional<QString> log;
    QList<Cookie> cookies;
    std::optional<QString> mimeType;

    // "<type> - <method or none>: <location>", the password of the location masked.
    QString text() const;
};

// What the web view of a session reports to the window that owns it.
class BrowserDelegate
{
public:
    virtual ~BrowserDelegate() = default;

    virtual std::optional<BrowserResponse> currentResponse() const = 0;
    virtual void setCurrentResponse(const BrowserResponse &response) = 0;
    // Every recorded event but those of about:blank, after it became the current one. The owner
    // runs the exit condition here and may end the session.
    virtual void browserDidRecord(const BrowserResponse &response) = 0;
    // A load or navigation failed, or something the user should know went wrong; `message` is
    // meant for the console.
    virtual void browserDidFail(const QString &message) = 0;
    virtual void setLoading(bool loading) = 0;
};

} // namespace ulvo
