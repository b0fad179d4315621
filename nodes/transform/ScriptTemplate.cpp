#include "nodes/transform/ScriptTemplate.h"

#include "base/JsonText.h"
#include "records/ContextVariableProcessor.h"
#include "records/VariableTokenizer.h"

#include <vector>

namespace ulvo {

namespace {

// Just enough of JavaScript's lexical grammar to tell where a position lies: in a string or
// template literal's text, or elsewhere. Template substitutions nest ("${" ... "}"), so the
// brace depth of each open substitution is kept on a stack.
class SourceScanner
{
public:
    bool inStringText() const
    {
        return m_state == State::Single || m_state == State::Double || m_state == State::Template;
    }

    void advance(const QString &text, qsizetype &i)
    {
        const QChar c = text.at(i);
        const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
        switch (m_state) {
        case State::Code:
            code(c, next, i);
            break;
        case State::Single:
        case State::Double:
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == (m_state == State::Single ? QLatin1Char('\'') : QLatin1Char('"')) ||
                     isLineBreak(c))
                endLiteral();
            break;
        case State::Template:
            if (c == QLatin1Char('\\')) {
                ++i;
            } else if (c == QLatin1Char('`')) {
                endLiteral();
            } else if (c == QLatin1Char('$') && next == QLatin1Char('{')) {
                m_substitutionDepths.push_back(0);
                m_state = State::Code;
                m_previous = QLatin1Char('{');
                ++i;
            }
            break;
        case State::LineComment:
            if (isLineBreak(c))
                m_state = State::Code;
            break;
        case State::BlockComment:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                m_state = State::Code;
                ++i;
            }
            break;
        case State::Regex:
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char('['))
                m_state = State::RegexClass;
            else if (c == QLatin1Char('/') || isLineBreak(c))
                endLiteral();
            break;
        case State::RegexClass:
            if (c == QLatin1Char('\\'))
                ++i;
            else if (c == QLatin1Char(']'))
                m_state = State::Regex;
            else if (isLineBreak(c))
                endLiteral();
            break;
        }
        ++i;
    }

private:
    enum class State {
        Code,
        Single,
        Double,
        Template,
        LineComment,
        BlockComment,
        Regex,
        RegexClass
    };

    static bool isLineBreak(QChar c)
    {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) ||
               c == QChar(0x2029);
    }
    static bool isWordChar(QChar c)
    {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
    }

    // A literal ended: what follows it is an operand's end, so a "/" there divides.
    void endLiteral()
    {
        m_state = State::Code;
        m_previous = QLatin1Char('a');
        m_word.clear();
    }

    void code(QChar c, QChar next, qsizetype &i)
    {
        if (c.isSpace())
            return;
        if (isWordChar(c)) {
            if (!isWordChar(m_previous))
                m_word.clear();
            m_word += c;
            m_previous = c;
            return;
        }
        if (c == QLatin1Char('\'')) {
            m_state = State::Single;
        } else if (c == QLatin1Char('"')) {
            m_state = State::Double;
        } else if (c == QLatin1Char('`')) {
            m_state = State::Template;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            m_state = State::LineComment;
            ++i;
            return;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            m_state = State::BlockComment;
            ++i;
            return;
        } else if (c == QLatin1Char('/') && startsRegex()) {
            m_state = State::Regex;
        } else if (c == QLatin1Char('{') && !m_substitutionDepths.empty()) {
            ++m_substitutionDepths.back();
        } else if (c == QLatin1Char('}') && !m_substitutionDepths.empty()) {
            if (m_substitutionDepths.back() == 0) {
                m_substitutionDepths.pop_back();
                m_state = State::Template;
                return;
            }
            --m_substitutionDepths.back();
        }
        m_previous = c;
        m_word.clear();
    }

    // A "/" starts a regular expression unless it follows an operand: a name, a number, a
    // closing bracket or a literal. Keywords before an expression are no operands.
    bool startsRegex() const
    {
        static const QStringList keywords = {
            QStringLiteral("return"), QStringLiteral("typeof"),    QStringLiteral("case"),
            QStringLiteral("do"),     QStringLiteral("else"),      QStringLiteral("in"),
            QStringLiteral("of"),     QStringLiteral("new"),       QStringLiteral("delete"),
            QStringLiteral("void"),   QStringLiteral("throw"),     QStringLiteral("yield"),
            QStringLiteral("await"),  QStringLiteral("instanceof")};
        if (isWordChar(m_previous))
            return keywords.contains(m_word);
        return m_previous != QLatin1Char(')') && m_previous != QLatin1Char(']') &&
               m_previous != QLatin1Char('}');
    }

    State m_state = State::Code;
    std::vector<int> m_substitutionDepths;
    QChar m_previous;
    QString m_word;
};

} // namespace

QString ScriptTemplate::stringContent(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if ((unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
            (unit >= u'0' && unit <= u'9') || unit == u'_')
            result += c;
        else
            result += QStringLiteral("\\u%1").arg(unit, 4, 16, QLatin1Char('0'));
    }
    return result;
}

QString ScriptTemplate::literal(const OrderedJson &json)
{
    switch (json.type()) {
    case OrderedJson::value_t::object: {
        QStringList members;
        for (const auto &[name, value] : json.items())
            members.append(QLatin1Char('"') + stringContent(toQString(name)) +
                           QStringLiteral("\":") + literal(value));
        return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    case OrderedJson::value_t::array: {
        QStringList elements;
        for (const auto &element : json)
            elements.append(literal(element));
        return QLatin1Char('[') + elements.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case OrderedJson::value_t::string:
        return QLatin1Char('"') + stringContent(toQString(json.get<std::string>())) +
               QLatin1Char('"');
    case OrderedJson::value_t::boolean:
        return json.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case OrderedJson::value_t::number_integer:
    case OrderedJson::value_t::number_unsigned:
    case OrderedJson::value_t::number_float:
        // Parenthesised so that a negative number never joins a "-" before it into "--".
        return QLatin1Char('(') + jsonNumberText(json.get<double>()) + QLatin1Char(')');
    default:
        return QStringLiteral("null");
    }
}

QString ScriptTemplate::resolve(const QString &source, const UlvoCtx::ManifestEntry &context)
{
    const QList<Ulvo::Variable> tokens = Ulvo::VariableTokenizer().tokens(source);
    if (tokens.isEmpty())
        return source;
    QString result;
    result.reserve(source.size());
    SourceScanner scanner;
    qsizetype i = 0;
    for (const Ulvo::Variable &token : tokens) {
        while (i < token.range.location) {
            const qsizetype from = i;
            scanner.advance(source, i);
            result += QStringView(source).mid(from, i - from);
        }
        // An escape just before the token ("\{{x}}") took its first brace with it.
        if (i > token.range.location)
            continue;
        QString path = token.path;
        path.replace(QLatin1Char('['), QLatin1String(".["));
        const UlvoCtx::ManifestEntry *entry = ContextVariableProcessor::lookup(path, context);
        const auto text = entry ? ContextVariableProcessor::stringValue(*entry) : std::nullopt;
        if (!text)
            continue;
        if (scanner.inStringText())
            result += stringContent(*text);
        else
            result += literal(entry->jsonObject().value_or(OrderedJson()));
        i = token.range.location + token.range.length;
    }
    while (i < source.size()) {
        const qsizetype from = i;
        scanner.advance(source, i);
        result += QStringView(source).mid(from, i - from);
    }
    return result;
}

} // namespace ulvo
