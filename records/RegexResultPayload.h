#pragma once

#include "base/JsonText.h"
#include "records/Payload.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace ulvo {

// One match of a regular expression: the whole match and its capture groups, in order.
struct RegexMatch
{
    QStringList groups;
    bool operator==(const RegexMatch &) const = default;
};

// What a Regex node run found.
struct RegexResult
{
    QList<RegexMatch> matches;

    // {"matches": [{"groups": [...]}, ...]}.
    OrderedJson toJson() const;
    bool operator==(const RegexResult &) const = default;
};

// The matches of a Regex node run, shown as pretty-printed JSON.
class RegexResultPayload : public Payload<RegexResult>
{
public:
    using Payload::Payload;

    AttributedText render(const TextAttributes &attributes,
                          const PayloadFormattingOptions &options) const override;
    QString text() const override { return jsonText(); }
    ContentType contentType() const override { return ContentType::JSON; }

    // The result in the shared pretty JSON layout.
    QString jsonText() const;
};

} // namespace ulvo
