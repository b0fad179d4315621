#pragma once

#include "graph/NodeType.h"

#include <QObject>
#include <QString>

#include <memory>

namespace ulvo {

class Project;

// The notifications that parts of the application without references to each other share: one
// hub of typed signals, made on first use and living as long as the process.
//
// Every signal is emitted on the main thread except cookieJarUpdated, which a run's container
// emits on the runner's thread. Connect with a context object living on the main thread (the
// default automatic connection then queues across threads), never with a bare lambda that
// touches widgets.
class Notifications : public QObject
{
    Q_OBJECT

public:
    static Notifications &shared();

signals:
    // A canvas got its project, or a configurations editor closed: document windows rebuild their
    // configuration selectors from their own project. The project is null when it is gone.
    void projectUpdated(std::shared_ptr<ulvo::Project> project);
    // A configuration's variables were edited.
    void contextChanged();
    // Nodes were enabled or disabled on a canvas; inspector panels refresh.
    void enableStateChanged();
    // A run finished and libcurl may have rewritten the cookie file.
    void cookieJarUpdated();
    // The output viewer asks the canvas to show the path of a node or port, by its id.
    void highlightOutputPath(const QString &nodeOrPortId);
    // A "global.options." setting was saved.
    void globalSettingChanged(const QString &key);
    // The desktop's appearance or the editor theme setting changed: recolour.
    void interfaceThemeChanged();
    // The node picker closed with a pick for the document whose project's transient id is
    // `targetDocument`: a node kind, or a snippet file.
    void nodeSelectorDismissedWithNode(ulvo::NodeType type, const QString &targetDocument);
    void nodeSelectorDismissedWithSnippet(const QString &snippetPath,
                                          const QString &targetDocument);
    // A document window's live resize started or ended.
    void windowStartResize();
    void windowEndResize();

private:
    Notifications();
};

} // namespace ulvo
