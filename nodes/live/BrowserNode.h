#pragma once

#include "graph/Node.h"
#include "graph/Property.h"
#include "nodes/live/BrowserResponse.h"
#include "records/Document.h"
#include "transfer/RunnerNodeProperty.h"

#include <memory>

namespace ulvo {

// The Browser node's settings: the client options and certificate of the page load, and the
// exit condition, a JavaScript document whose `exit(method, url, status, body, headers, cookies)`
// decides which recorded event ends the session. Copies share `runnerProperties`, so the panel
// edits the options the next run reads; the exit condition is replaced through the property.
struct BrowserPropertyWrapper
{
    // The default client options, no certificate, the bundled default exit condition.
    BrowserPropertyWrapper();

    // Never null.
    std::shared_ptr<RunnerNodePropertyWrapper> runnerProperties;
    Document exitCondition;
};

// {"runnerProperties": <client options record>, "exitCondition": <document>}; both are
// required, so a record that lacks or garbles either one does not decode.
void to_json(OrderedJson &json, const BrowserPropertyWrapper &record);
void from_json(const OrderedJson &json, BrowserPropertyWrapper &record);

class BrowserProperty : public Property<BrowserPropertyWrapper>
{
public:
    static const QString key;
    BrowserProperty();

    // The client certificate chosen before the document was saved where it is saved now is
    // sealed for its new place.
    void prepareForSave(Project &project) override;
};

// The exit condition a new node starts with.
QString defaultBrowserExitCondition();

// Loads the request composed upstream in a browser session the user takes part in. Its run
// checks the exit condition (template tokens filled as ScriptTemplate describes, then evaluated
// once in a context holding only the variables, under the script CPU budget), asks the delegate
// for the session window with a copy of the request that carries this node's client options and
// certificate, and returns Deferred. When the session ends, the shell hands the event it
// reported to deferredResult(), which posts the six outputs.
class BrowserNode : public Node
{
public:
    explicit BrowserNode(Token token);
    NodeType nodeType() const override { return NodeType::Browser; }
    NodeResult execute(Project &project, RunDelegate *delegate) override;
    // Rewrites "{{old." to "{{new." in the exit condition.
    void remapNodeIds(const QHash<QString, QString> &newIds) override;

    // Posts the response information, headers, query parameters of the final location, cookies,
    // body and console log of `response`, in this order, and gives the result the run resumes
    // with. A body cut to its beginning adds the row "body-truncated" to the information, an
    // address cut to its beginning the row "location-truncated". Never fails. Safe while the run
    // waits for the session.
    NodeResult deferredResult(const BrowserResponse &response, Project &project);

    std::shared_ptr<BrowserProperty> browserProperty() const;
};

} // namespace ulvo
