/*
 * Copies the shipped snippets into a temporary folder, lists them through a SnippetStore, then
 * inserts each into a fresh project and runs it against a local HTTP server. Two small helpers
 * join the steps: the canvas host hands out that temporary folder, and the run delegate collects
 * error texts and the ports whose values were printed. Node families are registered before the
 * first snippet is listed, the project has its baseUrl before it runs, and the delegate's records
 * are read once the run has returned.
 */
#include "tests/support/QtTry.h"

#include "app/NodeFamilies.h"
#include "canvas/CanvasHost.h"
#include "canvas/MainController.h"
#include "canvas/Selectable.h"
#include "documents/SnippetStore.h"
#include "graph/Link.h"
#include "graph/Node.h"
#include "graph/Project.h"
#include "graph/ProjectRunner.h"
#include "graph/RunDelegate.h"
#include "records/Configuration.h"
#include "tests/support/TestHttpServer.h"

#include <QDir>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace ulvo::test {
namespace {

class RecordingRun : public RunDelegate
{
public:
    void printIssue(const QString &message, ErrorLevel level, const std::shared_ptr<Node> &,
                    const std::optional<IssueDetails> &) override
    {
        // Other levels are dropped, so a snippet that merely warns still passes.
        if (level == ErrorLevel::Error || level == ErrorLevel::Fatal || level == ErrorLevel::Stop)
            failures << message;
    }
    void printMessage(const std::shared_ptr<const PayloadType> &,
                      const std::shared_ptr<Port> &source,
                      const std::shared_ptr<const OptionHolder> &) override
    {
        // The address serves only as an identity to compare with a link's from() port; it is never
        // dereferenced here.
        printedFrom << source.get();
    }

    QStringList failures;
    QSet<const Port *> printedFrom;
};

class SnippetsHost : public CanvasHost
{
public:
    explicit SnippetsHost(QString folder) : m_folder(std::move(folder)) {}
    QString snippetsFolder() const override { return m_folder; }

private:
    QString m_folder;
};

// The bundled snippets are listed with their texts, and each inserts into a project through the
// canvas and runs against a server on 127.0.0.1 with every Out node printing and no error.
TEST(BundledSnippetsTest, EveryBundledSnippetInsertsAndRuns)
{
    registerNodeFamilies();
    // As the first launch copies them (AppDelegate), into a folder of this test's own.
    QTemporaryDir data;
    const QString userFolder = data.filePath(QStringLiteral("snippets"));
    const QDir bundled(QStringLiteral(ULVO_BUNDLED_SNIPPETS));
    ASSERT_TRUE(QDir().mkpath(userFolder));
    for (const QString &name : bundled.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(bundled.filePath(name), QDir(userFolder).filePath(name)));
    SnippetStore store(userFolder);
    const QList<SnippetInfo> snippets = store.list();
    ASSERT_EQ(snippets.size(), bundled.entryList(QDir::Files).size());
    // With an empty folder both counts above would be 0 and the loop below would check nothing.
    ASSERT_GE(snippets.size(), 3);

    TestHttpServer server;
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    SnippetsHost host(userFolder);
    for (const SnippetInfo &snippet : snippets) {
        SCOPED_TRACE(snippet.fileName.toStdString());
        EXPECT_NE(snippet.title, QStringLiteral("File Snippet"));
        EXPECT_FALSE(snippet.doc.isEmpty());
        EXPECT_FALSE(snippet.keywords.isEmpty());
        EXPECT_FALSE(snippet.kinds.isEmpty());

        auto project = std::make_shared<Project>();
        // The URL ends in the slash it was asked for, and chopped(1) takes it off: the snippets
        // write {{env.baseUrl}}/echo, which would otherwise expand to a path of //echo.
        auto variable = std::make_shared<QvCollectionElement>(
            QStringLiteral("baseUrl"), server.url(QStringLiteral("/")).toString().chopped(1),
            QString());
        project->configurations().first()->setVariables(
            QvCollection{QvCollectionType::dictionary, {variable}});
        QUndoStack undo;
        {
            // The canvas is destroyed before the run, which therefore works on what the insertion
            // left in the project. The undo stack is declared outside because the canvas is given
            // its address.
            MainController canvas(project, host, &undo);
            EXPECT_FALSE(canvas.editing().insertSnippet(snippet.path, {40, 40}).isEmpty());
        }
        ASSERT_FALSE(project->nodes().isEmpty());
        // Distinct types in order of first appearance: A, B, A gives A, B. The comparison below is
        // between lists, so the order the store reports counts too.
        QList<NodeType> kinds;
        for (const auto &node : project->nodes()) {
            if (!kinds.contains(node->nodeType()))
                kinds.append(node->nodeType());
        }
        EXPECT_EQ(kinds, snippet.kinds);

        auto run = std::make_shared<RecordingRun>();
        auto runner = std::make_shared<ProjectRunner>(project, run);
        ASSERT_TRUE(runner->run().ok());
        EXPECT_TRUE(run->failures.isEmpty()) << run->failures.join(u'\n').toStdString();
        int outNodes = 0;
        for (const auto &node : project->nodes()) {
            if (node->nodeType() != NodeType::Print)
                continue;
            ++outNodes;
            bool printed = false;
            // An Out node has printed if at least one link into it starts at a port the delegate
            // recorded.
            for (const auto &link : project->links())
                printed |=
                    link->to()->node() == node && run->printedFrom.contains(link->from().get());
            EXPECT_TRUE(printed) << "an Out node printed nothing";
        }
        // Without an Out node the loop above would have passed unchecked.
        EXPECT_GT(outNodes, 0);
    }
}

} // namespace
} // namespace ulvo::test
