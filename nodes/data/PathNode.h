#pragma once

#include "graph/Node.h"
#include "graph/Property.h"
#include "records/Document.h"

namespace ulvo {

// The Path node's query language, stored as its raw value.
enum class PathType { JSONPath = 0, XPath = 1 };

// The Path node's settings: the query (a RegEx document: the panel highlights it as such) and
// its language.
struct PathNodePropertyWrapper
{
    PathNodePropertyWrapper();

    Document path;
    PathType type = PathType::JSONPath;
};

// {"path": <document>, "type": 0 | 1}; both are required.
void to_json(OrderedJson &json, const PathNodePropertyWrapper &record);
void from_json(const OrderedJson &json, PathNodePropertyWrapper &record);

class PathNodeProperty : public Property<PathNodePropertyWrapper>
{
public:
    static const QString key;
    PathNodeProperty();
};

// Queries the JSON or XML that reaches its Input with JSONPath (UlvoJsonPath) or XPath
// (UlvoXPath) and posts the selected values as a pretty-printed JSON array document. The query
// is used exactly as stored: no template variables are filled in it. For XPath, a collection on
// Namespaces adds prefixes (a row's alias, else its key, to its value).
class PathNode : public Node
{
public:
    explicit PathNode(Token token);
    NodeType nodeType() const override { return NodeType::Path; }
    NodeResult execute(Project &project, RunDelegate *delegate) override;

    std::shared_ptr<PathNodeProperty> pathProperty() const;
};

} // namespace ulvo
