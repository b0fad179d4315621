#pragma once

#include <QString>

class QHeaderView;
class QSplitter;

namespace ulvo {

// Remembers, per node, where the user left a panel's dividers, which of its panes they folded
// away (an options pane hidden to give an editor the whole panel) and how wide they made a
// table's columns, in the application's settings ("panes/<node id>/split", ".../folded",
// ".../columns"). A node never seen keeps the layout the panel gives it. Only what the user did
// is remembered: panels call the remember functions from a drag or a fold.
class PaneMemory
{
public:
    PaneMemory() = delete;

    // Puts the dividers back and hides the panes that were folded; shows no pane.
    static void restoreSplit(QSplitter *split, const QString &nodeId);
    static void rememberSplit(QSplitter *split, const QString &nodeId);
    static void restoreColumns(QHeaderView *header, const QString &nodeId);
    static void rememberColumns(QHeaderView *header, const QString &nodeId);
};

} // namespace ulvo
