/*
 * Converts between JSON and a tree of context entries, and lists the tree's leaves as paths.
 * JSONToManifest::process fills entries recursively and stores each scalar as JSON text, which
 * jsonObject() parses again when it rebuilds the value. The "[0]"-style keys given to array
 * elements matter only to the paths; the way back to JSON goes by the order of the children and
 * ignores those keys.
 */
#include "records/ManifestEntry.h"

#include <cmath>

namespace ulvo {

namespace {

std::optional<OrderedJson> decodeLeaf(const std::optional<QByteArray> &value)
{
    if (!value)
        return std::nullopt;
    return parseJson(*value);
}

} // namespace

namespace UlvoCtx {

ManifestEntry ManifestEntry::stringLeaf(const QString &text, const QString &key,
                                        const std::optional<QString> &description)
{
    ManifestEntry entry;
    entry.type = LeafType::string;
    entry.key = key;
    entry.description = description;
    JSONToManifest::setStringLeaf(text, entry);
    return entry;
}

std::optional<OrderedJson> ManifestEntry::jsonObject() const
{
    switch (type) {
    case LeafType::root:
    case LeafType::null:
        return std::nullopt;
    case LeafType::object: {
        OrderedJson object = OrderedJson::object();
        // Siblings are applied in order, so a later one overrides an earlier one. With a = true
        // followed by a null a, the erase leaves no "a" at all; without it the earlier true would
        // survive. In the opposite order the result is {"a": true}.
        for (const ManifestEntry &child : children) {
            const std::string name = toStdString(child.key);
            if (auto converted = child.jsonObject())
                object[name] = std::move(*converted);
            else
                object.erase(name);
        }
        return object;
    }
    case LeafType::array: {
        OrderedJson array = OrderedJson::array();
        // An element that converts to nothing becomes null instead of being skipped, so the
        // elements after it keep their index: true, a null leaf, false gives [true,null,false].
        for (const ManifestEntry &child : children)
            array.push_back(child.jsonObject().value_or(OrderedJson()));
        return array;
    }
    case LeafType::string: {
        auto decoded = decodeLeaf(value);
        // The text may be valid JSON of another kind than the entry's type. A string leaf whose
        // value is 12 yields nothing, not a number.
        if (!decoded || !decoded->is_string())
            return std::nullopt;
        return decoded;
    }
    case LeafType::boolean: {
        auto decoded = decodeLeaf(value);
        if (!decoded || !decoded->is_boolean())
            return std::nullopt;
        return decoded;
    }
    case LeafType::number: {
        auto decoded = decodeLeaf(value);
        if (!decoded || !decoded->is_number())
            return std::nullopt;
        // Numbers come back as doubles, the form process() also passes them through, so integers
        // are sure to be exact only up to 2^53.
        return OrderedJson(decoded->get<double>());
    }
    }
    return std::nullopt;
}

namespace {

// Appends the paths below `entry` to `result` while their length fits `room`, lowering it.
void appendPaths(const ManifestEntry &entry, const QString &base, QStringList &result,
                 QList<std::optional<QString>> &descriptions, qsizetype &room)
{
    // An array's children already carry brackets in their keys, so they join without a dot: from
    // base "n.list" the child "[0]" gives "n.list[0]", and its child "id" gives "n.list[0].id".
    const QString separator = entry.type == LeafType::array ? QString() : QStringLiteral(".");
    for (const ManifestEntry &child : entry.children) {
        const QString path = base + separator + child.key;
        // Emptiness decides here, not the type, so an empty object or array is listed as a path of
        // its own.
        if (!child.children.empty()) {
            appendPaths(child, path, result, descriptions, room);
        } else {
            // The length is charged before the path is added. With room 10 and paths of 6 and 5
            // units, the first leaves 4 and the second takes it to -1 and is dropped. As `room` is
            // shared by reference and stays negative, every enclosing call stops too, and shorter
            // paths further on are not tried.
            room -= path.size();
            if (room < 0)
                return;
            result.append(path);
            descriptions.append(child.description);
        }
        if (room < 0)
            return;
    }
}

} // namespace

QStringList ManifestEntry::paths(const std::optional<QString> &prefix,
                                 QList<std::optional<QString>> &descriptions,
                                 qsizetype maximumLength) const
{
    QStringList result;
    // A given prefix replaces this entry's own key as the start of each path. The by-value
    // `maximumLength` serves as the running budget.
    appendPaths(*this, prefix.value_or(key), result, descriptions, maximumLength);
    return result;
}

} // namespace UlvoCtx

namespace JSONToManifest {

CodingResult<void> process(const OrderedJson &json, UlvoCtx::ManifestEntry &entry)
{
    using UlvoCtx::LeafType;
    // The child is attached only once it is completely filled, so a failure drops that child while
    // the siblings before it stay in the entry.
    const auto fillChild = [&entry](const QString &key, const OrderedJson &value) {
        UlvoCtx::ManifestEntry child;
        child.type = LeafType::null;
        child.key = key;
        auto filled = process(value, child);
        if (filled)
            entry.children.push_back(std::move(child));
        return filled;
    };

    switch (json.type()) {
    case OrderedJson::value_t::object:
        entry.type = LeafType::object;
        for (const auto &[name, member] : json.items()) {
            if (auto filled = fillChild(toQString(name), member); !filled)
                return filled;
        }
        return {};
    case OrderedJson::value_t::array:
        entry.type = LeafType::array;
        for (size_t i = 0; i < json.size(); ++i) {
            if (auto filled = fillChild(QStringLiteral("[%1]").arg(i), json[i]); !filled)
                return filled;
        }
        return {};
    case OrderedJson::value_t::boolean:
        entry.type = LeafType::boolean;
        entry.value = json.get<bool>() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
        return {};
    case OrderedJson::value_t::number_integer:
    case OrderedJson::value_t::number_unsigned:
    case OrderedJson::value_t::number_float: {
        const double number = json.get<double>();
        // JSON has no text for infinity or NaN, so such a number is refused before anything is
        // stored. The error carries the key of this entry alone, not the path down to it.
        if (!std::isfinite(number))
            return CodingError{CodingError::Kind::invalidValue,
                               QStringLiteral("Unable to encode %1 directly in JSON.")
                                   .arg(QString::number(number)),
                               {entry.key}};
        entry.type = LeafType::number;
        entry.value = jsonNumberText(number).toUtf8();
        return {};
    }
    case OrderedJson::value_t::string:
        setStringLeaf(toQString(json.get_ref<const std::string &>()), entry);
        return {};
    default:
        entry.type = LeafType::null;
        // Clears text left from an earlier use of the entry, since a null keeps no value.
        entry.value.reset();
        return {};
    }
}

void setStringLeaf(const QString &text, UlvoCtx::ManifestEntry &entry)
{
    // QString::toUtf8 replaces unpaired surrogates, so the encoded literal is always valid.
    entry.type = UlvoCtx::LeafType::string;
    // The text is stored quoted and escaped, so a"b is kept as "a\"b" and jsonObject() can parse
    // it like any other leaf.
    entry.value = compactJson(OrderedJson(toStdString(text)));
}

} // namespace JSONToManifest

} // namespace ulvo
