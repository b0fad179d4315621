#pragma once

#include "documents/ProjectFileEntry.h"
#include "graph/Node.h"
#include "graph/Project.h"
#include "graph/ProjectRunner.h"
#include "graph/RunDelegate.h"
#include "records/DocumentPayload.h"
#include "tests/support/QStringPrinter.h"

#include <gtest/gtest.h>

#include <memory>

namespace ulvo::test {

// The project as a saved file would restore it: the stored entry written out as JSON text,
// parsed again and turned back into a project.
inline std::shared_ptr<Project> roundTrip(Project &project)
{
    auto entry = makeFileEntry(project);
    if (!entry) {
        ADD_FAILURE() << entry.error().message().toStdString();
        return nullptr;
    }
    auto json = entry->toJson();
    EXPECT_TRUE(json.ok());
    auto restored = ProjectFileEntry::fromJson(*parseJson(prettyJson(*json)));
    EXPECT_TRUE(restored.ok());
    return makeProject(*restored);
}

template <typename Kind> std::shared_ptr<Kind> addNode(Project &project)
{
    auto node = Node::make<Kind>();
    project.insert(node);
    return node;
}

inline void link(Project &project, const std::shared_ptr<Port> &from,
                 const std::shared_ptr<Port> &to)
{
    project.appendLink(Link::make(from, to).value());
}

// Remembers what a run reported: the nodes it ran and the issues, in order.
class RecordingDelegate : public RunDelegate
{
public:
    void nodeWillRun(const std::shared_ptr<Node> &node, Project &) override
    {
        ran.append(node->id());
    }
    void printIssue(const QString &message, ErrorLevel level, const std::shared_ptr<Node> &,
                    const std::optional<IssueDetails> &) override
    {
        issues.append(message);
        levels.append(level);
    }

    QStringList ran;
    QStringList issues;
    QList<ErrorLevel> levels;
};

// Runs the project on this thread and hands back what the run reported.
inline std::shared_ptr<RecordingDelegate> runProject(const std::shared_ptr<Project> &project)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    auto runner = std::make_shared<ProjectRunner>(project, delegate);
    EXPECT_TRUE(runner->run().ok());
    return delegate;
}

// A node with one output for every payload kind, whose posts tests place on the bus by hand to
// feed the node under test.
class FeedNode : public Node
{
public:
    explicit FeedNode(Token token) : Node(token)
    {
        addPort(PortType::Output, allPortMessageTypes(), PortDirection::output, 64);
    }
    NodeType nodeType() const override { return NodeType::Script; }
    // In a run it posts `runPayloads`.
    NodeResult execute(Project &project, RunDelegate *) override
    {
        for (const auto &payload : runPayloads)
            post(project, payload);
        return {nullptr, project.messages(*this, PortDirection::output), TriggerStatus::Ok, {}};
    }

    std::shared_ptr<Port> output() const { return ports().first(); }
    void post(Project &project, std::shared_ptr<const PayloadType> payload) const
    {
        Message message;
        message.payload = std::move(payload);
        project.messageBus().post(std::move(message), output());
    }
    void postDocument(Project &project, const Document &document) const
    {
        post(project, std::make_shared<DocumentPayload>(document));
    }

    QList<std::shared_ptr<const PayloadType>> runPayloads;
};

// A feed linked into `input` of a node already in the project.
inline std::shared_ptr<FeedNode> feedInto(Project &project, const std::shared_ptr<Port> &input)
{
    auto feed = addNode<FeedNode>(project);
    link(project, feed->output(), input);
    return feed;
}

// The document a run posted first, or null.
inline std::shared_ptr<const DocumentPayload> postedDocument(const NodeResult &result)
{
    for (const Message &message : result.messages) {
        if (auto document = std::dynamic_pointer_cast<const DocumentPayload>(message.payload))
            return document;
    }
    return nullptr;
}

inline Document textDocument(const QString &body, DocumentLang language = DocumentLang::Text)
{
    return Document(language, body, StringEncoding::utf8);
}

} // namespace ulvo::test
