#pragma once

#include "graph/Node.h"
#include "graph/Property.h"
#include "records/Document.h"
#include "records/OptionHolder.h"

#include <memory>

namespace ulvo {

// The Script node's settings: the script (a JavaScript document, a new node's holds the bundled
// default script) and the options "scriptNode.options.output" (the position of the output
// document's language; Text when missing or out of range) and
// "scriptNode.options.abortOnException" (a failed assertion stops the whole run when "1").
struct ScriptNodePropertyWrapper
{
    static const QString outputKey;
    static const QString abortOnExceptionKey;

    ScriptNodePropertyWrapper();

    std::shared_ptr<OptionHolder> options;
    Document script;
};

// {"options": <holder>, "script": <document>}; both are required.
void to_json(OrderedJson &json, const ScriptNodePropertyWrapper &record);
void from_json(const OrderedJson &json, ScriptNodePropertyWrapper &record);

class ScriptNodeProperty : public Property<ScriptNodePropertyWrapper>
{
public:
    static const QString key;
    ScriptNodeProperty();
};

// The script a new Script node starts with.
QString defaultScript();

// Runs the user's JavaScript (ScriptRunner) with the data of the nodes linked to Aux and the
// configuration's variables, and posts what the script wrote with out or console.log as one
// document. Template tokens in the script are filled first, as ScriptTemplate describes.
//
// A failed assert is reported with its message (Warning, or Stop with the abort option); an
// uncaught exception as "Error at line #n:" and its text (Fatal). Stop ends a script that does
// not return: the engine polls the run's stop flag while the script runs.
class ScriptNode : public Node
{
public:
    explicit ScriptNode(Token token);
    NodeType nodeType() const override { return NodeType::Script; }
    NodeResult execute(Project &project, RunDelegate *delegate) override;
    // Rewrites "{{old." to "{{new." and then "old." to "new." in the script: braced tokens and
    // plain references to the global named by the old id.
    void remapNodeIds(const QHash<QString, QString> &newIds) override;

    std::shared_ptr<ScriptNodeProperty> scriptProperty() const;
};

} // namespace ulvo
