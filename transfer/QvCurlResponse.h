#pragma once

#include "graph/NodeResult.h"
#include "graph/QvCurlError.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace ulvo {

// What one transfer brought back. The body is not in here: libcurl wrote it into the file
// `output`, which lives until the project's temporary folder is next cleared. A plain value; the
// Client node returns it as its result output.
struct QvCurlResponse : public Outputable
{
    // The last response's HTTP status; 0 when none arrived, -1 when libcurl was never asked.
    long code = -1;
    std::optional<QString> scheme;
    // The last response's Content-Type header, as received.
    std::optional<QString> contentType;
    // Bytes per second.
    double speed = -1.0;
    // Seconds.
    double totalTime = -1.0;
    // Bytes of body received.
    double totalBytes = -1.0;
    long redirectCount = 0;
    std::optional<QString> effectiveMethod;
    std::optional<QString> effectiveUrl;
    // libcurl's log of the transfer, its timings and the equivalent command line.
    QString verbose;
    // The target of each redirect followed, in order.
    QStringList visitedLocations;
    // Set when libcurl did not finish the transfer.
    std::optional<QvCurlError> error;
    // Set by the Client node on the copy its status collection shows.
    std::optional<QString> curlCommand;
    // "namelookup", "connect", "appconnect", "pretransfer", "redirect", "starttransfer" and
    // "total", in seconds (-1 when libcurl did not measure it).
    std::optional<QList<QPair<QString, double>>> timingDetails;
    // The raw header lines of the last response, line ends included: its status line first and
    // the empty line that ends the block last.
    QStringList headers;
    // Every Set-Cookie line of every response of the transfer, redirects included, in order.
    QStringList allCookieHeaders;
    std::optional<QByteArray> rawBody;
    // The body file.
    QUrl output;
};

} // namespace ulvo
