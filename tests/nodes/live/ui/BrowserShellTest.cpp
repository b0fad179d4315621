// The Browser node as the application runs it where web pages cannot be shown (no X11 display,
// as under the offscreen platform): no window opens and the node says why.
#include "tests/support/QtTry.h"

#include "app/ContainerController.h"
#include "app/MainWindowController.h"
#include "app/NodeFamilies.h"
#include "app/TabContainerController.h"
#include "graph/Link.h"
#include "graph/Project.h"
#include "nodes/live/BrowserNode.h"
#include "nodes/request/RequestNode.h"
#include "nodes/transform/OutNode.h"
#include "output/viewer/OutputTextStorage.h"
#include "output/viewer/TextViewOutputController.h"
#include "tests/support/NodePorts.h"
#include "tests/support/QStringPrinter.h"

#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// The request node feeds the browser node and the browser node feeds the out node, so the run has
// a complete chain from address to output. The test starts it through the main window's own
// container controller and then reads what the user would see in the output view.
TEST(BrowserShellTest, WithoutADisplayTheNodeFailsAndNoWindowOpens)
{
    registerNodeFamilies();
    auto project = std::make_shared<Project>();
    auto request = Node::make<RequestNode>();
    RequestPropertyWrapper wrapper = request->requestProperty()->value();
    // The loopback address keeps the test independent of any outside host.
    wrapper.url = QStringLiteral("http://127.0.0.1:9/");
    request->requestProperty()->setValue(wrapper);
    auto browser = Node::make<BrowserNode>();
    auto out = Node::make<OutNode>();
    // Each pointer is converted to the base type by hand because a braced list in a range-for
    // needs elements of one single type.
    for (const auto &node : {std::shared_ptr<Node>(request), std::shared_ptr<Node>(browser),
                             std::shared_ptr<Node>(out)})
        project->insert(node);
    project->appendLink(Link::make(portOf(*request, PortType::Request, PortDirection::output),
                                   portOf(*browser, PortType::Request, PortDirection::input))
                            .value());
    project->appendLink(Link::make(portOf(*browser, PortType::Payload, PortDirection::output),
                                   portOf(*out, PortType::AnyValue, PortDirection::input))
                            .value());
    // Declared before the window, which is handed its address, so that the stack is destroyed
    // after the window.
    QUndoStack undoStack;
    MainWindowController window(project, &undoStack);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ContainerController &container = *window.containerController();
    // The text is fetched afresh on each call, so the polling check below sees output that arrives
    // while the event loop runs.
    const auto output = [&] {
        return container.tabContainer()
            ->outputController()
            ->textStorage()
            ->document()
            ->toPlainText();
    };

    container.runProject();
    // The reason is awaited before the end of the run, so the two last checks look at a run that
    // has both reported and stopped.
    QTRY_VERIFY_WITH_TIMEOUT(output().contains("Web pages need an X11 display"), 30000);
    QTRY_VERIFY(!container.isRunning());
    EXPECT_FALSE(container.sessionWindow());
    EXPECT_TRUE(output().contains("The browser session cannot open.")) << output().toStdString();
}

} // namespace
