/*
 * Runs one shared regular expression over a text, from left to right, and turns each match into a
 * highlight token or, for completion, into a pair of ranges that also locates the text between the
 * braces.
 */
#include "editor/MustacheTokenizer.h"

#include <QRegularExpression>

namespace ulvo::MustacheTokenizer {

namespace {

// Unicode white space, as the desktop's regular expressions take \s.
const QRegularExpression &pattern()
{
    static const QRegularExpression expression(QStringLiteral("(\\{\\{)\\s?([^}\\n]*)\\s?(\\}\\})"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

} // namespace

HighlightTokens tokenize(const QString &text)
{
    HighlightTokens tokens;
    auto matches = pattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        tokens.emplace_back(match.capturedStart(), match.capturedLength(),
                            QStringLiteral("mustache"));
    }
    return tokens;
}

std::vector<CompletionToken> completionTokens(const QString &line, qint64 lineStart)
{
    std::vector<CompletionToken> tokens;
    auto matches = pattern().globalMatch(line);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Offsets become positions in the whole text: for the line "x {{ a }}" starting at 10, the
        // match gives {12, 7} and group 2, "a ", gives {15, 2}.
        tokens.push_back({{lineStart + match.capturedStart(), match.capturedLength()},
                          {lineStart + match.capturedStart(2), match.capturedLength(2)}});
    }
    return tokens;
}

} // namespace ulvo::MustacheTokenizer
