#pragma once

#include "graph/Node.h"
#include "graph/Property.h"
#include "nodes/request/SigningSources.h"
#include "records/ManifestEntry.h"
#include "records/OptionHolder.h"
#include "records/QvCollection.h"
#include "records/UlvoRequest.h"

#include <atomic>
#include <memory>

namespace ulvo {

// The scheme an Auth node builds its Authorization header for; stored as its position.
enum class AuthType : int { Basic = 0, Digest = 1, BearerToken = 2 };

// The hash of the Digest scheme; stored as its position.
enum class DigestAuthAlgo : int {
    MD5 = 0,
    MD5Sess = 1,
    SHA256 = 2,
    SHA256Sess = 3,
    SHA512256 = 4,
    SHA512256Sess = 5,
};

struct AuthPropertyWrapper
{
    // Every setting of every scheme; shared with the panel that edits it.
    std::shared_ptr<OptionHolder> optionHolder;
    AuthType selectedScheme = AuthType::Basic;

    // Basic, and a store-encrypted holder with "auth.options.basic.encoding" "4" (UTF-8) and
    // "auth.options.difest.algo" "0" (MD5).
    static AuthPropertyWrapper makeDefault();
};

// {"optionHolder", "selectedScheme" (0-2)}, both required.
void to_json(OrderedJson &json, const AuthPropertyWrapper &wrapper);
void from_json(const OrderedJson &json, AuthPropertyWrapper &wrapper);

class AuthProperty : public Property<AuthPropertyWrapper>
{
public:
    AuthProperty();
    // Secure values (the passwords, a token the user marked) are sealed one by one only when
    // the project asks for it and does not encrypt the whole file.
    void prepareForSave(Project &project) override;
};

// A scheme could not build its header from the settings it was given.
struct AuthError
{
    QString message;
};

// One authentication scheme: builds the Authorization header from the node's settings, the
// run's variable context and, for Digest, the request and the challenge that reached the node.
class Auth
{
public:
    virtual ~Auth() = default;
    // The header value.
    virtual Result<QString, AuthError> makeHeaderValue(const OptionHolder &options,
                                                       const UlvoCtx::ManifestEntry &context,
                                                       const UlvoRequest *request,
                                                       const QvCollection *headers) = 0;
};

// The one-row collection an Auth node posts: "Authorization" and `value`, marked secure so the
// request that takes it masks and seals it.
QvCollection authorizationCollection(const QString &value);

// Builds an Authorization header (Basic, Bearer token or Digest) and posts it as a one-row
// collection, for a Request node's Headers input. It never changes a request.
class AuthNode : public Node
{
public:
    explicit AuthNode(Token token);

    NodeType nodeType() const override { return NodeType::Auth; }
    // A scheme that cannot build its header throws a NodeError of level Warning (the run goes
    // on) and the node posts nothing.
    NodeResult execute(Project &project, RunDelegate *delegate) override;
    // Stops hashing a body for Digest's auth-int.
    void cancel() override { m_stop = true; }
    void remapNodeIds(const QHash<QString, QString> &newIds) override;

    std::shared_ptr<AuthProperty> authProperty() const { return m_property; }
    // Replaces the clock and the random sources (tests).
    void setSigningSources(SigningSources sources) { m_sources = std::move(sources); }

private:
    std::shared_ptr<AuthProperty> m_property;
    SigningSources m_sources = SigningSources::system();
    std::atomic<bool> m_stop = false;
};

} // namespace ulvo
