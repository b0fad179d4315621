#pragma once

#include "graph/Node.h"
#include "graph/NodeFactory.h"
#include "graph/Project.h"
#include "records/OptionHolder.h"

#include <memory>

namespace ulvo::test {

// Node kinds for the file tests; the real kinds live in their families' libraries, and the core
// registers none. Hash and Auth are registered by registerTestKinds(); Task never is, so it stands
// for a kind this build cannot make.

// A pass-through step: a Document input taking many links, a Document output, and a text property.
class StepNode : public Node
{
public:
    explicit StepNode(Token token) : Node(token)
    {
        addPort(PortType::Input, {PortMessageType::Document}, PortDirection::input, 64);
        addPort(PortType::Output, {PortMessageType::Document}, PortDirection::output, 64);
        addProperty(std::make_shared<StringProperty>(
            PropertyKey{QStringLiteral("hashnode.property")}, QStringLiteral("sha256")));
    }
    NodeType nodeType() const override { return NodeType::Hash; }

    std::shared_ptr<Port> input() const { return ports().at(0); }
    std::shared_ptr<Port> output() const { return ports().at(1); }
};

// The stored options of an authentication node: an option holder whose secure values are sealed
// exactly when the project asks for sealed secure values without encrypting the whole file.
class SecureOptionsProperty : public PropertyProtocol
{
public:
    SecureOptionsProperty()
        : PropertyProtocol(PropertyKey{QStringLiteral("auth.property")}),
          options(std::make_shared<OptionHolder>())
    {}

    std::optional<QString> encodedValue() const override
    {
        auto json = options->toJson();
        if (!json)
            return std::nullopt;
        return QString::fromUtf8(compactJson(*json));
    }
    bool setEncodedValue(const QString &text) override
    {
        const auto json = parseJson(text.toUtf8());
        if (!json)
            return false;
        auto decoded = OptionHolder::fromJson(*json);
        if (!decoded)
            return false;
        options = std::move(decoded).value();
        return true;
    }
    void prepareForSave(Project &project) override
    {
        const auto projectOptions = project.options();
        options->setStoreEncrypted(
            projectOptions->boolValue(
                QStringLiteral("project.options.secureValuesStoreEncrypted")) &&
            !projectOptions->boolValue(QStringLiteral("project.options.storeEncrypted")));
    }

    std::shared_ptr<OptionHolder> options;
};

class AuthNode : public Node
{
public:
    explicit AuthNode(Token token) : Node(token)
    {
        addPort(PortType::Request, {PortMessageType::Request}, PortDirection::input, 1);
        addPort(PortType::Request, {PortMessageType::Request}, PortDirection::output, 8);
        addProperty(secure);
    }
    NodeType nodeType() const override { return NodeType::Auth; }

    std::shared_ptr<SecureOptionsProperty> secure = std::make_shared<SecureOptionsProperty>();
};

inline void registerTestKinds()
{
    NodeFactory::registerKind(NodeType::Hash, [] { return Node::make<StepNode>(); });
    NodeFactory::registerKind(NodeType::Auth, [] { return Node::make<AuthNode>(); });
}

inline std::shared_ptr<StepNode> addStep(Project &project, const QString &id)
{
    auto node = Node::make<StepNode>();
    node->setId(id);
    project.insert(node);
    return node;
}

inline void addLink(Project &project, const std::shared_ptr<Port> &from,
                    const std::shared_ptr<Port> &to)
{
    project.appendLink(Link::make(from, to).value());
}

} // namespace ulvo::test
