#pragma once

#include "canvas/CanvasDragData.h"

#include <QList>
#include <QString>

#include <memory>

namespace ulvo {

class Node;
class Project;
class Selectable;

// What the canvas needs of the window that hosts it. The document window implements it and
// hands it to MainController; every call arrives on the main thread. The defaults do nothing,
// so a host overrides only what it offers.
class CanvasHost
{
public:
    // Windows that come with the application shell; until a host offers one, the canvas shows
    // the items that open it disabled.
    enum class Feature {
        SnippetEditor,
        ProjectSettings,
        ConfigurationsEditor,
        RunSelection,
    };

    virtual ~CanvasHost() = default;

    virtual bool offers(Feature) const { return false; }

    // The selection changed: the inspector shows the node of a lone selected node view (unless a
    // rubber band is still being drawn), else the canvas panel.
    virtual void inspect(const QList<Selectable *> &, bool /*rubberBandInProgress*/) {}
    // In sticky selection mode a click shows the clicked node in the inspector.
    virtual void inspectNode(const std::shared_ptr<Node> &) {}
    // The document changed in a way the undo history does not record (a node moved or added).
    virtual void documentEdited() {}
    // A link was added: the inspector's panel refreshes its variable completion.
    virtual void linkAdded() {}
    // Shows a documentation page ("/index/nodes/<kind>").
    virtual void showDocumentation(const QString &) {}
    // Runs a project made of the selected nodes and the links among them.
    virtual void runSelection(const std::shared_ptr<Project> &) {}
    // Opens the snippet editor for a new snippet of the group.
    virtual void createSnippet(const std::shared_ptr<Project> &) {}
    virtual void openProjectSettings() {}
    virtual void openConfigurationsEditor() {}

    // Where snippet files live: "snippets" in the application data folder.
    virtual QString snippetsFolder() const;
    // The snippet files the canvas menu offers, in the order the snippet store lists them.
    virtual QList<SnippetSelectItem> snippets() const { return {}; }
};

} // namespace ulvo
