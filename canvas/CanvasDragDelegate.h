#pragma once

#include "graph/NodeType.h"

#include <QPointF>
#include <QString>

namespace ulvo {

// What the scroll view asks of its controller when node kinds or snippets are dropped on the
// canvas. Main thread.
class CanvasDragDelegate
{
public:
    virtual ~CanvasDragDelegate() = default;
    // A node of the kind, added with its top-left corner at the canvas point.
    virtual void addNode(NodeType type, const QPointF &point) = 0;
    // The group of a snippet file, with its top-left corner at the canvas point.
    virtual void insertSnippet(const QString &path, const QPointF &point) = 0;
    // The folder snippet files must lie in to be accepted.
    virtual QString snippetsFolder() const = 0;
};

} // namespace ulvo
