/*
 * Turns a text into styled lines. classifyLines() splits it, takes off front matter and hands each
 * remaining line to classifyLine(), which tries the rules in table order and stops at the first
 * that alters the line. Underline styles act as signals between the two: classifyLines() moves
 * them to the last kept line, if there is one. Front matter pairs and a pending close token live
 * in the object and carry over from one call to the next.
 */
#include "platform/markdown/MarkdownLineProcessor.h"

#include "platform/markdown/CharacterRule.h"

namespace ulvo {

std::optional<MarkdownLineStyle> styleForPreviousLine(MarkdownLineStyle style)
{
    switch (style) {
    case MarkdownLineStyle::previousH1:
        return MarkdownLineStyle::h1;
    case MarkdownLineStyle::previousH2:
        return MarkdownLineStyle::h2;
    default:
        return std::nullopt;
    }
}

const std::vector<LineRule> &defaultLineRules()
{
    using R = LineRule::Remove;
    using C = LineRule::ChangeApplication;
    using S = MarkdownLineStyle;
    static const std::vector<LineRule> rules = [] {
        auto rule = [](const char *token, R remove, S type, bool trim, C change = C::current) {
            return LineRule{QString::fromLatin1(token), remove, type, trim, change};
        };
        // Order matters, as the first rule to alter a line wins. The tabbed list rules test the
        // untrimmed line and must precede "- ", "* " and "1. ", which test the trimmed one: "\t-
        // x" trimmed is "- x" and would lose its level. The bare "\t" code rule must follow them,
        // or it would claim each tabbed item. Longer hash tokens precede shorter ones because "##
        // Title ##" also ends in "#" and contains "# ", so the h1 rule would take it.
        return std::vector<LineRule>{
            rule("=", R::entireLine, S::previousH1, true, C::previous),
            rule("-", R::entireLine, S::previousH2, true, C::previous),
            rule("\t\t- ", R::leading, S::unorderedListIndentSecondOrder, false),
            rule("\t- ", R::leading, S::unorderedListIndentFirstOrder, false),
            rule("- ", R::leading, S::unorderedList, true),
            rule("\t\t* ", R::leading, S::unorderedListIndentSecondOrder, false),
            rule("\t* ", R::leading, S::unorderedListIndentFirstOrder, false),
            rule("\t\t1. ", R::leading, S::orderedListIndentSecondOrder, false),
            rule("\t1. ", R::leading, S::orderedListIndentFirstOrder, false),
            rule("1. ", R::leading, S::orderedList, true),
            rule("* ", R::leading, S::unorderedList, true),
            rule("    ", R::leading, S::codeblock, false),
            rule("\t", R::leading, S::codeblock, false),
            rule(">", R::leading, S::blockquote, true),
            rule("###### ", R::both, S::h6, true),
            rule("##### ", R::both, S::h5, true),
            rule("#### ", R::both, S::h4, true),
            rule("### ", R::both, S::h3, true),
            rule("## ", R::both, S::h2, true),
            rule("# ", R::both, S::h1, true),
        };
    }();
    return rules;
}

const std::vector<FrontMatterRule> &defaultFrontMatterRules()
{
    static const std::vector<FrontMatterRule> rules{
        FrontMatterRule{QStringLiteral("---"), QStringLiteral("---"), QLatin1Char(':')}};
    return rules;
}

MarkdownLineProcessor::MarkdownLineProcessor(std::vector<LineRule> lineRules,
                                             MarkdownLineStyle defaultType,
                                             std::vector<FrontMatterRule> frontMatterRules)
    : m_defaultType(defaultType), m_lineRules(std::move(lineRules)),
      m_frontMatterRules(std::move(frontMatterRules)),
      m_performanceLog("MarkdownLineProcessorPerformanceLogging", QStringLiteral("Line Processor"),
                       lcMarkdownLineProcessorPerformance)
{}

QString MarkdownLineProcessor::trimmed(const QString &text)
{
    auto isSpace = [](QChar c) {
        return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
    };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return begin == 0 && end == text.size() ? text : text.mid(begin, end - begin);
}

// A text with n line breaks gives n + 1 pieces: "a\n" gives "a" and an empty piece, and an empty
// text gives one empty piece. The characters looked for each fit in one UTF-16 unit, so a unit at
// a time is enough.
QStringList MarkdownLineProcessor::splitLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (containsAllScalars(CharacterClass::newlines, QStringView(text).mid(i, 1))) {
            lines << text.mid(start, i - start);
            start = i + 1;
        }
    }
    lines << text.mid(start);
    return lines;
}

namespace {

// Whether the rule could change the line at all: most rules leave most lines alone, and this is
// cheaper than looking for the token in the whole line.
bool canChange(const LineRule &rule, const QString &input)
{
    // Trimmed as in removeTrailingToken(). The two must agree, or a rule that would alter the line
    // is skipped before it is tried.
    const QStringView trailing = QStringView(rule.token).trimmed();
    const bool leading = input.startsWith(rule.token);
    switch (rule.removeFrom) {
    case LineRule::Remove::leading:
    case LineRule::Remove::entireLine: // a line of nothing but tokens starts with one
        return leading;
    case LineRule::Remove::trailing:
        return !trailing.isEmpty() && input.endsWith(trailing);
    case LineRule::Remove::both:
        return leading || (!trailing.isEmpty() && input.endsWith(trailing));
    case LineRule::Remove::none:
        return false;
    }
    return true;
}

} // namespace

// Returns the text unchanged when the token is absent, which classifyLine() reads as "no match".
// One occurrence goes, so "> > x" still holds its inner ">" afterwards.
QString MarkdownLineProcessor::removeLeadingToken(const LineRule &rule, const QString &from)
{
    if (from.startsWith(rule.token))
        return from.mid(rule.token.size());
    return from;
}

// The token is matched without its outer spaces: "## " is looked for as "##", which lets "## Title
// ##" lose both its ends. A token of white space alone matches nothing here.
QString MarkdownLineProcessor::removeTrailingToken(const LineRule &rule, const QString &from)
{
    const QString token = rule.token.trimmed();
    if (!token.isEmpty() && from.endsWith(token))
        return from.left(from.size() - token.size());
    return from;
}

QStringList MarkdownLineProcessor::stripFrontMatter(QStringList lines)
{
    if (lines.isEmpty() || m_frontMatterRules.empty())
        return lines;
    const QString first = lines.front().trimmed();
    const FrontMatterRule *rule = nullptr;
    for (const FrontMatterRule &candidate : m_frontMatterRules) {
        if (candidate.openTag == first) {
            rule = &candidate;
            break;
        }
    }
    if (!rule)
        return lines;

    // Pairs are kept aside until the block closes: a block that runs to the end of the text is
    // no front matter, and the text keeps all its lines.
    QHash<QString, QString> attributes;
    // Starts past the opening line, which under the default rule equals the closing tag and would
    // end the block at once.
    qsizetype index = 1;
    bool closed = false;
    for (; index < lines.size(); ++index) {
        const QString &line = lines[index];
        if (line == rule->closeTag) {
            closed = true;
            ++index;
            break;
        }
        const QStringList parts = line.split(rule->keyValueSeparator);
        // A line without the separator holds no pair, but is still removed with the block.
        if (parts.size() < 2)
            continue;
        attributes.insert(parts.front(), parts.mid(1).join(QString()));
    }
    if (!closed)
        return lines;
    // Pairs from earlier calls stay unless this block sets the same key again.
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        m_frontMatterAttributes.insert(it.key(), it.value());

    while (index < lines.size() && lines[index].isEmpty())
        ++index;
    return lines.mid(index);
}

std::vector<MarkdownLine> MarkdownLineProcessor::classifyLines(const QString &text)
{
    m_performanceLog.start();
    const QStringList lines = stripFrontMatter(splitLines(text));
    m_performanceLog.mark(QStringLiteral("(Front matter completed)"));

    std::vector<MarkdownLine> result;
    for (const QString &raw : lines) {
        // A line of spaces is not empty at this point. With the default rules, two spaces come
        // back from classifyLine() as an empty line of the default style.
        if (!processEmptyStrings && raw.isEmpty())
            continue;
        std::optional<MarkdownLine> line = classifyLine(raw);
        if (!line)
            continue;
        // The last entry need not be the line directly above, since empty lines may have been
        // dropped in between.
        if (const auto previous = styleForPreviousLine(line->lineStyle);
            previous && !result.empty()) {
            result.back().lineStyle = *previous;
            continue;
        }
        result.push_back(std::move(*line));
        // The check spares building a message for each line while logging is off.
        if (m_performanceLog.isEnabled())
            m_performanceLog.mark(QStringLiteral("(line completed: ") + raw);
    }
    return result;
}

std::optional<MarkdownLine> MarkdownLineProcessor::classifyLine(const QString &line)
{
    if (line.isEmpty() && processEmptyStrings)
        return MarkdownLine{QString(), *processEmptyStrings};

    const QString trimmedLine = trimmed(line);
    for (const LineRule &rule : m_lineRules) {
        if (rule.token.isEmpty())
            continue;
        const QString &input = rule.shouldTrim ? trimmedLine : line;
        // While a close token is pending, other lines are swallowed. A line equal to it goes on
        // through the rules, so that the untilClose branch below can clear it. No default rule
        // uses untilClose.
        if (m_closeToken && input != *m_closeToken)
            return std::nullopt;
        // The full token must occur too: "Learn C#" ends in "#" and passes canChange() for the "#
        // " rule, but contains no "# " and so does not become a heading.
        if (!canChange(rule, input) || !line.contains(rule.token))
            continue;

        QString output;
        switch (rule.removeFrom) {
        case LineRule::Remove::leading:
            output = removeLeadingToken(rule, input);
            break;
        case LineRule::Remove::trailing:
            output = removeTrailingToken(rule, input);
            break;
        case LineRule::Remove::both:
            output = removeTrailingToken(rule, removeLeadingToken(rule, input));
            break;
        case LineRule::Remove::entireLine: {
            // Every occurrence is removed. "===" leaves nothing and matches; "=a=" leaves "a", so
            // the input is put back and the rule counts as not matching.
            QString rest = input;
            rest.remove(rule.token);
            output = rest.isEmpty() ? rest : input;
            break;
        }
        case LineRule::Remove::none:
            output = input;
            break;
        }
        if (output == input)
            continue;
        if (rule.changeAppliesTo == LineRule::ChangeApplication::untilClose) {
            if (m_closeToken)
                m_closeToken.reset();
            else
                m_closeToken = rule.token;
            return std::nullopt;
        }
        // Trimmed once more because taking off the token can expose spaces: ">  x" leaves "  x".
        return MarkdownLine{rule.shouldTrim ? trimmed(output) : output, rule.type};
    }

    // Second chance for underline tokens longer than one character. With the token "--", the line
    // "---" leaves "-" in the first pass and fails there, but it consists of token characters
    // alone and is accepted here. The one-character default tokens are already caught above.
    for (const LineRule &rule : m_lineRules) {
        if (rule.changeAppliesTo != LineRule::ChangeApplication::previous)
            continue;
        const QString &input = rule.shouldTrim ? trimmedLine : line;
        // A line that is empty after trimming (only spaces) underlines nothing: it must not turn
        // the line above into a heading.
        if (input.isEmpty())
            continue;
        const bool onlyTokenCharacters = std::all_of(
            input.cbegin(), input.cend(), [&](QChar c) { return rule.token.contains(c); });
        if (onlyTokenCharacters)
            return MarkdownLine{QString(), rule.type};
    }
    return MarkdownLine{trimmedLine, m_defaultType};
}

} // namespace ulvo
