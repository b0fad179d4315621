/*
 * Converts the JSON result of a GraphQL introspection query into schema definition language text.
 * graphQLSchemaSDL is the entry for documents: it returns GraphQL text unchanged and otherwise
 * looks up the body's hash in a shared cache before calling introspectionToSDL. That function
 * finds the schema object, writes the root operations and then one block per type through
 * appendType, whose helpers append lines or return fragments to be joined. The cache is shared by
 * the callers of the process and guarded by its mutex, which is not held during a conversion.
 */
#include "nodes/request/GraphQLSchemaText.h"

#include "base/JsonText.h"

#include <QCryptographicHash>
#include <QHash>
#include <QStringList>

#include <mutex>

namespace ulvo {

namespace {

// A missing member and one that is not a string, null included, both give an empty string, so
// callers need no checks of their own.
QString text(const OrderedJson &json, const char *member)
{
    const auto found = json.find(member);
    return found != json.end() && found->is_string()
               ? QString::fromStdString(found->get<std::string>())
               : QString();
}

const OrderedJson &array(const OrderedJson &json, const char *member)
{
    // The function returns a reference, so the empty fallback must outlive the call; a local array
    // would leave it dangling.
    static const OrderedJson empty = OrderedJson::array();
    const auto found = json.find(member);
    return found != json.end() && found->is_array() ? *found : empty;
}

// NON_NULL and LIST wrap a named type: "[String!]!".
QString typeReference(const OrderedJson &type, int depth = 0)
{
    // Bounds the recursion for deeply nested input. It also ends a wrapper without an inner type:
    // NON_NULL with no ofType gives "Unknown!".
    if (!type.is_object() || depth > 16)
        return QStringLiteral("Unknown");
    const QString kind = text(type, "kind");
    const auto inner = type.find("ofType");
    // The conditional yields a temporary copy here, which the const reference keeps alive until
    // the function returns.
    const OrderedJson &of = inner != type.end() ? *inner : OrderedJson();
    if (kind == QLatin1String("NON_NULL"))
        return typeReference(of, depth + 1) + QLatin1Char('!');
    if (kind == QLatin1String("LIST"))
        return QLatin1Char('[') + typeReference(of, depth + 1) + QLatin1Char(']');
    return text(type, "name");
}

void appendDescription(QStringList &lines, const OrderedJson &json, const QString &indent)
{
    const QString description = text(json, "description");
    if (description.isEmpty())
        return;
    // The short form fits text with neither line breaks nor quotes; other text needs a block
    // string.
    if (!description.contains(QLatin1Char('\n')) && !description.contains(QLatin1Char('"'))) {
        lines.append(indent + QLatin1Char('"') + description + QLatin1Char('"'));
        return;
    }
    lines.append(indent + QStringLiteral("\"\"\""));
    // The indent put before each line is not part of the description, since GraphQL strips common
    // indentation from block strings. A triple quote in the text is escaped so that it does not
    // end the block.
    for (const QString &line : description.split(QLatin1Char('\n')))
        lines.append(indent +
                     QString(line).replace(QStringLiteral("\"\"\""), QStringLiteral("\\\"\"\"")));
    lines.append(indent + QStringLiteral("\"\"\""));
}

QString arguments(const OrderedJson &field)
{
    QStringList args;
    for (const OrderedJson &arg : array(field, "args")) {
        QString one = text(arg, "name") + QStringLiteral(": ") +
                      typeReference(arg.value("type", OrderedJson()));
        const auto value = arg.find("defaultValue");
        // Introspection gives default values already written as GraphQL literals, quotes included,
        // so the text goes in without more quoting.
        if (value != arg.end() && value->is_string())
            one += QStringLiteral(" = ") + QString::fromStdString(value->get<std::string>());
        args.append(one);
    }
    // A field without arguments gets no parentheses at all, as GraphQL does not allow an empty
    // pair.
    return args.isEmpty() ? QString()
                          : QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Returns its text with a leading space, or nothing, so callers can append it directly to a
// finished line.
QString deprecation(const OrderedJson &json)
{
    if (!json.value("isDeprecated", false))
        return QString();
    const QString reason = text(json, "deprecationReason");
    return reason.isEmpty() ? QStringLiteral(" @deprecated")
                            : QStringLiteral(" @deprecated(reason: \"%1\")").arg(reason);
}

// Carries its own leading space for the same reason: the result reads "type User implements Node &
// Entity {", or "type User {" without interfaces.
QString interfaces(const OrderedJson &type)
{
    QStringList names;
    for (const OrderedJson &interface : array(type, "interfaces"))
        names.append(text(interface, "name"));
    return names.isEmpty() ? QString()
                           : QStringLiteral(" implements ") + names.join(QStringLiteral(" & "));
}

// Appends one definition, with its description first as the syntax requires. The kind selects both
// the keyword and the member list that is read, such as possibleTypes for a union or enumValues
// for an enum.
void appendType(QStringList &lines, const OrderedJson &type)
{
    const QString kind = text(type, "kind");
    const QString name = text(type, "name");
    appendDescription(lines, type, QString());
    if (kind == QLatin1String("SCALAR")) {
        lines.append(QStringLiteral("scalar ") + name);
    } else if (kind == QLatin1String("UNION")) {
        QStringList members;
        for (const OrderedJson &member : array(type, "possibleTypes"))
            members.append(text(member, "name"));
        lines.append(
            QStringLiteral("union %1 = %2").arg(name, members.join(QStringLiteral(" | "))));
    } else if (kind == QLatin1String("ENUM")) {
        lines.append(QStringLiteral("enum %1 {").arg(name));
        for (const OrderedJson &value : array(type, "enumValues")) {
            appendDescription(lines, value, QStringLiteral("  "));
            lines.append(QStringLiteral("  ") + text(value, "name") + deprecation(value));
        }
        lines.append(QStringLiteral("}"));
    } else if (kind == QLatin1String("INPUT_OBJECT")) {
        lines.append(QStringLiteral("input %1 {").arg(name));
        for (const OrderedJson &field : array(type, "inputFields")) {
            appendDescription(lines, field, QStringLiteral("  "));
            QString line =
                QStringLiteral("  %1: %2")
                    .arg(text(field, "name"), typeReference(field.value("type", OrderedJson())));
            const auto value = field.find("defaultValue");
            if (value != field.end() && value->is_string())
                line += QStringLiteral(" = ") + QString::fromStdString(value->get<std::string>());
            lines.append(line);
        }
        lines.append(QStringLiteral("}"));
    } else {
        // Objects arrive here, and so does a kind not handled above, which is written as a type.
        const QString keyword = kind == QLatin1String("INTERFACE") ? QStringLiteral("interface")
                                                                   : QStringLiteral("type");
        lines.append(QStringLiteral("%1 %2%3 {").arg(keyword, name, interfaces(type)));
        for (const OrderedJson &field : array(type, "fields")) {
            appendDescription(lines, field, QStringLiteral("  "));
            // Passing the four texts in one arg call fills the places in a single pass, so a "%1"
            // inside a name or argument default is not replaced in turn.
            lines.append(QStringLiteral("  %1%2: %3%4")
                             .arg(text(field, "name"), arguments(field),
                                  typeReference(field.value("type", OrderedJson())),
                                  deprecation(field)));
        }
        lines.append(QStringLiteral("}"));
    }
}

// The mutex guards texts. The keys are content hashes, and an empty optional records that a text
// could not be converted, so the failure is remembered as well.
struct Cache
{
    std::mutex mutex;
    QHash<QByteArray, std::optional<QString>> texts;
};

Cache &cache()
{
    // Created on first use; the language makes that initialization safe across threads.
    static Cache shared;
    return shared;
}

} // namespace

// Returns nothing when the text is no JSON object or has no __schema object. An object with no
// types still gives a text, if only a line break.
std::optional<QString> introspectionToSDL(const QByteArray &json)
{
    const auto parsed = parseJson(json);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const OrderedJson &root = *parsed;
    const auto data = root.find("data");
    // Accepts a full response, {"data": {"__schema": ...}}, as well as its bare inner object.
    const OrderedJson &holder = data != root.end() && data->is_object() ? *data : root;
    const auto schema = holder.find("__schema");
    if (schema == holder.end() || !schema->is_object())
        return std::nullopt;

    QStringList lines;
    QStringList roots;
    for (const auto &[member, keyword] :
         {std::pair{"queryType", "query"}, std::pair{"mutationType", "mutation"},
          std::pair{"subscriptionType", "subscription"}}) {
        const auto type = schema->find(member);
        // mutationType and subscriptionType are null in schemas without such operations, and those
        // roots are left out.
        if (type != schema->end() && type->is_object() && !text(*type, "name").isEmpty())
            roots.append(
                QStringLiteral("  %1: %2").arg(QLatin1String(keyword), text(*type, "name")));
    }
    // An empty schema block is not valid GraphQL, so it is written just when a root was found.
    if (!roots.isEmpty()) {
        lines.append(QStringLiteral("schema {"));
        lines.append(roots);
        lines.append(QStringLiteral("}"));
    }
    for (const OrderedJson &type : array(*schema, "types")) {
        const QString name = text(type, "name");
        // The introspection types and the built-in scalars are part of every schema.
        if (name.startsWith(QLatin1String("__")) ||
            QStringList{"String", "Int", "Float", "Boolean", "ID"}.contains(name))
            continue;
        // The empty line separates a definition from the one before it.
        lines.append(QString());
        appendType(lines, type);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

std::optional<QString> graphQLSchemaSDL(const Document &schema)
{
    if (schema.language == DocumentLang::GraphQL)
        return schema.body;
    const QByteArray bytes = schema.body.toUtf8();
    // Keyed by content, so an edited schema misses the cache and needs no explicit invalidation,
    // and the key stays 32 bytes for a large schema.
    const QByteArray key = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    Cache &shared = cache();
    {
        // The block releases the lock before the conversion, so a large schema does not hold up
        // other callers. Two threads may then convert the same text, which costs time but gives
        // the same result.
        std::lock_guard lock(shared.mutex);
        const auto found = shared.texts.constFind(key);
        if (found != shared.texts.constEnd())
            return *found;
    }
    std::optional<QString> sdl = introspectionToSDL(bytes);
    std::lock_guard lock(shared.mutex);
    // A handful of schemas at a time is all a session shows.
    if (shared.texts.size() >= 8)
        shared.texts.clear();
    // The check before this keeps the map at eight entries at most: a ninth text empties it and
    // starts over with itself. Failed conversions are stored too.
    shared.texts.insert(key, sdl);
    return sdl;
}

} // namespace ulvo
