#pragma once

#include "base/Error.h"

#include <QMap>
#include <QString>

#include <cstdint>

namespace ulvo {

// The error a failed transfer throws out of a node's run. It lives beside the runner, which
// reports it by its libcurl result code, so that the runner needs nothing of the transfer engine
// that produces it.
class QvCurlError : public Error
{
public:
    // libcurl result codes the runner words itself.
    static constexpr std::uint32_t urlMalformed = 3;       // CURLE_URL_MALFORMAT
    static constexpr std::uint32_t abortedByCallback = 42; // CURLE_ABORTED_BY_CALLBACK: cancelled

    QvCurlError(std::uint32_t err, QString description, QMap<QString, QString> userInformation = {})
        : err(err), description(std::move(description)), userInformation(std::move(userInformation))
    {}

    QString localizedDescription() const override { return withFacts(description); }

    // `text` followed by the facts of this failure, when it has any: "text (facts)".
    QString withFacts(const QString &text) const
    {
        return facts.isEmpty() ? text : text + QStringLiteral(" (") + facts + QLatin1Char(')');
    }

    // The libcurl result code.
    std::uint32_t err;
    // libcurl's text for the code.
    QString description;
    // Details of the failed request ("location", "method", "status-code").
    QMap<QString, QString> userInformation;
    // What the person reading the report needs to find the cause, which libcurl's text leaves
    // out: where the transfer went ("host 127.0.0.1:8080") or the URL it could not use, never
    // with a secret in it. Shown after the text whichever wording the runner gives the code.
    QString facts;
};

} // namespace ulvo
