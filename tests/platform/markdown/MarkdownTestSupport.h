/*
 * Turns tokens into short strings so that tests can compare whole runs as text. The form for a
 * vector calls the one for a single token and keeps the order.
 */
#pragma once

#include "platform/markdown/CharacterRule.h"

#include <QStringList>

#include <string>
#include <vector>

namespace ulvo::test {

// A token as "text|style,style|target,target", so tables of expected runs read as text.
inline std::string describe(const Token &token)
{
    QStringList styles;
    for (CharacterStyle style : token.characterStyles)
        styles << toString(style);
    // Empty targets stay visible only beside others: "u" and an empty one read "u,", while a
    // single empty target looks like none.
    return (token.visibleText() + QLatin1Char('|') + styles.join(QLatin1Char(',')) +
            QLatin1Char('|') + token.metadataStrings.join(QLatin1Char(',')))
        .toStdString();
}

inline std::vector<std::string> describe(const std::vector<Token> &tokens)
{
    std::vector<std::string> result;
    for (const Token &token : tokens)
        result.push_back(describe(token));
    return result;
}

} // namespace ulvo::test
