#pragma once

#include "core/Node.h"
#include "core/Project.h"
#include "core/ProjectRunner.h"
#include "core/RunDelegate.h"
#include "documents/ProjectFileEntry.h"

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

} // namespace ulvo::test
