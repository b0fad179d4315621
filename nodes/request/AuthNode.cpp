/*
 * Turns the settings of an Auth node into one Authorization row and posts it on the node's output.
 * execute() picks the Auth object for the selected scheme, gives it the options, the variable
 * context and whatever request and headers arrived, and checks the text it returns before posting.
 * The settings travel in an AuthPropertyWrapper, whose copies share one option holder. The JSON
 * functions store and read that wrapper, and remapNodeIds() rewrites the node references inside
 * its texts.
 */
#include "nodes/request/AuthNode.h"

#include "graph/ManifestContextHolder.h"
#include "graph/NodeError.h"
#include "graph/Project.h"
#include "graph/ProjectRunner.h"
#include "nodes/request/BasicAuth.h"
#include "nodes/request/DigestAuth.h"
#include "nodes/request/HeaderValue.h"
#include "nodes/request/RequestOptionKeys.h"
#include "nodes/request/StoredOptions.h"
#include "records/CollectionPayload.h"
#include "records/RequestPayload.h"

namespace ulvo {

namespace {

// The settings whose values may hold template tokens, and so references to other nodes.
const QStringList kAuthTextKeys = {
    AuthOptions::basicUsername,  AuthOptions::basicPassword,    AuthOptions::digestUsername,
    AuthOptions::digestPassword, AuthOptions::digestRealm,      AuthOptions::digestQop,
    AuthOptions::digestNonce,    AuthOptions::digestNonceCount, AuthOptions::digestCnonce,
    AuthOptions::digestOpaque,   AuthOptions::bearerToken,
};

} // namespace

// Each call makes its own holder, so two new nodes do not share options. The numbers are stored as
// text; BasicAuth reads the encoding back with intValue(), which turns "4" into 4.
AuthPropertyWrapper AuthPropertyWrapper::makeDefault()
{
    AuthPropertyWrapper wrapper;
    wrapper.optionHolder = std::make_shared<OptionHolder>();
    wrapper.optionHolder->setStoreEncrypted(true);
    wrapper.optionHolder->setString(QStringLiteral("4"), AuthOptions::basicEncoding);
    wrapper.optionHolder->setString(QStringLiteral("0"), AuthOptions::digestAlgorithm);
    return wrapper;
}

void to_json(OrderedJson &json, const AuthPropertyWrapper &wrapper)
{
    json = OrderedJson{{"optionHolder", storedOptionsJson(wrapper.optionHolder)},
                       {"selectedScheme", static_cast<int>(wrapper.selectedScheme)}};
}

void from_json(const OrderedJson &json, AuthPropertyWrapper &wrapper)
{
    // Everything is read into a local wrapper first, so a missing member or a bad value throws
    // while the caller's wrapper is still unchanged.
    AuthPropertyWrapper read;
    read.optionHolder = storedOptionsFromJson(requiredMember(json, "optionHolder"));
    const int scheme = requiredMember(json, "selectedScheme").get<int>();
    // Checked before the cast to AuthType: a stored 3 would match no case in AuthNode::execute()
    // and leave its scheme pointer null.
    if (scheme < 0 || scheme > 2)
        throw std::runtime_error("scheme out of range");
    read.selectedScheme = AuthType(scheme);
    wrapper = std::move(read);
}

AuthProperty::AuthProperty()
    : Property(PropertyKey{QStringLiteral("authNode.property")}, AuthPropertyWrapper::makeDefault())
{}

void AuthProperty::prepareForSave(Project &project)
{
    value().optionHolder->setStoreEncrypted(storesSecureValuesEncrypted(project));
}

QvCollection authorizationCollection(const QString &value)
{
    auto row =
        std::make_shared<QvCollectionElement>(QStringLiteral("Authorization"), value, QString());
    row->setFlags({OptionFlag::enabled, OptionFlag::variable, OptionFlag::secure});
    QvCollection collection;
    collection.elements.append(row);
    return collection;
}

// The order of these calls matters, because execute() finds the ports by position: 0 is the
// request, 1 the headers, 2 the auxiliary input and 3 the output. A port added in between shifts
// the later ones.
AuthNode::AuthNode(Token token) : Node(token)
{
    addPort(PortType::Request, {PortMessageType::Request}, PortDirection::input, 1);
    addPort(PortType::Headers, {PortMessageType::Collection}, PortDirection::input, 1);
    addPort(PortType::Aux, {PortMessageType::Collection, PortMessageType::Document},
            PortDirection::input, 64);
    addPort(PortType::Headers, {PortMessageType::Collection}, PortDirection::output, 64);
    m_property = std::make_shared<AuthProperty>();
    addProperty(m_property);
}

NodeResult AuthNode::execute(Project &project, RunDelegate *)
{
    // Reset before the run's own flag is read: a Stop in between is then seen either way.
    m_stop = false;
    if (ProjectRunner::isStopRequested())
        m_stop = true;
    const UlvoCtx::ManifestEntry context =
        ManifestContextHolder::makeContext(*this, project, ports().at(2));
    // This copies the selected scheme but only the pointer to the options. The copy keeps the
    // holder alive until the run is over.
    const AuthPropertyWrapper wrapper = m_property->value();

    // The two payload variables must live as long as the plain pointers taken from them below. An
    // input that delivered nothing gives a null pointer, which is passed on to the scheme as it
    // is.
    const auto requestPayload = project.firstIncomingPayload<RequestPayload>(*ports().at(0));
    const auto headersPayload = project.firstIncomingPayload<CollectionPayload>(*ports().at(1));
    const UlvoRequest *request = requestPayload ? requestPayload->data().get() : nullptr;
    const QvCollection *headers = headersPayload ? &headersPayload->data() : nullptr;

    std::unique_ptr<Auth> scheme;
    switch (wrapper.selectedScheme) {
    case AuthType::BearerToken:
        scheme = std::make_unique<BearerTokenAuth>();
        break;
    case AuthType::Digest:
        // Digest receives the address of m_stop rather than its value, so a cancel() during the
        // run reaches it.
        scheme = std::make_unique<DigestAuth>(m_sources, &m_stop);
        break;
    case AuthType::Basic:
        scheme = std::make_unique<BasicAuth>();
        break;
    }

    auto value = scheme->makeHeaderValue(*wrapper.optionHolder, context, request, headers);
    // Applies to every scheme, since variables can bring in unexpected text. A token that resolves
    // to "abc", a line break and "X: 1" would otherwise put a second line into the header block.
    // Replacing the value with an AuthError sends it down the same path as a scheme's own failure.
    if (value && !isSafeHeaderValue(value.value()))
        value = AuthError{QStringLiteral("The header value holds a line break or NUL character")};
    if (!value)
        throw NodeError(shared_from_this(), value.error().message, ErrorLevel::Warning);

    const auto output = ports().at(3);
    Message message;
    message.payload = std::make_shared<CollectionPayload>(authorizationCollection(value.value()));
    project.messageBus().post(std::move(message), output);
    NodeResult result;
    // Read from the project after the post, as the local message has been moved away by then.
    result.messages = project.messages(*this, PortDirection::output);
    return result;
}

// Only the settings listed in kAuthTextKeys are rewritten. A new setting that may hold template
// tokens has to be added there, or its references keep the old node ids.
void AuthNode::remapNodeIds(const QHash<QString, QString> &newIds)
{
    remapOptionReferences(*m_property->value().optionHolder, kAuthTextKeys, newIds);
}

} // namespace ulvo
