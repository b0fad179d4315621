// Choosing a File node's file the way a user does: Select in its panel, then a double-click on the
// file in the dialog. The panel rebuilds its row when it hears the choice, from inside the
// dialog's own done(); the dialog must outlive that.
#include "app/ContainerController.h"
#include "app/MainWindowController.h"
#include "app/NodeFamilies.h"
#include "app/TabContainerController.h"
#include "canvas/MainController.h"
#include "canvas/NodeCanvas.h"
#include "canvas/NodeDragScroll.h"
#include "canvas/NodeView.h"
#include "graph/Project.h"
#include "nodes/data/FileNode.h"
#include "panels/InspectableController.h"
#include "panels/Labels.h"
#include "panels/SelectFileView.h"
#include "tests/support/ScreenGrab.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

// A use after free inside Qt's own code goes unseen by AddressSanitizer, which instruments only
// our code, and the freed memory still holds what it held. Freed memory is scribbled over here,
// so such a use crashes as it does in a release build (where the allocator reuses it).
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__asan_default_options()
{
    return "max_free_fill_size=4096";
}
#endif

namespace ulvo::test {
namespace {

// The file view a dialog shows (its list or its detail view), once it shows `name`; its index
// there through `index`.
QAbstractItemView *listShowing(QFileDialog *dialog, const QString &name, QModelIndex *index)
{
    QAbstractItemView *list = nullptr;
    for (QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>()) {
        const QString id = view->objectName();
        if ((id == QLatin1String("listView") || id == QLatin1String("treeView")) &&
            view->isVisible())
            list = view;
    }
    if (!list || !list->model())
        return nullptr;
    const QModelIndex root = list->rootIndex();
    for (int row = 0; row < list->model()->rowCount(root); ++row) {
        const QModelIndex candidate = list->model()->index(row, 0, root);
        if (candidate.data().toString() == name) {
            *index = candidate;
            return list;
        }
    }
    return nullptr;
}

TEST(FileDialogTest, DoubleClickingAFileInTheFileNodePanelChoosesIt)
{
    registerNodeFamilies();
    QTemporaryDir folder;
    const QStringList names = {QStringLiteral("first.json"), QStringLiteral("second.json"),
                               QStringLiteral("third.json")};
    for (const QString &name : names) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    auto project = std::make_shared<Project>();
    auto node = Node::make<FileNode>();
    node->setCanvasOrigin(QPointF(80, 80));
    project->insert(node);
    QUndoStack undoStack;
    MainWindowController window(project, &undoStack);
    window.resize(1200, 760);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    MainController *canvas = window.containerController()->mainController();
    const QPointF centre = canvas->canvas()->nodeView(node->id())->frame().center();
    QTest::mouseClick(canvas->scroller()->viewport(), Qt::LeftButton, {},
                      canvas->scroller()->mapFromScene(centre));
    TabContainerController *tabs = window.containerController()->tabContainer();
    const auto row = [tabs] {
        QWidget *panel = tabs->currentPanel();
        return panel ? panel->findChild<SelectFileView *>(QStringLiteral("fileSelectView"))
                     : nullptr;
    };
    QTRY_VERIFY(row() && row()->isVisible());

    // Again and again, as the user did: every choice rebuilds the row.
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        SelectFileView *shown = row();
        ASSERT_TRUE(shown);
        // A chosen file shows its clear button instead of Select; clearing rebuilds the row too.
        if (shown->clearButton()->isVisible()) {
            QTest::mouseClick(shown->clearButton(), Qt::LeftButton);
            QTRY_VERIFY(row() && row() != shown);
            EXPECT_FALSE(node->fileProperty()->value().resolvedPath(*project));
            shown = row();
        }
        QTRY_VERIFY(shown->selectButton()->isVisible());
        QTest::mouseClick(shown->selectButton(), Qt::LeftButton);
        QPointer<QFileDialog> dialog = shown->openPanel();
        ASSERT_TRUE(dialog);
        QTRY_VERIFY(dialog->isVisible());
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        dialog->setDirectory(folder.path());

        QModelIndex index;
        QAbstractItemView *list = nullptr;
        QTRY_VERIFY((list = listShowing(dialog, name, &index)));
        list->scrollTo(index);
        if (name == names.first())
            grabToScreens(dialog, QStringLiteral("app-file-node-dialog"));
        // As the desktop delivers a double click: press, release, double click, release.
        const QPoint at = list->visualRect(index).center();
        const QPointer<QWidget> viewport = list->viewport();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, at);
        if (viewport)
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, at);

        QTRY_VERIFY(!dialog || !dialog->isVisible());
        QTRY_VERIFY(row() && row() != shown);
        EXPECT_EQ(node->fileProperty()->value().resolvedPath(*project), folder.filePath(name));
        EXPECT_EQ(row()->fileSelectField()->fullText(), folder.filePath(name));
        QTRY_VERIFY(!dialog);
    }
    grabToScreens(&window, QStringLiteral("app-file-node-chosen"));
}

} // namespace
} // namespace ulvo::test
