#include "records/ContextVariableProcessor.h"

#include "records/VariableTokenizer.h"

#include <algorithm>
#include <limits>
#include <unordered_map>
#include <vector>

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

constexpr qsizetype kUnbounded = std::numeric_limits<qsizetype>::max();

using ValueTexts = std::unordered_map<const UlvoCtx::ManifestEntry *, std::optional<QString>>;

// The keys and stored values of a context, in UTF-16 units for keys and UTF-8 bytes for values
// (close enough for a bound's input, and never more than the text they stand for).
qsizetype contextLength(const UlvoCtx::ManifestEntry &context)
{
    qsizetype length = 0;
    std::vector<const UlvoCtx::ManifestEntry *> pending{&context};
    while (!pending.empty()) {
        const UlvoCtx::ManifestEntry *entry = pending.back();
        pending.pop_back();
        length += entry->key.size() + (entry->value ? entry->value->size() : 0);
        for (const UlvoCtx::ManifestEntry &child : entry->children)
            pending.push_back(&child);
    }
    return length;
}

// ContextVariableProcessor::stringValue, except that a container whose JSON would be more than
// `maximumBytes` of UTF-8 gives nothing and sets `tooLarge`, before its text is built.
std::optional<QString> valueText(const UlvoCtx::ManifestEntry &entry, qsizetype maximumBytes,
                                 bool &tooLarge)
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
        const auto text = boundedPrettyJson(*json, maximumBytes);
        if (!text) {
            tooLarge = true;
            return std::nullopt;
        }
        return QString::fromUtf8(*text);
    }
    case LeafType::null:
        return QString();
    }
    return std::nullopt;
}

// `text` with its resolvable tokens filled in, or nothing once the result would pass `room`
// UTF-16 units. `room` is lowered by the length of the result, and is below zero when refused.
// Each entry's text is made once and kept in `values`: a token repeated many times costs one
// conversion of its value, not one each.
std::optional<QString> fill(const QString &text, const UlvoCtx::ManifestEntry &context,
                            qsizetype &room, ValueTexts &values)
{
    const QList<Ulvo::Variable> tokens = Ulvo::VariableTokenizer().tokens(text);
    // Tokens never overlap, so replacing them one by one from the last to the first equals
    // copying the text once with each resolved token swapped for its value. Building the result
    // front to back keeps a text with many tokens linear instead of moving its tail per token,
    // and inserted values are never scanned again.
    QString result;
    qsizetype copied = 0;
    for (const Ulvo::Variable &token : tokens) {
        QString path = token.path;
        path.replace(QLatin1Char('['), QLatin1String(".["));
        const UlvoCtx::ManifestEntry *entry = ContextVariableProcessor::lookup(path, context);
        if (!entry)
            continue;
        const QStringView before = QStringView(text).mid(copied, token.range.location - copied);
        const qsizetype left = room - result.size() - before.size();
        bool tooLarge = left < 0;
        auto known = values.find(entry);
        if (known == values.end() && !tooLarge) {
            // UTF-8 takes at most three bytes per UTF-16 unit, so a value refused past three
            // times what is left is longer than what is left.
            auto made = valueText(*entry, left > kUnbounded / 3 ? kUnbounded : left * 3, tooLarge);
            if (!tooLarge)
                known = values.emplace(entry, std::move(made)).first;
        }
        if (tooLarge || (known->second && known->second->size() > left)) {
            room = -1;
            return std::nullopt;
        }
        const std::optional<QString> &value = known->second;
        if (!value)
            continue;
        if (result.isNull())
            result.reserve(std::min(text.size(), room));
        result += before;
        result += *value;
        copied = token.range.location + token.range.length;
    }
    if (copied == 0) {
        room -= text.size();
        return room < 0 ? std::nullopt : std::optional<QString>(text);
    }
    result += QStringView(text).mid(copied);
    room -= result.size();
    if (room < 0)
        return std::nullopt;
    return result;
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
    bool tooLarge = false;
    return valueText(entry, kUnbounded, tooLarge);
}

QString ContextVariableProcessor::substitute(const QString &text,
                                             const UlvoCtx::ManifestEntry &context)
{
    qsizetype room = kUnbounded;
    ValueTexts values;
    return fill(text, context, room, values).value_or(text);
}

QString SubstitutionTooLarge::reason(const QString &filled) const
{
    return QStringLiteral("Variables were not filled in: %1 would be %2.")
        .arg(filled, GrowthBound::comparison(filledLength, sourceLength,
                                             QStringLiteral("its text and the values it can use")));
}

BoundedSubstitution::BoundedSubstitution(const UlvoCtx::ManifestEntry &context,
                                         qsizetype templateLength, const GrowthBound &bound)
    : m_context(context), m_sourceLength(templateLength + contextLength(context)),
      m_limit(bound.limit(m_sourceLength))
{}

Result<QString, SubstitutionTooLarge> BoundedSubstitution::substitute(const QString &text)
{
    qsizetype room = m_limit - m_filled;
    auto filled = fill(text, m_context, room, m_values);
    if (!filled)
        return SubstitutionTooLarge{m_limit + 1, m_sourceLength};
    m_filled = m_limit - room;
    return std::move(*filled);
}

} // namespace ulvo
