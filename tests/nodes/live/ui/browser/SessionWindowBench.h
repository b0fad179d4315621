#pragma once

#include "graph/Project.h"
#include "nodes/live/BrowserNode.h"
#include "nodes/live/ui/BrowserConsoleController.h"
#include "nodes/live/ui/BrowserSplitController.h"
#include "records/ClientOptions.h"
#include "records/UlvoRequest.h"
#include "tests/support/WaitTimeout.h"

#include <QTest>

#include <memory>

namespace ulvo::test {

// One Browser session window over the real engine, as the shell opens it: the node's request of
// `url`, no cookies, and the node's own exit condition (the shipped one unless given another).
class SessionWindowBench
{
public:
    explicit SessionWindowBench(const QUrl &url, const QString &exitCondition = QString())
    {
        request = std::make_shared<UlvoRequest>(url, QvHttpMethod::Get, nullptr, QList<Header>{});
        request->properties()->setBool(false, ClientOptions::sendCookies);
        request->properties()->setBool(false, ClientOptions::storeCookies);
        start.node = node;
        start.project = project;
        start.exitCondition = exitCondition.isNull()
                                  ? node->browserProperty()->value().exitCondition.body
                                  : exitCondition;
        start.request = request;
    }
    ~SessionWindowBench() { delete window; }
    SessionWindowBench(const SessionWindowBench &) = delete;
    SessionWindowBench &operator=(const SessionWindowBench &) = delete;

    // Opens the window; false when the engine could not start.
    bool open()
    {
        window = BrowserSplitController::create(
            start, [this](NodeResult result) { results.append(std::move(result)); });
        if (!window)
            return false;
        window->resize(900, 700);
        window->show();
        return QTest::qWaitForWindowExposed(window, waitTimeoutMs);
    }
    QString console() const { return window->consoleController()->text(); }

    std::shared_ptr<BrowserNode> node = Node::make<BrowserNode>();
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<UlvoRequest> request;
    SessionStart start;
    BrowserSplitController *window = nullptr;
    QList<NodeResult> results;
};

} // namespace ulvo::test
