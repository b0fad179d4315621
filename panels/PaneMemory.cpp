/*
 * Keeps splitter and header layouts in QSettings under keys made from the node's id. A split takes
 * two entries, Qt's saved state and a list of hidden panes; columns take one. Panes are matched by
 * position, so the splitter must hold its panes, in the same order, before restoreSplit() is
 * called.
 */
#include "panels/PaneMemory.h"

#include <QHeaderView>
#include <QSettings>
#include <QSplitter>
#include <QStringList>

namespace ulvo {

namespace {

QString keyOf(const QString &nodeId, const char *what)
{
    return QStringLiteral("panes/") + nodeId + QLatin1Char('/') + QLatin1String(what);
}

} // namespace

void PaneMemory::restoreSplit(QSplitter *split, const QString &nodeId)
{
    QSettings settings;
    const QByteArray state = settings.value(keyOf(nodeId, "split")).toByteArray();
    if (!state.isEmpty())
        split->restoreState(state);
    // The positions of the folded panes; anything else (a pane a panel no longer has) is skipped.
    const QStringList folded = settings.value(keyOf(nodeId, "folded")).toStringList();
    for (const QString &text : folded) {
        bool ok = false;
        const int index = text.toInt(&ok);
        if (ok && index >= 0 && index < split->count())
            split->widget(index)->hide();
    }
}

void PaneMemory::rememberSplit(QSplitter *split, const QString &nodeId)
{
    QStringList folded;
    for (int index = 0; index < split->count(); ++index) {
        // isHidden() rather than !isVisible(), because panes of a panel that is itself not shown
        // are invisible without being folded. With the second of three panes folded, the list is
        // "1".
        if (split->widget(index)->isHidden())
            folded << QString::number(index);
    }
    QSettings settings;
    settings.setValue(keyOf(nodeId, "split"), split->saveState());
    // Written even when empty, so that panes opened again drop out of the earlier list.
    settings.setValue(keyOf(nodeId, "folded"), folded);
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
