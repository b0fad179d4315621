#pragma once

#include "tests/support/QtTry.h"

#include "canvas/CanvasHost.h"
#include "canvas/MainController.h"
#include "canvas/NodeDragScroll.h"
#include "graph/Project.h"
#include "nodes/data/DataNodeKinds.h"
#include "nodes/live/LiveNodeKinds.h"
#include "nodes/request/RequestNodeKinds.h"
#include "nodes/transform/TransformNodeKinds.h"
#include "output/docs/DocResources.h"
#include "picker/KBNScollectionView.h"
#include "picker/NodePickerCollectionController.h"
#include "picker/PickerListModel.h"
#include "transfer/ClientNode.h"

#include <QLineEdit>
#include <QUndoStack>

#include <memory>

namespace ulvo::test {

inline void registerShippedKinds()
{
    static const bool done = [] {
        registerTransformNodeKinds();
        registerDataNodeKinds();
        registerRequestNodeKinds();
        ClientNode::registerKind();
        registerLiveNodeKinds();
        DocResources::setFolders(QStringLiteral(ULVO_RESOURCES_DIR "/doc"),
                                 QStringLiteral(ULVO_RESOURCES_DIR "/examples"));
        return true;
    }();
    (void)done;
}

// A document's canvas on its own project, as a document window shows it.
struct CanvasWindow
{
    CanvasWindow()
    {
        controller = std::make_unique<MainController>(project, host, &undo);
        controller->resize(800, 600);
        controller->show();
    }
    ~CanvasWindow() { controller.reset(); }

    QStringList kinds() const
    {
        QStringList names;
        for (const auto &node : project->nodes())
            names.append(nodeTypeName(node->nodeType()));
        return names;
    }

    std::shared_ptr<Project> project = std::make_shared<Project>();
    CanvasHost host;
    QUndoStack undo;
    std::unique_ptr<MainController> controller;
};

// The titles of the entries the picker lists, in order.
inline QStringList titles(const QList<PickerSelectItem> &items)
{
    QStringList list;
    for (const PickerSelectItem &item : items)
        list.append(item.title);
    return list;
}

inline QList<PickerSnippet> testSnippets()
{
    PickerSnippet login{QStringLiteral("Login flow"),
                        QStringLiteral("Signs in and keeps the **token**."),
                        QStringLiteral("oauth session"),
                        QStringLiteral("/snippets/login.ulvosnippet"),
                        {NodeType::Request, NodeType::Auth}};
    PickerSnippet bare{QStringLiteral("Checksum"),
                       std::nullopt,
                       QStringLiteral("digest"),
                       QStringLiteral("/snippets/checksum.ulvosnippet"),
                       {NodeType::Hash}};
    return {login, bare};
}

} // namespace ulvo::test
