#pragma once

#include "records/ManifestEntry.h"

#include <QHash>
#include <QString>

#include <memory>

namespace ulvo {

class Node;
class Project;
class RunDelegate;
class UlvoRequest;

// What the run of a live node (Browser, WebSocket) hands its session window: the exit condition
// with the run's variables filled in and checked, those variables, and a request of the
// session's own. The request the upstream payload holds may be read by other nodes of the run,
// so the session gets a copy; the caller gives it the node's options.
struct LiveSessionRun
{
    QString script;
    UlvoCtx::ManifestEntry context;
    std::shared_ptr<UlvoRequest> request;

    // Throws the node's NodeError: a Warning without a delegate (a headless run) or without a
    // request at the Request input, Fatal when the filled-in exit condition does not check.
    static LiveSessionRun prepare(Node &node, Project &project, const RunDelegate *delegate,
                                  const QString &exitCondition);
    // `exitCondition` with every "{{<old id>." of the map rewritten to "{{<new id>.".
    static QString remapped(QString exitCondition, const QHash<QString, QString> &newIds);
};

} // namespace ulvo
