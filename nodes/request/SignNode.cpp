/*
 * Signs a request and passes it on. execute copies the incoming request, lets the signer chosen in
 * the property compute headers for the copy, checks and marks those headers, and merges them into
 * the copy. The signed copy goes to the Request output and the added headers alone go to the
 * OAuthHeader output. The settings live in an OptionHolder held by shared pointer, so saving, id
 * remapping and signing all work on the same options.
 */
#include "nodes/request/SignNode.h"

#include "graph/ManifestContextHolder.h"
#include "graph/NodeError.h"
#include "graph/Project.h"
#include "graph/ProjectRunner.h"
#include "nodes/request/AwsSigner.h"
#include "nodes/request/HawkSigner.h"
#include "nodes/request/HeaderValue.h"
#include "nodes/request/OAuth1Signer.h"
#include "nodes/request/RequestOptionKeys.h"
#include "nodes/request/StoredOptions.h"
#include "records/CollectionPayload.h"
#include "records/RequestPayload.h"

namespace ulvo {

namespace {

// The options that hold free text, and so may hold template tokens naming other nodes.
const QStringList kSignTextKeys = {
    SignerOptions::oauth1ConsumerKey, SignerOptions::oauth1ConsumerSecret,
    SignerOptions::oauth1Callback,    SignerOptions::oauth1Verifier,
    SignerOptions::oauth1PrivateKey,  SignerOptions::oauth1Token,
    SignerOptions::oauth1TokenSecret, SignerOptions::oauth1Nonce,
    SignerOptions::oauth1Realm,       SignerOptions::oauth1Version,
    SignerOptions::oauth1Timestamp,   SignerOptions::hawkAuthId,
    SignerOptions::hawkAuthKey,       SignerOptions::hawkUser,
    SignerOptions::hawkNonce,         SignerOptions::hawkExt,
    SignerOptions::hawkApp,           SignerOptions::hawkDlg,
    SignerOptions::hawkTimestamp,     SignerOptions::awsAccessKey,
    SignerOptions::awsSecretKey,      SignerOptions::awsRegion,
    SignerOptions::awsServiceName,    SignerOptions::awsSessionToken,
};

// Signature headers are credentials: masked when shown, sealed when stored.
bool isCredential(const QString &name)
{
    const QString key = Header::normalizedKey(name);
    return key == QLatin1String("authorization") || key == QLatin1String("x-amz-security-token");
}

} // namespace

// Each call creates its own holder; a shared one would tie the options of separate nodes together.
SignerProperyWrapper SignerProperyWrapper::makeDefault()
{
    SignerProperyWrapper wrapper;
    wrapper.optionHolder = std::make_shared<OptionHolder>();
    wrapper.optionHolder->setStoreEncrypted(true);
    return wrapper;
}

void to_json(OrderedJson &json, const SignerProperyWrapper &wrapper)
{
    json = OrderedJson{{"optionHolder", storedOptionsJson(wrapper.optionHolder)},
                       {"selectedSigner", static_cast<int>(wrapper.selectedSigner)}};
}

// Reads into a local first, so a missing member or a bad number throws before the target is
// touched.
void from_json(const OrderedJson &json, SignerProperyWrapper &wrapper)
{
    SignerProperyWrapper read;
    read.optionHolder = storedOptionsFromJson(requiredMember(json, "optionHolder"));
    const int signer = requiredMember(json, "selectedSigner").get<int>();
    // Checked before the cast because a number outside the enum would match no case in execute and
    // leave its signer pointer empty.
    if (signer < 0 || signer > 2)
        throw std::runtime_error("signer out of range");
    read.selectedSigner = SignerType(signer);
    wrapper = std::move(read);
}

SignerProperty::SignerProperty()
    : Property(PropertyKey{QStringLiteral("signernode.property")},
               SignerProperyWrapper::makeDefault())
{}

// The flag is set on the shared holder, so every copy of the wrapper that points to it sees the
// change.
void SignerProperty::prepareForSave(Project &project)
{
    value().optionHolder->setStoreEncrypted(storesSecureValuesEncrypted(project));
}

QString SignerError::localizedDescription() const
{
    if (kind == Kind::InvalidPrivateKey)
        return QStringLiteral("Invalid private key: ") + text;
    return text;
}

// Builds a separate object, so adding signature headers leaves the incoming request as it was. A
// request field that is not passed on here will be missing from what the node sends on.
std::shared_ptr<UlvoRequest> copyRequest(const UlvoRequest &request)
{
    auto copy = std::make_shared<UlvoRequest>(request.url(), request.method(), request.body(),
                                              request.headers());
    copy->setCustomMethod(request.customMethod());
    copy->setProperties(request.properties());
    copy->setCertUrl(request.certUrl());
    copy->setSendDefaultHeaders(request.sendDefaultHeaders());
    return copy;
}

// execute addresses the ports by position: 0 is the request input, 1 the Aux input, 2 the request
// output and 3 the header output. Keep the order of these calls in step with it.
SignNode::SignNode(Token token) : Node(token)
{
    addPort(PortType::Request, {PortMessageType::Request}, PortDirection::input, 1);
    addPort(PortType::Aux, {PortMessageType::Collection, PortMessageType::Document},
            PortDirection::input, 64);
    addPort(PortType::Request, {PortMessageType::Request}, PortDirection::output, 64);
    addPort(PortType::OAuthHeader, {PortMessageType::Collection}, PortDirection::output, 64);
    m_property = std::make_shared<SignerProperty>();
    addProperty(m_property);
}

NodeResult SignNode::execute(Project &project, RunDelegate *)
{
    // Reset before the run's own flag is read: a Stop in between is then seen either way.
    m_stop = false;
    if (ProjectRunner::isStopRequested())
        m_stop = true;
    // A payload without a request counts as missing input too, and either case ends the node with
    // a fatal error.
    const auto incoming = project.firstIncomingPayload<RequestPayload>(*ports().at(0));
    if (!incoming || !incoming->data())
        throw NodeError(shared_from_this(), QStringLiteral("Missing request input"),
                        ErrorLevel::Fatal);
    const UlvoCtx::ManifestEntry context =
        ManifestContextHolder::makeContext(*this, project, ports().at(1));
    // The copy fixes the signer choice for this run, but its optionHolder still points to the
    // property's own holder.
    const SignerProperyWrapper wrapper = m_property->value();

    std::unique_ptr<Signer> signer;
    switch (wrapper.selectedSigner) {
    case SignerType::AWS:
        signer = std::make_unique<UlvoAWSSigner>();
        break;
    case SignerType::Hawk:
        signer = std::make_unique<HawkSigner>();
        break;
    case SignerType::OAuth1:
        signer = std::make_unique<OAuth1Signer>();
        break;
    }

    // The copy is what gets signed: its id fixes a multipart body's boundary, so the bytes
    // hashed are the bytes the copy will send.
    const std::shared_ptr<UlvoRequest> signedRequest = copyRequest(*incoming->data());
    // The signer receives the address of m_stop, not its value, so a stop set while it works is
    // visible to it.
    QList<Header> added = signer->sign(*signedRequest, *wrapper.optionHolder, context,
                                       SigningEnvironment{m_sources, &m_stop});
    // The check runs before anything is merged or posted, so a bad header leaves both outputs
    // without a message. The error text names the header but not its value, which may be a
    // credential.
    for (Header &header : added) {
        if (!isSafeHeaderValue(header.key) || !isSafeHeaderValue(header.value)) {
            throw SignerError(SignerError::Kind::UnknownSigningError,
                              QStringLiteral("The header %1 would hold a line break or NUL "
                                             "character")
                                  .arg(header.key));
        }
        // Overwrites whatever the signer set. As the loop goes by reference, the mark reaches both
        // the request's headers and the rows built below.
        header.secure = isCredential(header.key);
    }

    QList<Header> headers = signedRequest->headers();
    // Removal must come before the append, or it would strip the new headers as well. If the
    // signer adds Authorization, an Authorization header already on the request is dropped,
    // leaving the new one; signers that do not replace leave both in place.
    if (signer->replacesExistingHeaders()) {
        headers.removeIf([&added](const Header &existing) {
            return std::any_of(added.cbegin(), added.cend(), [&existing](const Header &header) {
                return Header::normalizedKey(header.key) == Header::normalizedKey(existing.key);
            });
        });
    }
    headers.append(added);
    signedRequest->setHeaders(headers);

    QvCollection collection;
    // Holds just the headers the signer added, not those the request already had.
    for (const Header &header : added) {
        auto row = std::make_shared<QvCollectionElement>(header.key, header.value, QString());
        // The secure flag lets the row be recognised as a credential downstream: a Request node
        // turns secure rows into secure headers. Other rows keep their default flags.
        if (header.secure)
            row->setFlags({OptionFlag::enabled, OptionFlag::variable, OptionFlag::secure});
        collection.elements.append(row);
    }

    // Builds a fresh message per call, since both payload and message are moved away.
    const auto post = [&project](const std::shared_ptr<Port> &port,
                                 std::shared_ptr<const PayloadType> payload) {
        Message message;
        message.payload = std::move(payload);
        project.messageBus().post(std::move(message), port);
    };
    post(ports().at(2), std::make_shared<RequestPayload>(signedRequest));
    post(ports().at(3), std::make_shared<CollectionPayload>(std::move(collection)));

    NodeResult result;
    // Read back from the project, so both posts have to come first.
    result.messages = project.messages(*this, PortDirection::output);
    return result;
}

// Rewrites references only in the options listed in kSignTextKeys. A new free-text option must be
// added there, or its tokens would keep the old node ids.
void SignNode::remapNodeIds(const QHash<QString, QString> &newIds)
{
    remapOptionReferences(*m_property->value().optionHolder, kSignTextKeys, newIds);
}

} // namespace ulvo
