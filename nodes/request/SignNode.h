#pragma once

#include "base/Error.h"
#include "graph/Node.h"
#include "graph/Property.h"
#include "nodes/request/SigningSources.h"
#include "records/Header.h"
#include "records/ManifestEntry.h"
#include "records/OptionHolder.h"
#include "records/UlvoRequest.h"

#include <atomic>
#include <memory>

namespace ulvo {

// The signer a Sign node runs; stored as its position.
enum class SignerType : int { OAuth1 = 0, Hawk = 1, AWS = 2 };

// The Sign node's stored settings (the name is spelled so in stored files' history, and kept).
struct SignerProperyWrapper
{
    // The options of all three signers side by side; switching signers keeps the others'.
    std::shared_ptr<OptionHolder> optionHolder;
    SignerType selectedSigner = SignerType::OAuth1;

    // An empty, store-encrypted holder and OAuth 1.
    static SignerProperyWrapper makeDefault();
};

// {"optionHolder", "selectedSigner" (0-2)}, both required.
void to_json(OrderedJson &json, const SignerProperyWrapper &wrapper);
void from_json(const OrderedJson &json, SignerProperyWrapper &wrapper);

class SignerProperty : public Property<SignerProperyWrapper>
{
public:
    SignerProperty();
    // The secret keys are sealed one by one only when the project asks for it and does not
    // encrypt the whole file.
    void prepareForSave(Project &project) override;
};

// Why a signer could not sign. The runner reports it with its description at level Fatal.
class SignerError : public Error
{
public:
    enum class Kind { InvalidPrivateKey, UnknownSigningError };

    SignerError(Kind kind, QString text) : kind(kind), text(std::move(text)) {}
    // "Invalid private key: " and the text, or the text itself.
    QString localizedDescription() const override;

    Kind kind;
    QString text;
};

// What every signer is handed: the time and random sources of the run, and the stop flag that
// ends the hashing of a long body.
struct SigningEnvironment
{
    SigningSources sources;
    const std::atomic<bool> *stop = nullptr;
};

// One way of signing a request: computes the headers that carry the signature from the request
// (which it does not change), the Sign node's options and the run's variable context. Throws
// SignerError.
class Signer
{
public:
    virtual ~Signer() = default;
    // The headers to add, in the order they are to be added.
    virtual QList<Header> sign(const UlvoRequest &request, const OptionHolder &options,
                               const UlvoCtx::ManifestEntry &context,
                               const SigningEnvironment &environment) = 0;
    // Whether a returned header replaces the request's headers of the same name rather than
    // joining them (AWS signs every header, so a stale second copy would break the signature).
    virtual bool replacesExistingHeaders() const { return false; }
};

// Signs the request that reaches it with OAuth 1, Hawk or AWS Signature Version 4 and posts a
// new request carrying the signature headers (the request it was given, which the output viewer
// may be showing, is never changed), and the added headers as a collection.
class SignNode : public Node
{
public:
    explicit SignNode(Token token);

    NodeType nodeType() const override { return NodeType::Signer; }
    NodeResult execute(Project &project, RunDelegate *delegate) override;
    // Stops hashing a long body.
    void cancel() override { m_stop = true; }
    void remapNodeIds(const QHash<QString, QString> &newIds) override;

    std::shared_ptr<SignerProperty> signerProperty() const { return m_property; }
    // Replaces the clock and the random sources (tests).
    void setSigningSources(SigningSources sources) { m_sources = std::move(sources); }

private:
    std::shared_ptr<SignerProperty> m_property;
    SigningSources m_sources = SigningSources::system();
    std::atomic<bool> m_stop = false;
};

// A new request with every field of `request` (its body, options and certificate shared, a new
// id) and the same headers.
std::shared_ptr<UlvoRequest> copyRequest(const UlvoRequest &request);

} // namespace ulvo
