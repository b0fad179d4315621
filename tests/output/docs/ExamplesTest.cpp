/*
 * Clicks through the shipped examples as a user would and runs what opens. A click on an example
 * link in the documentation viewer goes through the DocLinks opener to an AppDelegate, which adds
 * a session holding the project; the test then points that project at a local server and hands it
 * to a ProjectRunner. RecordingRun is the delegate of that run, and its lists are read once run()
 * has returned. Node kinds and folders have to be set before the viewer is built, and the opener
 * before the first click.
 */
#include "tests/support/QtTry.h"

#include "app/AppDelegate.h"
#include "app/DocumentSession.h"
#include "app/MainWindowController.h"
#include "documents/UlvoDocument.h"
#include "graph/Link.h"
#include "graph/Node.h"
#include "graph/Project.h"
#include "graph/ProjectRunner.h"
#include "graph/RunDelegate.h"
#include "output/docs/DocLinks.h"
#include "output/docs/DocSitemap.h"
#include "output/docs/DocumentableDocController.h"
#include "platform/markdown/LinkPolicy.h"
#include "records/Configuration.h"
#include "records/Payload.h"
#include "tests/output/docs/DocsTestSupport.h"
#include "tests/support/TestHttpServer.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ulvo::test {
namespace {

class RecordingRun : public RunDelegate
{
public:
    void printIssue(const QString &message, ErrorLevel level, const std::shared_ptr<Node> &,
                    const std::optional<IssueDetails> &) override
    {
        // Three levels count as failures, but a message of whatever level also lands in issues, so
        // a lesser one does not fail the test and still shows in its output when an Out node stays
        // silent.
        if (level == ErrorLevel::Error || level == ErrorLevel::Fatal || level == ErrorLevel::Stop)
            failures << message;
        issues << message;
    }
    void printMessage(const std::shared_ptr<const PayloadType> &payload,
                      const std::shared_ptr<Port> &source,
                      const std::shared_ptr<const OptionHolder> &) override
    {
        // The source is the port the payload came from, the upstream end of the Out node's link,
        // which is why the test looks it up through link->from().
        printedFrom << source.get();
        printed << payload->bodyText();
    }

    QStringList failures;
    QStringList issues;
    QSet<const Port *> printedFrom;
    QStringList printed;
};

// Every example the index links opens as a new untitled copy, and runs against a server on
// 127.0.0.1 with every Out node printing and no error; an example whose text says what it
// prints prints that.
TEST(ExamplesTest, EveryExampleOpensFromItsLinkAndRunsHeadless)
{
    useBundledDocs();
    TestHttpServer server;
    ASSERT_TRUE(server.isRunning()) << server.errors().toStdString();
    QTemporaryDir snippets;
    const QString examples = resourcesFolder(QStringLiteral("examples"));
    AppDelegate delegate(examples, snippets.path());
    DocLinks::setExampleOpener([&delegate](const QUrl &url) { delegate.openUrls({url}); });

    DocumentableDocController viewer;
    viewer.resize(900, 2400);
    viewer.show();
    QStringList links;
    for (const QString &target : linkTargets(*viewer.textView()->document())) {
        if (linkAction(target, LinkSource::bundledPage) == LinkAction::openExample)
            links << target;
    }
    ASSERT_EQ(links.size(), int(DocResources::examples().size()));
    // The comparison above would also hold for 0 and 0, so this floor keeps an index without links
    // from passing.
    ASSERT_GE(links.size(), 7);
    const QMap<QString, QString> prints = {
        {QStringLiteral("path_and_script"), QStringLiteral("The server saw a GET request")},
    };

    for (const QString &link : links) {
        SCOPED_TRACE(link.toStdString());
        // A new session is appended, so once the count has grown by one, last() is the copy this
        // click opened.
        const int before = delegate.documents().size();
        ASSERT_TRUE(clickLink(viewer.textView(), link));
        QTRY_COMPARE(delegate.documents().size(), before + 1);
        DocumentSession *session = delegate.documents().last();
        EXPECT_TRUE(session->document().filePath().isEmpty()) << "a copy, not the bundled file";
        const auto project = session->document().content();
        ASSERT_TRUE(project);

        // The examples append paths such as /echo to baseUrl, so the final slash is cut: a root
        // ending in ":5000/" becomes ":5000", and the request asks for /echo, not //echo.
        auto variable = std::make_shared<QvCollectionElement>(
            QStringLiteral("baseUrl"), server.url(QStringLiteral("/")).toString().chopped(1),
            QString());
        project->configurations().first()->setVariables(
            QvCollection{QvCollectionType::dictionary, {variable}});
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
            for (const auto &link : project->links())
                printed |=
                    link->to()->node() == node && run->printedFrom.contains(link->from().get());
            EXPECT_TRUE(printed) << "an Out node printed nothing; the run said: "
                                 << run->issues.join(u'\n').toStdString();
        }
        EXPECT_GT(outNodes, 0);
        // An example without an entry in prints gives an empty string and skips the check.
        // contains() on a string list compares whole entries, so the printed text must match
        // exactly.
        if (const QString expected = prints.value(exampleLinkId(link).value_or(QString()));
            !expected.isEmpty()) {
            EXPECT_TRUE(run->printed.contains(expected))
                << "printed: " << run->printed.join(u'\n').toStdString();
        }
    }
    DocLinks::setExampleOpener({});
}

} // namespace
} // namespace ulvo::test
