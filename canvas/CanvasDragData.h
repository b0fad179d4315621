#pragma once

#include "graph/NodeType.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>

#include <optional>

class QMimeData;

namespace ulvo {

// A node kind dragged from the node picker.
struct NodeSelectItem
{
    NodeType nodeType;
};

// A snippet dragged from the node picker: its file, its name, description and keywords.
struct SnippetSelectItem
{
    QString snippetPath;
    QString title;
    QString doc{};
    QString keywords{};
};

// What a drag from the node picker carries, under the formats "qvui.node" and "ulvo.snippet".
// Each format holds strict JSON:
//
//     {"hotSpot": {"x": 12, "y": 20}, "items": [{"nodeType": 15}]}
//     {"hotSpot": {"x": 12, "y": 20},
//      "items": [{"path": "<file>", "title": "<name>", "doc": "<text>", "keywords": "<words>"}]}
//
// The hot spot is where the pointer holds the drag image (in view pixels): a drop only knows
// the pointer, and the drop point depends on the image's corner.
struct CanvasDragData
{
    QPointF hotSpot;
    QList<NodeSelectItem> nodes;
    QList<SnippetSelectItem> snippets;

    static const QString nodeFormat;
    static const QString snippetFormat;

    QByteArray encodeNodes() const;
    QByteArray encodeSnippets() const;
    // Fills both formats that have items.
    void writeTo(QMimeData &mime) const;

    // Whether the data offers anything the canvas takes.
    static bool offers(const QMimeData &mime);
    // Reads the drag. A format whose JSON is malformed, holds a kind that is not one (or is
    // Undefined), or names a snippet outside `snippetsFolder` makes the whole drag unreadable:
    // none. A drag with neither format gives empty lists.
    static std::optional<CanvasDragData> read(const QMimeData &mime, const QString &snippetsFolder);
};

// The snippet file's real path when it lies inside the snippets folder (after following links),
// else none: a drag or a pick names a file, and only snippet files may be read as snippets.
std::optional<QString> snippetFileInFolder(const QString &path, const QString &folder);

} // namespace ulvo
