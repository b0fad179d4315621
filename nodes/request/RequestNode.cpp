/*
 * Turns a node's stored settings and the messages on its input ports into one request, posted on
 * the output port. execute takes the body, builds the variable context, then the URL, then the
 * headers, and posts last, so a bad URL or header throws before anything is sent on.
 * buildRequestURL and the two collect methods read the message bus without changing the node. The
 * JSON functions save and load the settings, and remapNodeIds rewrites the URL's node references.
 */
#include "nodes/request/RequestNode.h"

#include "graph/ManifestContextHolder.h"
#include "graph/NodeError.h"
#include "graph/Project.h"
#include "nodes/request/HeaderValue.h"
#include "nodes/request/RequestOptionKeys.h"
#include "nodes/request/RequestUrl.h"
#include "nodes/request/StoredOptions.h"
#include "records/CollectionPayload.h"
#include "records/ContextVariableProcessor.h"
#include "records/GlobalSettings.h"
#include "records/MediaPayload.h"
#include "records/RequestPayload.h"
#include "transfer/UlvoRequestTransfer.h"

#include <algorithm>

namespace ulvo {

namespace {

const QString kPropertyKey = QStringLiteral("requestnode.property");

// Any stored value other than 0 means https. The setting is read on every call, so a change
// applies to the next URL built.
bool defaultSchemeIsHttps()
{
    return GlobalSettings::shared().options()->intValue(
               QStringLiteral("global.options.network.defaultURLScheme")) != 0;
}

// "Invalid URL" with what it takes to mend it: the URL as it reads once its variables are filled
// in (the default scheme added, the password and the values of secure variables masked) and each
// variable that named nothing.
QString invalidUrlMessage(const RequestPropertyWrapper &wrapper,
                          const UlvoCtx::ManifestEntry &context, QStringList secrets)
{
    QString text = wrapper.url.trimmed();
    QStringList unresolved;
    if (OptionFlag::has(wrapper.fieldFlags, OptionFlag::variable)) {
        // Unresolved names are collected from the original text, before substitution replaces it.
        unresolved = ManifestContextHolder::unresolvedVariables(text, context);
        text = ContextVariableProcessor::substitute(text, context);
    }
    // Longest first, so a secret that holds another is masked whole.
    std::sort(secrets.begin(), secrets.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &secret : secrets)
        text.replace(secret, maskedSecret);
    QString message = QStringLiteral("Invalid URL \"") +
                      withMaskedPassword(withDefaultScheme(text, defaultSchemeIsHttps())) +
                      QLatin1Char('"');
    if (!unresolved.isEmpty())
        message += QStringLiteral(": ") + unresolved.join(QStringLiteral("; "));
    return message;
}

} // namespace

// The options stored as "1" are read back in execute through boolValue, so both start switched on.
// The variable flag makes buildRequestURL fill in variables.
RequestPropertyWrapper RequestPropertyWrapper::makeDefault()
{
    RequestPropertyWrapper wrapper;
    wrapper.options = std::make_shared<OptionHolder>();
    wrapper.options->setStoreEncrypted(true);
    wrapper.options->setString(QStringLiteral("1"), RequestOptions::inferContentType);
    wrapper.options->setString(QStringLiteral("1"), RequestOptions::sendDefaultHeaders);
    wrapper.fieldFlags = {OptionFlag::variable, OptionFlag::autoPair};
    return wrapper;
}

void to_json(OrderedJson &json, const RequestPropertyWrapper &wrapper)
{
    OrderedJson flags = OrderedJson::array();
    for (const OptionFlag flag : wrapper.fieldFlags)
        flags.push_back(flag.rawValue());
    // These four names are the ones from_json asks for, so a change here needs the same change
    // there.
    json = OrderedJson{{"options", storedOptionsJson(wrapper.options)},
                       {"url", toStdString(wrapper.url)},
                       {"method", static_cast<int>(wrapper.method)},
                       {"fieldFlags", std::move(flags)}};
}

void from_json(const OrderedJson &json, RequestPropertyWrapper &wrapper)
{
    // Everything is read into a local value and moved over at the end, so a throw part-way leaves
    // the caller's wrapper as it was.
    RequestPropertyWrapper read;
    read.options = storedOptionsFromJson(requiredMember(json, "options"));
    read.url = toQString(requiredMember(json, "url").get<std::string>());
    const auto method = qvHttpMethodFromRawValue(requiredMember(json, "method").get<int>());
    if (!method)
        throw std::runtime_error("method out of range");
    read.method = *method;
    for (const auto &flag : requiredMember(json, "fieldFlags"))
        read.fieldFlags.append(OptionFlag(flag.get<int>()));
    wrapper = std::move(read);
}

RequestNodeProperty::RequestNodeProperty()
    : Property(PropertyKey{kPropertyKey}, RequestPropertyWrapper::makeDefault())
{}

RequestNode::RequestNode(Token token) : Node(token)
{
    setDocumentationId(QStringLiteral("request"));
    // Other methods dereference the result of port() for Body, Parameters and Headers without a
    // null check, so these ports must exist from construction on.
    addPort(PortType::Body,
            {PortMessageType::Document, PortMessageType::File, PortMessageType::Form,
             PortMessageType::Collection, PortMessageType::Payload},
            PortDirection::input, 1);
    addPort(PortType::Parameters, {PortMessageType::Collection}, PortDirection::input, 1);
    addPort(PortType::Headers, {PortMessageType::Collection}, PortDirection::input, 1);
    addPort(PortType::Aux, {PortMessageType::Collection, PortMessageType::Document},
            PortDirection::input, 64);
    addPort(PortType::Request, {PortMessageType::Request}, PortDirection::output, 64);
    // The member and the node's property list share one object, so a value set through either is
    // what execute reads.
    m_property = std::make_shared<RequestNodeProperty>();
    addProperty(m_property);
}

// Returns the first port that matches both type and direction, or null when there is none.
std::shared_ptr<Port> RequestNode::port(PortType type, PortDirection direction) const
{
    for (const auto &candidate : ports()) {
        if (candidate->portType() == type && candidate->direction() == direction)
            return candidate;
    }
    return nullptr;
}

QString RequestNode::typeDescription() const
{
    // Shows the URL as stored, with its variables not filled in.
    return m_property->value().url;
}

Result<QUrl, RequestNodeURLError>
RequestNode::buildRequestURL(const Project &project, const UlvoCtx::ManifestEntry &context) const
{
    const RequestPropertyWrapper wrapper = m_property->value();
    QString text = wrapper.url.trimmed();
    if (OptionFlag::has(wrapper.fieldFlags, OptionFlag::variable))
        text = ContextVariableProcessor::substitute(text, context);
    // Tested after substitution, so a URL made of a single variable that turns out empty is
    // reported as empty, not invalid.
    if (text.isEmpty())
        return RequestNodeURLError::URLEmpty;

    // The typed text is encoded before the scheme is added; the Parameters port's pairs are handed
    // over separately and unencoded.
    const QString encoded = withDefaultScheme(encodeUrlText(text), defaultSchemeIsHttps());
    const auto url = makeRequestUrl(encoded, collectQueryParameters(project));
    if (!url)
        return RequestNodeURLError::InvalidURL;
    return *url;
}

QList<std::pair<QString, QString>> RequestNode::collectQueryParameters(const Project &project) const
{
    QList<std::pair<QString, QString>> parameters;
    // Maps a name to its index in parameters. Entries are only appended or overwritten in place,
    // so the indexes stay valid.
    QHash<QString, qsizetype> positions;
    for (const Message &message : project.messageBus().messages(
             *port(PortType::Parameters, PortDirection::input), project)) {
        const auto *collection = dynamic_cast<const CollectionPayload *>(message.payload.get());
        if (!collection)
            continue;
        // Fresh for each message, which is what separates a repeat within one collection from one
        // in a later message. With a=1, b=2, a=3 in the first message and a=9, c=4 in the second,
        // the result is a=3, b=2, c=4: the earlier message keeps a.
        QSet<QString> seenInThisMessage;
        for (const auto &row : collection->data().elements) {
            // A row's alias, when it has one, is the name that is sent and compared for repeats.
            const QString name = row->keyAlias().value_or(row->key());
            const auto known = positions.constFind(name);
            if (known == positions.constEnd()) {
                positions.insert(name, parameters.size());
                seenInThisMessage.insert(name);
                parameters.append({name, row->value()});
            } else if (seenInThisMessage.contains(name)) {
                // Within one collection a later row replaces an earlier one.
                parameters[*known].second = row->value();
            }
        }
    }
    return parameters;
}

QList<Header> RequestNode::collectRequestHeaders(const Project &project) const
{
    QList<Header> headers;
    for (const Message &message :
         project.messageBus().messages(*port(PortType::Headers, PortDirection::input), project)) {
        const auto *collection = dynamic_cast<const CollectionPayload *>(message.payload.get());
        if (!collection)
            continue;
        // Unlike query parameters, repeated names are all kept, in message and row order. The
        // secure flag travels with each header.
        for (const auto &row : collection->data().elements)
            headers.append(Header{row->key(), row->value(), row->hasFlag(OptionFlag::secure)});
    }
    return headers;
}

NodeResult RequestNode::execute(Project &project, RunDelegate *)
{
    // Handed to NodeError to identify the node; shared_from_this requires the node to be owned by
    // a shared_ptr.
    const auto self = shared_from_this();

    std::shared_ptr<const PayloadType> body;
    const QList<Message> bodyMessages =
        project.messageBus().messages(*port(PortType::Body, PortDirection::input), project);
    // Only the first body message is used, and with none the body stays null.
    if (!bodyMessages.isEmpty()) {
        body = bodyMessages.first().payload;
        // Converted at once, so the Content-Type step below and the request both see the document
        // or file payload, not the media wrapper.
        if (const auto *media = dynamic_cast<const MediaPayload *>(body.get()))
            body = media->asDocumentOrFilePayload();
    }

    // Made before the URL and the custom method, which both take their variable values from it.
    const UlvoCtx::ManifestEntry context = ManifestContextHolder::makeContext(
        *this, project, port(PortType::Aux, PortDirection::input));

    const auto url = buildRequestURL(project, context);
    if (!url && url.error() == RequestNodeURLError::URLEmpty)
        throw NodeError(self, QStringLiteral("URL was not provided"), ErrorLevel::Stop);
    // Only InvalidURL is left here. The secret values are fetched on this path alone, to be masked
    // in the message.
    if (!url) {
        const auto aux = port(PortType::Aux, PortDirection::input);
        throw NodeError(self,
                        invalidUrlMessage(m_property->value(), context,
                                          ManifestContextHolder::secretValues(project, aux)),
                        ErrorLevel::Stop);
    }

    const RequestPropertyWrapper wrapper = m_property->value();
    QList<Header> headers = collectRequestHeaders(project);
    for (const Header &header : headers) {
        if (!isSafeHeaderValue(header.key) || !isSafeHeaderValue(header.value)) {
            // simplified() turns line breaks in the name into blanks, so the message itself stays
            // on one line.
            throw NodeError(self,
                            QStringLiteral("The header \"%1\" holds a line break or NUL character")
                                .arg(header.key.simplified()),
                            ErrorLevel::Stop);
        }
    }
    if (wrapper.options->boolValue(RequestOptions::inferContentType)) {
        // A Content-Type from the Headers port wins. The body's own headers are added only when
        // none was named, compared by normalized key, and a null body simply fails the cast.
        const bool named = std::any_of(headers.cbegin(), headers.cend(), [](const Header &h) {
            return Header::normalizedKey(h.key) == QLatin1String("content-type");
        });
        if (!named) {
            if (const auto *headerPayload = dynamic_cast<const HeaderPayload *>(body.get()))
                headers.append(headerPayload->headers());
        }
    }

    auto request = std::make_shared<UlvoRequest>(url.value(), wrapper.method, body, headers);
    request->setCustomMethod(
        wrapper.options->resolvedString(RequestOptions::customMethod, context, true));
    request->setSendDefaultHeaders(wrapper.options->boolValue(RequestOptions::sendDefaultHeaders));

    const auto output = port(PortType::Request, PortDirection::output);
    Message message;
    // The request is moved into its payload here, so its settings have to be made above.
    message.payload = std::make_shared<RequestPayload>(std::move(request));
    project.messageBus().post(std::move(message), output);

    NodeResult result;
    // Read after the post, so that the result can include the message just sent.
    result.messages = project.messages(*this, PortDirection::output);
    return result;
}

void RequestNode::remapNodeIds(const QHash<QString, QString> &newIds)
{
    // Works on a copy and sets it back whole, so the property changes in one step and the other
    // settings are carried over.
    RequestPropertyWrapper wrapper = m_property->value();
    wrapper.url = remapNodeReferences(wrapper.url, newIds);
    m_property->setValue(std::move(wrapper));
}

} // namespace ulvo
