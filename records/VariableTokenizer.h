#pragma once

#include <QList>
#include <QString>

namespace ulvo {
namespace Ulvo {

// One template token found in a text: `location` and `length` cover the whole token, braces
// included, in UTF-16 code units (the units of QString and of editor positions).
struct Variable
{
    struct Range
    {
        qsizetype location = 0;
        qsizetype length = 0;
        bool operator==(const Range &) const = default;
    };

    Range range;
    QString path;

    bool operator==(const Variable &) const = default;
};

// Finds template tokens: "{{", at most one skipped white-space character, a path without "}",
// at most one skipped white-space character, "}}". One left-to-right scan; tokens never overlap
// and there is no nesting or escaping, so any text of a token's form is a token.
class VariableTokenizer
{
public:
    QList<Variable> tokens(const QString &text) const;
};

} // namespace Ulvo
} // namespace ulvo
