#pragma once

#include "records/OptionHolder.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace ulvo {

class UlvoRequest;

// Header fields in the order they are sent; a name appears once (values of a name given twice
// are joined with ", "). The same shape as the web engine's header list, so a session can hand
// it on as it is.
using BrowserHeaders = QList<QPair<QString, QString>>;

// A request as a browser session loads it. A GET without a body or secure headers is loaded by
// the web view with its headers; any other method, a body or a secure header is sent by the
// transfer engine first and its answer shown under the final address.
struct BrowserURLRequest
{
    QUrl url;
    QByteArray method;
    BrowserHeaders headers;
    // Empty: no body.
    QByteArray body;
    // The longest time-out, the bound of the application's own setting (a day and more).
    static constexpr int maxTimeoutSeconds = 99999;

    // The request's own time-out (at most maxTimeoutSeconds), else the application's network
    // time-out as GlobalSettings::networkTimeout reads it (0: none).
    int timeoutSeconds = 0;
    // A header marked secure is among `headers`: such a request goes out through the transfer
    // engine, which keeps those headers from the other hosts a redirect leads to.
    bool sendsSecureHeaders = false;
    // What was left out of the request and why, one line each, meant for the session's console.
    // Never holds a header's value.
    QStringList leftOut;
};

// A multipart/form-data body: parts are collected first, so the boundary can be chosen when
// the body is written as one that occurs in none of them.
class MultipartFormData
{
public:
    // Gives a candidate boundary; asked again while the candidate occurs in a part.
    using BoundarySource = std::function<QByteArray()>;

    // Sixteen upper-case hexadecimal digits from the system's random generator.
    static QByteArray randomBoundary();

    explicit MultipartFormData(BoundarySource boundarySource = &randomBoundary);

    // Names and file names are quoted as browsers quote them (formDataDisposition), so none can
    // end its part header early.
    void addField(const QString &name, const QString &value);
    void addFile(const QString &name, const QString &fileName, const QString &contentType,
                 const QByteArray &data);

    struct Body
    {
        QByteArray bytes;
        // "multipart/form-data; boundary=<boundary>"
        QString contentType;
    };
    // Every part in the order added, then the closing delimiter line.
    Body finish() const;

private:
    struct Part
    {
        QByteArray head;
        QByteArray data;
    };
    BoundarySource m_boundarySource;
    QList<Part> m_parts;
};

namespace BrowserRequestComposer {

// The URL request of `request` with the body its payload makes: a multipart form as
// multipart/form-data (files first, then values), any other form as its key=value text
// (percent-encoded only when URL-encoded), a document as its UTF-8 text, a file as its bytes, a
// collection as a URL-encoded form; anything else sends no body. Only a multipart body sets a
// Content-Type. Never fails: an unreadable file is left out (an upload then has no body), and a
// header whose name or value holds a line break is left out and named in `leftOut`, since it
// would add header lines of its own.
//
// The time-out is the request's "client.options.timeout" when that is a positive number (at most
// BrowserURLRequest::maxTimeoutSeconds), else `settings`' network time-out, read within its
// bounds.
BrowserURLRequest makeURLRequest(const UlvoRequest &request, const OptionHolder &settings);
// The same with the application's settings.
BrowserURLRequest makeURLRequest(const UlvoRequest &request);

} // namespace BrowserRequestComposer

} // namespace ulvo
