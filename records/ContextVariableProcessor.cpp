#include "records/ContextVariableProcessor.h"

#include "records/VariableTokenizer.h"

#include <limits>

namespace ulvo {

namespace {

bool keyMatches(const UlvoCtx::ManifestEntry &entry, QStringView component)
{
    if (entry.caseSensitive)
        return entry.key == component;
    return entry.key.toLower() == component.toString().toLower();
}

const UlvoCtx::ManifestEntry *firstMatch(const UlvoCtx::ManifestEntry &parent,
                                         QStringView component)
{
    for (const UlvoCtx::ManifestEntry &child : parent.children) {
        if (keyMatches(child, component))
            return &child;
    }
    return nullptr;
}

std::optional<OrderedJson> decodedLeaf(const UlvoCtx::ManifestEntry &entry)
{
    if (!entry.value)
        return std::nullopt;
    return parseJson(*entry.value);
}

} // namespace

const UlvoCtx::ManifestEntry *
ContextVariableProcessor::lookup(const QString &path, const UlvoCtx::ManifestEntry &context)
{
    const UlvoCtx::ManifestEntry *current = &context;
    QStringView rest(path);
    while (current) {
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        if (dot < 0)
            return firstMatch(*current, rest);
        current = firstMatch(*current, rest.left(dot));
        rest = rest.mid(dot + 1);
    }
    return nullptr;
}

std::optional<QString> ContextVariableProcessor::stringValue(const UlvoCtx::ManifestEntry &entry)
{
    using UlvoCtx::LeafType;
    switch (entry.type) {
    case LeafType::string: {
        const auto decoded = decodedLeaf(entry);
        if (!decoded || !decoded->is_string())
            return std::nullopt;
        return toQString(decoded->get_ref<const std::string &>());
    }
    case LeafType::boolean: {
        const auto decoded = decodedLeaf(entry);
        const bool isTrue = decoded && decoded->is_boolean() && decoded->get<bool>();
        return isTrue ? QStringLiteral("true") : QStringLiteral("false");
    }
    case LeafType::number: {
        const auto decoded = decodedLeaf(entry);
        if (decoded && decoded->is_number())
            return jsonNumberText(decoded->get<double>());
        // A number without a readable value is treated like a container: it converts to
        // nothing, so the token stays.
        [[fallthrough]];
    }
    case LeafType::root:
    case LeafType::object:
    case LeafType::array: {
        const auto json = entry.jsonObject();
        if (!json)
            return std::nullopt;
        return QString::fromUtf8(
            boundedPrettyJson(*json, std::numeric_limits<qsizetype>::max()).value());
    }
    case LeafType::null:
        return QString();
    }
    return std::nullopt;
}

QString ContextVariableProcessor::substitute(const QString &text,
                                             const UlvoCtx::ManifestEntry &context)
{
    const QList<Ulvo::Variable> tokens = Ulvo::VariableTokenizer().tokens(text);
    if (tokens.isEmpty())
        return text;
    // Tokens never overlap, so replacing them one by one from the last to the first equals
    // copying the text once with each resolved token swapped for its value. Building the result
    // front to back keeps a text with many tokens linear instead of moving its tail per token,
    // and inserted values are never scanned again.
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    for (const Ulvo::Variable &token : tokens) {
        QString path = token.path;
        path.replace(QLatin1Char('['), QLatin1String(".["));
        const UlvoCtx::ManifestEntry *entry = lookup(path, context);
        const std::optional<QString> value = entry ? stringValue(*entry) : std::nullopt;
        if (!value)
            continue;
        result += QStringView(text).mid(copied, token.range.location - copied);
        result += *value;
        copied = token.range.location + token.range.length;
    }
    result += QStringView(text).mid(copied);
    return result;
}

} // namespace ulvo
