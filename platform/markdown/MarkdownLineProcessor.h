#pragma once

#include "platform/markdown/PerformanceLog.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace ulvo {

enum class MarkdownLineStyle : std::uint8_t {
    yaml,
    h1,
    h2,
    h3,
    h4,
    h5,
    h6,
    previousH1,
    previousH2,
    body,
    blockquote,
    codeblock,
    unorderedList,
    unorderedListIndentFirstOrder,
    unorderedListIndentSecondOrder,
    orderedList,
    orderedListIndentFirstOrder,
    orderedListIndentSecondOrder,
    referencedLink,
};

// The style a line of this style gives to the line before it (setext underlines), if any.
std::optional<MarkdownLineStyle> styleForPreviousLine(MarkdownLineStyle style);

struct LineRule
{
    enum class Remove { leading, trailing, both, entireLine, none };
    enum class ChangeApplication { current, previous, untilClose };

    QString token;
    Remove removeFrom;
    MarkdownLineStyle type;
    bool shouldTrim;
    ChangeApplication changeAppliesTo;
};

struct FrontMatterRule
{
    QString openTag;
    QString closeTag;
    QChar keyValueSeparator;
};

// One classified line: its text without the markup token, and its style. Lines compare by text.
struct MarkdownLine
{
    QString line;
    MarkdownLineStyle lineStyle;

    bool operator==(const MarkdownLine &other) const { return line == other.line; }
};

// The headings, list items, quotes, code-block lines and setext underlines of the renderer, in
// the order they are tried, and its one front-matter rule ("---" ... "---", "key: value").
const std::vector<LineRule> &defaultLineRules();
const std::vector<FrontMatterRule> &defaultFrontMatterRules();

// The first stage of the markdown renderer: splits a text into lines, strips a leading front
// matter block (recording its key/value pairs), and classifies every line by an ordered table
// of line rules. A setext underline gives its style to the line above instead of making a line.
class MarkdownLineProcessor
{
public:
    MarkdownLineProcessor(std::vector<LineRule> lineRules, MarkdownLineStyle defaultType,
                          std::vector<FrontMatterRule> frontMatterRules);

    // The style of empty lines; while unset, empty lines are dropped.
    std::optional<MarkdownLineStyle> processEmptyStrings;

    const QHash<QString, QString> &frontMatterAttributes() const { return m_frontMatterAttributes; }

    std::vector<MarkdownLine> classifyLines(const QString &text);
    std::optional<MarkdownLine> classifyLine(const QString &line);
    QStringList stripFrontMatter(QStringList lines);

    static QString removeLeadingToken(const LineRule &rule, const QString &from);
    static QString removeTrailingToken(const LineRule &rule, const QString &from);
    // Removes spaces, tabs and the other space separators (not line breaks) from both ends.
    static QString trimmed(const QString &text);
    // Splits at every line-break character; "\r\n" gives an empty piece between the two.
    static QStringList splitLines(const QString &text);

private:
    QHash<QString, QString> m_frontMatterAttributes;
    std::optional<QString> m_closeToken;
    MarkdownLineStyle m_defaultType;
    std::vector<LineRule> m_lineRules;
    std::vector<FrontMatterRule> m_frontMatterRules;
    PerformanceLog m_performanceLog;
};

} // namespace ulvo
