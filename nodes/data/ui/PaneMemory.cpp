/*
 * Keeps splitter and header layouts as the byte arrays Qt makes of them, one QSettings entry for
 * each node and kind of state.
 */
#include "nodes/data/ui/PaneMemory.h"

#include <QHeaderView>
#include <QSettings>
#include <QSplitter>

namespace ulvo {

namespace {

// The last part keeps a node's divider and its table columns in separate entries.
QString keyOf(const QString &nodeId, const char *what)
{
    return QStringLiteral("panes/") + nodeId + QLatin1Char('/') + QLatin1String(what);
}

} // namespace

void PaneMemory::restoreSplit(QSplitter *split, const QString &nodeId)
{
    const QByteArray state = QSettings().value(keyOf(nodeId, "split")).toByteArray();
    // A key that was never written gives an empty array, which must not reach restoreState().
    if (!state.isEmpty())
        split->restoreState(state);
}

void PaneMemory::rememberSplit(QSplitter *split, const QString &nodeId)
{
    QSettings().setValue(keyOf(nodeId, "split"), split->saveState());
}

void PaneMemory::restoreColumns(QHeaderView *header, const QString &nodeId)
{
    const QByteArray state = QSettings().value(keyOf(nodeId, "columns")).toByteArray();
    if (!state.isEmpty())
        header->restoreState(state);
}

void PaneMemory::rememberColumns(QHeaderView *header, const QString &nodeId)
{
    QSettings().setValue(keyOf(nodeId, "columns"), header->saveState());
}

} // namespace ulvo
