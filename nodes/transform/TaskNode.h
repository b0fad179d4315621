#pragma once

#include "graph/Node.h"
#include "graph/Property.h"
#include "records/OptionHolder.h"

#include <memory>
#include <optional>

namespace ulvo {

// The Task node's settings: the script's file name inside the scripts folder (absent until one
// is chosen) and "tasknode.options.output", the position of the output document's language.
struct TaskNodePropertyWrapper
{
    static const QString outputKey;

    TaskNodePropertyWrapper();

    std::shared_ptr<OptionHolder> options;
    std::optional<QString> scriptName;
};

// {"options": <holder>, "scriptName": "..."}; "scriptName" is left out when absent.
void to_json(OrderedJson &json, const TaskNodePropertyWrapper &record);
void from_json(const OrderedJson &json, TaskNodePropertyWrapper &record);

class TaskNodeProperty : public Property<TaskNodePropertyWrapper>
{
public:
    static const QString key;
    TaskNodeProperty();
};

// Runs one of the user's executable scripts from the `scripts` folder of the application data
// with the values of the collection on Arguments as its arguments (TaskProcess), and posts what
// it wrote to standard output and standard error as one document.
//
// The stored name must be a bare file name naming a regular executable file in that folder; the
// file and the folder must be owned by the user and writable by no one else. Anything else is
// refused before it runs, and the file checked is the one that runs (TaskProcess).
// A non-zero exit is reported as a warning and the output is still posted. Stop ends the script
// and its children; the run then reports "Task canceled".
class TaskNode : public Node
{
public:
    explicit TaskNode(Token token);
    NodeType nodeType() const override { return NodeType::Task; }
    NodeResult execute(Project &project, RunDelegate *delegate) override;

    std::shared_ptr<TaskNodeProperty> taskProperty() const;

    // The folder the scripts live in: "scripts" in the application data folder.
    static QString scriptsFolder();
    // Whether `name` passes the checks a run makes before it starts the script: a bare name of
    // a regular executable file the user owns, in a scripts folder of the user's, neither
    // writable by anyone else.
    static bool isRunnableScript(const QString &name);
};

} // namespace ulvo
