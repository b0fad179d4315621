/*
 * Gives the picker tests their surroundings: the registered node kinds, a shown canvas on a
 * project of its own, ready-made snippets and a temporary folder of real snippet files.
 * Registration is process-wide and happens once, while each CanvasWindow and SnippetFolder has
 * state of its own that goes with it. SnippetFolder reaches its files through a fresh SnippetStore
 * per call, so what save() writes reaches list() through the disk alone.
 */
#pragma once

#include "tests/support/QtTry.h"

#include "canvas/CanvasHost.h"
#include "canvas/MainController.h"
#include "canvas/NodeDragScroll.h"
#include "documents/SnippetStore.h"
#include "graph/NodeFactory.h"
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

#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QUndoStack>

#include <memory>

namespace ulvo::test {

inline void registerShippedKinds()
{
    // The static's initialiser runs once per process however many tests call this, and being in an
    // inline function it is shared by all test files that include the header.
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
    // The body runs before any member is destroyed, so the controller goes while the project, the
    // host and the undo stack it was given still exist, whatever order the members are declared
    // in.
    ~CanvasWindow() { controller.reset(); }

    // One name per node in the project's order; two nodes of a kind give its name twice.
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

// One snippet with a description and one with none, to cover both ways an entry gets its text. The
// paths are only values; no files are created for them.
inline QList<PickerSnippet> testSnippets()
{
    PickerSnippet login{
        QStringLiteral("Login flow"), QStringLiteral("Signs in and keeps the **token**."),
        QStringLiteral("oauth session"), QStringLiteral("/snippets/login.ulvosnippet")};
    PickerSnippet bare{QStringLiteral("Checksum"), std::nullopt, QStringLiteral("digest"),
                       QStringLiteral("/snippets/checksum.ulvosnippet")};
    return {login, bare};
}

// Snippet files as the snippet store writes them, in a folder of their own.
struct SnippetFolder
{
    // A snippet of one Out node; the path of its file.
    QString save(const QString &name, const QString &description, const QString &keywords,
                 const QString &path = {})
    {
        // The group is a throwaway project holding just the node to save. A failed save yields an
        // empty string, so callers can check the result for emptiness.
        Project group;
        group.insert(NodeFactory::makeNode(NodeType::Print));
        const auto saved = SnippetStore(folder).save(group, {name, description, keywords}, path);
        return saved ? saved.value().path : QString();
    }

    // The folder's snippets as the shell lists them for the picker, in the order of `names`.
    QList<PickerSnippet> list(const QStringList &names)
    {
        QList<PickerSnippet> snippets;
        const QList<SnippetInfo> stored = SnippetStore(folder).list();
        // Going through the names on the outside gives the caller's order rather than the store's.
        // A name without a stored snippet is skipped, and snippets sharing a title are all added.
        for (const QString &name : names) {
            for (const SnippetInfo &info : stored) {
                if (info.title == name)
                    snippets.append({info.title, info.doc, info.keywords, info.path});
            }
        }
        return snippets;
    }

    // Must stay declared before folder, whose initialiser reads its path. The directory and its
    // files are removed when this member is destroyed.
    QTemporaryDir root;
    QString folder = QDir(root.path()).filePath(QStringLiteral("snippets"));
};

} // namespace ulvo::test
