/*
 * Splits a line into graphemes, passes them through one scanner per rule, and joins the remaining
 * text into tokens. The elements go from scanner to scanner in rule order, so a later rule works
 * on what earlier ones marked. They hold views into the input string, which has to stay alive and
 * unchanged until the tokens are built. The reference map must be set before tokenise(), which
 * hands it to each scanner.
 */
#include "platform/markdown/MarkdownTokeniser.h"

#include "platform/markdown/MarkdownScanner.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace ulvo {

MarkdownTokeniser::MarkdownTokeniser(std::vector<CharacterRule> rules)
    : m_rules(std::move(rules)), m_enableLog(qEnvironmentVariableIsSet("MarkdownTokeniserLogging")),
      m_enableScannerLog(qEnvironmentVariableIsSet("MarkdownScannerScanner")),
      m_totalPerformanceLog("MarkdownTokeniserPerformanceLogging",
                            QStringLiteral("Tokeniser Total Run Time"),
                            lcMarkdownTokeniserPerformance),
      m_currentPerformanceLog("MarkdownTokeniserPerformanceLogging",
                              QStringLiteral("Tokeniser Current"), lcMarkdownTokeniserPerformance),
      m_scannerPerformanceLog("MarkdownScannerScannerPerformanceLogging", QStringLiteral("Scanner"),
                              lcMarkdownScannerPerformance)
{
    // Runs until the destructor, so the total also includes the time between calls to tokenise().
    m_totalPerformanceLog.start();
}

MarkdownTokeniser::~MarkdownTokeniser()
{
    m_totalPerformanceLog.finish();
}

std::vector<Element> MarkdownTokeniser::elements(const QString &input)
{
    std::vector<Element> result;
    result.reserve(size_t(input.size()));
    // Of two ASCII characters only CR LF make one grapheme cluster, so an ASCII line without it
    // has one character per UTF-16 unit and needs no boundary finder, the costliest step here.
    const bool oneUnitEach =
        std::all_of(input.cbegin(), input.cend(), [](QChar c) { return c.unicode() < 0x80; }) &&
        !input.contains(QLatin1String("\r\n"));
    QTextBoundaryFinder finder;
    if (!oneUnitEach)
        finder = QTextBoundaryFinder(QTextBoundaryFinder::Grapheme, input);
    qsizetype start = 0;
    while (start < input.size()) {
        qsizetype end = oneUnitEach ? start + 1 : finder.toNextBoundary();
        // toNextBoundary() returns -1 when it finds no further boundary; the rest of the input
        // then becomes one element, so the loop still advances and ends.
        if (end <= start)
            end = input.size();
        Element element;
        element.character = QStringView(input).mid(start, end - start);
        if (containsAllScalars(CharacterClass::newlines, element.character))
            element.type = ElementType::newline;
        else if (containsAllScalars(CharacterClass::whitespaces, element.character))
            element.type = ElementType::space;
        result.push_back(std::move(element));
        start = end;
    }
    return result;
}

std::vector<Token> MarkdownTokeniser::tokenise(const QString &input)
{
    // Even an empty line yields one token here, whereas a line made up only of tags yields none
    // below.
    if (m_rules.empty() || input.isEmpty())
        return {Token(TokenType::string, input)};

    m_currentPerformanceLog.start();
    std::vector<Element> elements = this->elements(input);
    for (const CharacterRule &rule : m_rules) {
        if (m_enableLog) {
            qCInfo(lcMarkdownTokeniser).noquote() << "------------------------------";
            qCInfo(lcMarkdownTokeniser).noquote() << "RULE:" << rule.description();
        }
        m_currentPerformanceLog.mark(QStringLiteral("(start rule %@)"));
        elements = MarkdownScanner(std::move(elements), rule, m_metadataLookup,
                                   {m_enableScannerLog, &m_scannerPerformanceLog})
                       .applyRule();
    }

    std::vector<Token> tokens;
    QString accumulated;
    // Neighbouring characters are neighbours in `input` too, so they are gathered as one view
    // and appended at once.
    QStringView pending;
    auto add = [&](QStringView character) {
        if (pending.data() + pending.size() == character.data()) {
            pending = QStringView(pending.data(), pending.size() + character.size());
            return;
        }
        // A gap, such as a skipped escape, ends the view: for a, escape, b the "a" is copied here
        // and "b" starts a new view.
        accumulated += pending;
        pending = character;
    };
    // Later the last text character added, whose styles and metadata the token takes. The front
    // element exists because empty input has already returned.
    const Element *remembered = &elements.front();
    auto flush = [&] {
        accumulated += pending;
        pending = {};
        // Nothing gathered means no token: if a rule makes tags of the asterisks in "a**b**", the
        // first of each pair flushes "a" or "b" and the second stops here.
        if (accumulated.isEmpty())
            return;
        Token token(TokenType::string, accumulated);
        token.metadataStrings = remembered->metadata();
        token.characterStyles = remembered->styles();
        tokens.push_back(std::move(token));
        accumulated.clear();
    };
    for (const Element &element : elements) {
        switch (element.type) {
        // No flush here, so text on both sides of an escape can share one token.
        case ElementType::escape:
            break;
        case ElementType::tag:
        case ElementType::metadata:
            flush();
            break;
        case ElementType::string:
        case ElementType::space:
        case ElementType::newline:
            // The flush has to come before add() and before `remembered` moves on, or this
            // character would join the earlier run and relabel it with its own styles.
            if (element.styles() != remembered->styles())
                flush();
            add(element.character);
            remembered = &element;
            break;
        }
    }
    flush();
    m_currentPerformanceLog.mark(QStringLiteral("(finished all rules)"));
    if (m_enableLog) {
        qCInfo(lcMarkdownTokeniser).noquote() << "=====RULE PROCESSING COMPLETE=====";
        qCInfo(lcMarkdownTokeniser).noquote() << "==================================";
    }
    return tokens;
}

} // namespace ulvo
