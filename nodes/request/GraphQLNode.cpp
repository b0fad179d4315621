/*
 * Composes a GraphQL request from stored query and variables documents and posts it in two forms,
 * a JSON body and a parameter collection. A run resolves the template tokens against the context
 * built from the Aux input, takes the operation name from the options, parses the variables and
 * then encodes both outputs from the same resolved query. Variables that do not parse lead to a
 * warning and a body without them, not to a failed run. The JSON functions store and restore the
 * settings, and remapNodeIds rewrites the node references held in the texts.
 */
#include "nodes/request/GraphQLNode.h"

#include "base/JsonText.h"
#include "graph/ManifestContextHolder.h"
#include "graph/Project.h"
#include "graph/RunDelegate.h"
#include "nodes/request/RequestOptionKeys.h"
#include "nodes/request/StoredOptions.h"
#include "records/CollectionPayload.h"
#include "records/ContextVariableProcessor.h"
#include "records/DocumentPayload.h"
#include "records/VariableTokenizer.h"

#include <QLoggingCategory>

namespace ulvo {

namespace {

Q_LOGGING_CATEGORY(graphqlLog, "ulvo.graphql")

Document documentFromJson(const OrderedJson &json)
{
    // JSON conversion functions return nothing, so an error result is turned into an exception
    // here for the caller to catch.
    auto document = Document::fromJson(json);
    if (!document)
        throw std::runtime_error(document.error().message().toStdString());
    return *document;
}

// The text a token's value takes inside the variables' JSON (see resolveGraphQLTemplates).
QString jsonLiteral(const QString &value, bool insideString)
{
    // dump adds the quotes and escapes. For a"b it gives "a\"b"; inside a string the outer quotes
    // are cut off, because the surrounding text already has them.
    const std::string quoted = OrderedJson(toStdString(value)).dump();
    if (insideString)
        return toQString(quoted.substr(1, quoted.size() - 2));
    // Outside a string, 5 or {"a":1} goes in unchanged as a JSON value, while hello does not parse
    // and becomes "hello".
    if (parseJson(value.toUtf8()))
        return value;
    return toQString(quoted);
}

// Copies the text around the tokens while tracking whether each token stands inside a JSON string.
// In {"n": T, "s": "x T"} two quotes precede the first T, which is outside, and five precede the
// second, which is inside. The single pass relies on tokens coming in ascending order without
// overlap.
QString substituteJsonLiterals(const QString &text, const UlvoCtx::ManifestEntry &context)
{
    const QList<Ulvo::Variable> tokens = Ulvo::VariableTokenizer().tokens(text);
    QString result;
    // copied marks the end of the source text already in the result, scanned the end of the text
    // already searched for quotes; they part when a token stays unresolved.
    qsizetype copied = 0;
    qsizetype scanned = 0;
    bool inString = false;
    bool escaped = false;
    for (const Ulvo::Variable &token : tokens) {
        for (; scanned < token.range.location; ++scanned) {
            const QChar c = text.at(scanned);
            // The character after a backslash is consumed here, so \" inside a string does not end
            // it.
            if (escaped)
                escaped = false;
            else if (inString && c == QLatin1Char('\\'))
                escaped = true;
            else if (c == QLatin1Char('"'))
                inString = !inString;
        }
        // Jumps over the token itself, so quotes in it do not count. Quotes in the inserted value
        // do not count either, since the scan reads the source text alone.
        scanned = token.range.location + token.range.length;
        QString path = token.path;
        // Makes an index a path segment of its own: items[0].id becomes items.[0].id.
        path.replace(QLatin1Char('['), QLatin1String(".["));
        const UlvoCtx::ManifestEntry *entry = ContextVariableProcessor::lookup(path, context);
        const std::optional<QString> value =
            entry ? ContextVariableProcessor::stringValue(*entry) : std::nullopt;
        // copied is left where it is, so the next append carries the unresolved token along as it
        // was written.
        if (!value)
            continue;
        result += QStringView(text).mid(copied, token.range.location - copied);
        result += jsonLiteral(*value, inString);
        copied = scanned;
    }
    result += QStringView(text).mid(copied);
    return result;
}

} // namespace

void to_json(OrderedJson &json, const GraphQLQuery &query)
{
    json = OrderedJson::object();
    if (query.operationName)
        json["operationName"] = toStdString(*query.operationName);
    json["query"] = query.query.toJson();
    json["variables"] = query.variables.toJson();
}

void from_json(const OrderedJson &json, GraphQLQuery &query)
{
    // Read into a local value first, so an exception from a required member leaves the target
    // untouched. A missing or null operation name is accepted as none.
    GraphQLQuery read;
    if (json.is_object() && json.contains("operationName") && !json.at("operationName").is_null())
        read.operationName = toQString(json.at("operationName").get<std::string>());
    read.query = documentFromJson(requiredMember(json, "query"));
    read.variables = documentFromJson(requiredMember(json, "variables"));
    query = std::move(read);
}

void to_json(OrderedJson &json, const GraphQLNodePropertyWrapper &wrapper)
{
    json = OrderedJson{{"options", storedOptionsJson(wrapper.options)},
                       {"queryHolder", wrapper.queryHolder}};
}

void from_json(const OrderedJson &json, GraphQLNodePropertyWrapper &wrapper)
{
    GraphQLNodePropertyWrapper read;
    read.options = storedOptionsFromJson(requiredMember(json, "options"));
    read.queryHolder = requiredMember(json, "queryHolder").get<GraphQLQuery>();
    wrapper = std::move(read);
}

GraphQLNodeProperty::GraphQLNodeProperty()
    : Property(PropertyKey{QStringLiteral("graphqlnode.property")}, GraphQLNodePropertyWrapper{})
{}

GraphQLQuery resolveGraphQLTemplates(const GraphQLQuery &query,
                                     const UlvoCtx::ManifestEntry &context)
{
    GraphQLQuery resolved;
    resolved.query.body = ContextVariableProcessor::substitute(query.query.body, context);
    // The variables need their own substitution because a plain one could put unescaped quotes or
    // bare words into the JSON.
    resolved.variables.body = substituteJsonLiterals(query.variables.body, context);
    return resolved;
}

Result<std::optional<OrderedJson>, GraphQLQueryError>
parseGraphQLVariables(const GraphQLQuery &query)
{
    const QString text = query.variables.body.trimmed();
    if (text.isEmpty())
        return std::optional<OrderedJson>();
    auto json = parseJson(text.toUtf8());
    if (!json) {
        qCInfo(graphqlLog, "There was an issue processing the variables for the graphql query");
        return GraphQLQueryError::InvalidVariableJson;
    }
    // Text such as [1,2] is valid JSON but cannot name variables, so it counts as absent and not
    // as an error.
    if (!json->is_object())
        return std::optional<OrderedJson>();
    return json;
}

QString encodeGraphQLPostBody(const GraphQLQuery &query,
                              const std::optional<OrderedJson> &variables)
{
    OrderedJson body{{"query", toStdString(query.query.body)}};
    if (query.operationName)
        body["operationName"] = toStdString(*query.operationName);
    if (variables)
        body["variables"] = *variables;
    return toQString(body.dump(2, ' ', false, OrderedJson::error_handler_t::replace));
}

QvCollection buildGraphQLGetParameters(const GraphQLQuery &query)
{
    QvCollection parameters;
    const auto add = [&parameters](const QString &key, const QString &value) {
        parameters.elements.append(std::make_shared<QvCollectionElement>(key, value, QString()));
    };
    // Takes the variables as text, not as parsed JSON, so their own formatting is kept and text
    // that failed to parse is passed on too.
    add(QStringLiteral("query"), query.query.body);
    add(QStringLiteral("variables"),
        query.variables.body.trimmed().isEmpty() ? QStringLiteral("{}") : query.variables.body);
    if (query.operationName && !query.operationName->trimmed().isEmpty())
        add(QStringLiteral("operationName"), *query.operationName);
    return parameters;
}

GraphQLNode::GraphQLNode(Token token) : Node(token)
{
    // execute finds its ports by position: 1 is Aux, 2 the body and 3 the parameters. Adding or
    // moving a port means changing those numbers.
    addPort(PortType::Schema, {PortMessageType::Document}, PortDirection::input, 1);
    addPort(PortType::Aux, {PortMessageType::Collection, PortMessageType::Document},
            PortDirection::input, 64);
    addPort(PortType::Document, {PortMessageType::Document}, PortDirection::output, 64);
    addPort(PortType::Parameters, {PortMessageType::Collection}, PortDirection::output, 64);
    m_property = std::make_shared<GraphQLNodeProperty>();
    addProperty(m_property);
}

NodeResult GraphQLNode::execute(Project &project, RunDelegate *delegate)
{
    const GraphQLNodePropertyWrapper wrapper = m_property->value();
    const UlvoCtx::ManifestEntry context =
        ManifestContextHolder::makeContext(*this, project, ports().at(1));

    GraphQLQuery resolved = resolveGraphQLTemplates(wrapper.queryHolder, context);
    // Must follow the template step, whose result carries no operation name, and precede the
    // encoding of both outputs.
    resolved.operationName =
        wrapper.options->resolvedString(GraphQLOptions::operationName, context, true);

    const auto variables = parseGraphQLVariables(resolved);
    // The run goes on after the warning; the body below is then encoded with no variables member.
    if (!variables && delegate) {
        delegate->printIssue(QStringLiteral("There was an error in the provided variables JSON"),
                             ErrorLevel::Warning, shared_from_this(), std::nullopt);
    }
    const QString body =
        encodeGraphQLPostBody(resolved, variables ? variables.value() : std::nullopt);

    const auto post = [&project](const std::shared_ptr<Port> &port,
                                 std::shared_ptr<const PayloadType> payload) {
        Message message;
        message.payload = std::move(payload);
        project.messageBus().post(std::move(message), port);
    };
    post(ports().at(2), std::make_shared<DocumentPayload>(
                            Document(DocumentLang::JSON, body, StringEncoding::utf8)));
    post(ports().at(3), std::make_shared<CollectionPayload>(buildGraphQLGetParameters(resolved)));

    NodeResult result;
    result.messages = project.messages(*this, PortDirection::output);
    return result;
}

void GraphQLNode::remapNodeIds(const QHash<QString, QString> &newIds)
{
    // Works on a copy and stores it in one setValue at the end, so the property is not seen with
    // just some of its texts rewritten. The copy still shares the OptionHolder, which is held by
    // pointer.
    GraphQLNodePropertyWrapper wrapper = m_property->value();
    GraphQLQuery &query = wrapper.queryHolder;
    query.query.body = remapNodeReferences(query.query.body, newIds);
    query.variables.body = remapNodeReferences(query.variables.body, newIds);
    if (query.operationName)
        query.operationName = remapNodeReferences(*query.operationName, newIds);
    m_property->setValue(std::move(wrapper));
}

} // namespace ulvo
