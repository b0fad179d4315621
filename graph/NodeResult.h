#pragma once

#include "graph/Message.h"
#include "graph/NodeError.h"

#include <QList>

#include <memory>

namespace ulvo {

// Marks a value the output viewer can show as a node's output (a transfer response).
class Outputable
{
public:
    virtual ~Outputable() = default;
};

// How a node's run ended. Deferred means the real result comes later (after a session window
// closes): the runner pauses on it. The runner treats every other status alike.
enum class TriggerStatus {
    Ok,
    Canceled,
    InvalidConfiguration,
    Error,
    Warning,
    MissingInput,
    Deferred
};

struct NodeResult
{
    std::shared_ptr<const Outputable> output;
    // What the node posted on its output ports during this run (Project::messages of its outputs).
    QList<Message> messages;
    TriggerStatus status = TriggerStatus::Ok;
    // Problems that did not stop the run.
    QList<NodeIssue> errors;
};

} // namespace ulvo
