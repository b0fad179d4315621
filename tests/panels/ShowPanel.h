#pragma once

#include "graph/Node.h"
#include "graph/Project.h"
#include "panels/GridProperties.h"
#include "panels/InspectableController.h"
#include "panels/PanelRegistry.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace ulvo::test {

// The registered panel of the node's kind, shown in an active window and inspecting the node of
// its project, as the tab pane shows it.
inline std::unique_ptr<InspectableController> showPanelFor(const std::shared_ptr<Node> &node,
                                                           const std::shared_ptr<Project> &project,
                                                           QSize size = QSize(480, 460))
{
    auto panel = PanelRegistry::propertiesPanel(node->nodeType());
    panel->resize(size);
    panel->show();
    panel->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    panel->inspect(node, project);
    panel->setCompletionSources(InspectableController::nodeCompletionSources(*node, *project));
    // Rows added to a shown panel appear once the layout has run. A panel without a node
    // section (a Label's) shows its stack.
    const auto *grid = dynamic_cast<const GridProperties *>(panel.get());
    const bool hasNodeSection = panel->findChild<QWidget *>(QStringLiteral("nodeSection"));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QWidget *section = hasNodeSection || !grid
                                     ? panel->findChild<QWidget *>(QStringLiteral("nodeSection"))
                                     : grid->stackView();
        return section && section->isVisible();
    }));
    return panel;
}

} // namespace ulvo::test
