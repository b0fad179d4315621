// Add Node in a document window: the picker opens over that window and its picks go there.

#include "PickerFixture.h"

#include "app/MainWindowController.h"
#include "picker/NodePickerWindowController.h"

#include <QAction>
#include <QApplication>

using namespace ulvo;
using namespace ulvo::test;

TEST(DocumentWindowPickerTest, AddNodeTogglesThePickerAndItsPicksGoToItsOwnWindow)
{
    registerShippedKinds();
    const auto ownProject = std::make_shared<Project>();
    const auto otherProject = std::make_shared<Project>();
    QUndoStack ownUndo;
    QUndoStack otherUndo;
    MainWindowController own(ownProject, &ownUndo);
    MainWindowController other(otherProject, &otherUndo);
    own.show();
    other.show();

    QAction *menuItem = own.action(QStringLiteral("openNodePickerMenuItem"));
    ASSERT_TRUE(menuItem);
    EXPECT_TRUE(menuItem->isEnabled());
    menuItem->trigger();
    NodePickerWindowController *panel = own.nodePicker();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->parentWidget(), &own);

    // The other document is the active one.
    QApplication::setActiveWindow(&other);
    QLineEdit *field = panel->picker()->filterTextField();
    QTest::keyClicks(field, QStringLiteral("hash"));
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(ownProject->nodes().size(), 1);
    EXPECT_EQ(ownProject->nodes().first()->nodeType(), NodeType::Hash);
    EXPECT_TRUE(otherProject->nodes().isEmpty());
    EXPECT_EQ(own.nodePicker(), panel) << "the panel stays open after a pick";

    // The toolbar's Add Node closes it again.
    QAction *button = own.action(QStringLiteral("addButton"));
    ASSERT_TRUE(button);
    button->trigger();
    QTRY_VERIFY(own.nodePicker() == nullptr);
}
