#include "nodes/transform/RunWaitNotice.h"
#include "../NodeTestSupport.h"
#include "graph/ProjectRunner.h"
#include "helpers/HelperBudget.h"
#include "helpers/HelperRun.h"
#include "nodes/data/PathNode.h"
#include "nodes/data/UlvoXPath.h"
#include "nodes/transform/TidyNode.h"
#include "platform/text/AttributedText.h"
#include "tests/support/QtTry.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace ulvo;
using namespace ulvo::test;

namespace {

const bool kBuildsHelpersNamed =
    (HelperRun::setProgramPath(TidyUtil::kHelperProgram, QStringLiteral(ULVO_TIDY_EXECUTABLE)),
     HelperRun::setProgramPath(UlvoXPath::kHelperProgram, QStringLiteral(ULVO_XPATH_EXECUTABLE)),
     true);

// The lines the window's status area would show, in order.
class StatusDelegate : public RecordingDelegate
{
public:
    void showStatus(const AttributedText &status) override { add(status.text()); }
    void showWaiting(const AttributedText &reason) override { add("waiting: " + reason.text()); }
    void endWaiting() override { add(QStringLiteral("wait over")); }

    QStringList shown() const
    {
        std::lock_guard guard(m_mutex);
        return m_lines;
    }

private:
    void add(const QString &line)
    {
        std::lock_guard guard(m_mutex);
        m_lines.append(line);
    }
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

std::shared_ptr<Project> pathProject(PathType type, const QString &query, const Document &input)
{
    auto project = std::make_shared<Project>();
    const auto node = addNode<PathNode>(*project);
    feedInto(*project, node->ports().at(0))->runPayloads = {
        std::make_shared<DocumentPayload>(input)};
    PathNodePropertyWrapper settings;
    settings.type = type;
    settings.path.body = query;
    node->pathProperty()->setValue(settings);
    return project;
}

std::shared_ptr<Project> tidyProject(const QString &page)
{
    auto project = std::make_shared<Project>();
    const auto node = addNode<TidyNode>(*project);
    feedInto(*project, node->ports().at(0))->runPayloads = {
        std::make_shared<DocumentPayload>(textDocument(page, DocumentLang::HTML))};
    return project;
}

} // namespace

// A small XPath, JSONPath or Tidy run waited behind a large one without a word: its window showed
// the request before it and a spinner, and only Stop ended the wait. Small runs now have their
// own part of the budget, and a run that waits says so in its window until its turn comes, when
// the status area shows again what it showed before.
TEST(RunWaitNoticeTest, ARunThatWaitsForItsTurnSaysSo)
{
    HelperBudget &budget = HelperBudget::shared();
    const struct
    {
        const char *name;
        std::shared_ptr<Project> project;
        const char *posted;
    } runs[] = {
        {"XPath",
         pathProject(PathType::XPath, "//a", textDocument("<r><a>1</a></r>", DocumentLang::XML)),
         "[\n  \"1\"\n]"},
        {"JSONPath",
         pathProject(PathType::JSONPath, "$.a", textDocument("{\"a\":1}", DocumentLang::JSON)),
         "[\n  1\n]"},
        {"Tidy", tidyProject(QStringLiteral("<p>x")), nullptr},
    };
    for (const auto &run : runs) {
        SCOPED_TRACE(run.name);
        // A large run holds what any run may take; a small one starts at once beside it.
        auto large = budget.reserve(HelperBudget::kSharedBytes, {});
        ASSERT_TRUE(large);
        auto delegate = std::make_shared<StatusDelegate>();
        auto runner = std::make_shared<ProjectRunner>(run.project, delegate);
        delegate->showStatus(AttributedText(QStringLiteral("GET https://example.com/")));
        ASSERT_TRUE(runner->run().ok());
        EXPECT_EQ(delegate->issues, QStringList());
        EXPECT_FALSE(delegate->shown().join('\n').contains(QStringLiteral("waiting")));

        // With what is kept for small runs taken too, the run waits, and says why.
        auto small = budget.reserve(HelperBudget::kSmallRunBytes, {});
        ASSERT_TRUE(small);
        delegate = std::make_shared<StatusDelegate>();
        runner = std::make_shared<ProjectRunner>(run.project, delegate);
        delegate->showStatus(AttributedText(QStringLiteral("GET https://example.com/")));
        ASSERT_TRUE(runner->start());
        QTRY_VERIFY(delegate->shown().size() == 2);
        EXPECT_TRUE(runner->isRunning());
        EXPECT_EQ(delegate->shown().last(),
                  QStringLiteral("waiting: ") + RunWaitNotice::kWaitingText);
        small.reset();
        runner->wait();
        EXPECT_EQ(delegate->shown().last(), QStringLiteral("wait over"));
        EXPECT_EQ(delegate->issues, QStringList());
        large.reset();
    }
}

// Stop ends a wait at once, and the wait's notice with it.
TEST(RunWaitNoticeTest, StopLeavesTheWait)
{
    HelperBudget &budget = HelperBudget::shared();
    auto large = budget.reserve(HelperBudget::kSharedBytes, {});
    auto small = budget.reserve(HelperBudget::kSmallRunBytes, {});
    ASSERT_TRUE(large && small);
    auto delegate = std::make_shared<StatusDelegate>();
    auto runner = std::make_shared<ProjectRunner>(
        pathProject(PathType::XPath, "//a", textDocument("<r><a>1</a></r>", DocumentLang::XML)),
        delegate);
    ASSERT_TRUE(runner->start());
    QTRY_VERIFY(!delegate->shown().isEmpty());
    runner->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!runner->isRunning(), 1000);
    runner->wait();
    EXPECT_EQ(delegate->shown(),
              (QStringList{QStringLiteral("waiting: ") + RunWaitNotice::kWaitingText,
                           QStringLiteral("wait over")}));
    EXPECT_EQ(delegate->issues, QStringList{"Stopped by user"});
}
