#pragma once

#include "graph/Link.h"
#include "graph/Node.h"
#include "graph/NodeError.h"
#include "graph/Project.h"
#include "graph/RunDelegate.h"
#include "records/CollectionPayload.h"
#include "records/Configuration.h"
#include "tests/support/NodePorts.h"

#include <QList>

#include <memory>
#include <utility>
#include <vector>

namespace ulvo::test {

// A node that posts the payloads it is given, each from the output port of the payload's kind,
// so tests can feed real nodes without building the data nodes.
class SourceNode : public Node
{
public:
    explicit SourceNode(Token token) : Node(token)
    {
        const std::pair<PortMessageType, PortType> kinds[] = {
            {PortMessageType::Collection, PortType::Collection},
            {PortMessageType::Document, PortType::Document},
            {PortMessageType::Form, PortType::Form},
            {PortMessageType::Request, PortType::Request},
            {PortMessageType::File, PortType::File}};
        for (const auto &[messageType, portType] : kinds)
            addPort(portType, {messageType}, PortDirection::output, 64);
    }
    NodeType nodeType() const override { return NodeType::Collection; }

    std::shared_ptr<Port> output(PortMessageType type) const
    {
        return ports().at(static_cast<int>(type));
    }

    void add(PortMessageType type, std::shared_ptr<const PayloadType> payload)
    {
        m_posts.push_back({type, std::move(payload)});
    }

    NodeResult execute(Project &project, RunDelegate *) override
    {
        for (const auto &[type, payload] : m_posts) {
            Message message;
            message.originalSource = output(type);
            message.payload = payload;
            project.messageBus().post(std::move(message), output(type));
        }
        return {};
    }

private:
    std::vector<std::pair<PortMessageType, std::shared_ptr<const PayloadType>>> m_posts;
};

inline QvCollection rows(std::initializer_list<std::pair<QString, QString>> pairs)
{
    QvCollection collection;
    for (const auto &[key, value] : pairs)
        collection.elements.append(std::make_shared<QvCollectionElement>(key, value, QString()));
    return collection;
}

inline std::shared_ptr<CollectionPayload>
collectionPayload(std::initializer_list<std::pair<QString, QString>> pairs)
{
    return std::make_shared<CollectionPayload>(rows(pairs));
}

inline void link(Project &project, const std::shared_ptr<Port> &from,
                 const std::shared_ptr<Port> &to)
{
    project.appendLink(Link::make(from, to).value());
}

template <typename Kind> std::shared_ptr<Kind> addNode(Project &project)
{
    auto node = Node::make<Kind>();
    project.insert(node);
    return node;
}

// Sets the variables of the project's selected configuration (the "env" context).
inline void setEnv(Project &project, std::initializer_list<std::pair<QString, QString>> pairs)
{
    project.configurations().first()->setVariables(rows(pairs));
}

// Collects the issues a run reports.
class IssueRecorder : public RunDelegate
{
public:
    struct Issue
    {
        QString message;
        ErrorLevel level;
    };
    void printIssue(const QString &message, ErrorLevel level, const std::shared_ptr<Node> &,
                    const std::optional<IssueDetails> &) override
    {
        issues.append({message, level});
    }
    QList<Issue> issues;
};

// The payload of the first message posted from `port`.
template <typename K> std::shared_ptr<const K> posted(const Project &project, const Port &port)
{
    const auto message = project.messageBus().firstMessage(port);
    return message ? std::dynamic_pointer_cast<const K>(message->payload) : nullptr;
}

} // namespace ulvo::test
