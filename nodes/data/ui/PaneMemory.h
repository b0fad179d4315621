#pragma once

#include <QString>

class QHeaderView;
class QSplitter;

namespace ulvo {

// Remembers, per node, where the user left a panel's divider and how wide they made a table's
// columns, in the application's settings ("panes/<node id>/split", ".../columns"). A node never
// seen keeps the layout the panel gives it. Only the user's own drags are remembered.
class PaneMemory
{
public:
    PaneMemory() = delete;

    static void restoreSplit(QSplitter *split, const QString &nodeId);
    static void rememberSplit(QSplitter *split, const QString &nodeId);
    static void restoreColumns(QHeaderView *header, const QString &nodeId);
    static void rememberColumns(QHeaderView *header, const QString &nodeId);
};

} // namespace ulvo
