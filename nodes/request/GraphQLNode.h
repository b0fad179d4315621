#pragma once

#include "graph/Node.h"
#include "graph/Property.h"
#include "records/Document.h"
#include "records/ManifestEntry.h"
#include "records/OptionHolder.h"
#include "records/QvCollection.h"

#include <optional>

namespace ulvo {

// A GraphQL request as the node stores it: the query and the variables as documents, and an
// operation name (runs take theirs from the "graphqlnode.options.operationName" option).
struct GraphQLQuery
{
    std::optional<QString> operationName;
    Document query{DocumentLang::GraphQL, QString(), StringEncoding::utf8};
    Document variables{DocumentLang::JSON, QString(), StringEncoding::utf8};
};

struct GraphQLNodePropertyWrapper
{
    std::shared_ptr<OptionHolder> options = std::make_shared<OptionHolder>();
    GraphQLQuery queryHolder;
};

// {"operationName" (only when present), "query", "variables"}; the documents in their own form.
void to_json(OrderedJson &json, const GraphQLQuery &query);
void from_json(const OrderedJson &json, GraphQLQuery &query);
// {"options", "queryHolder"}, both required.
void to_json(OrderedJson &json, const GraphQLNodePropertyWrapper &wrapper);
void from_json(const OrderedJson &json, GraphQLNodePropertyWrapper &wrapper);

class GraphQLNodeProperty : public Property<GraphQLNodePropertyWrapper>
{
public:
    GraphQLNodeProperty();
};

// The variables text does not parse as JSON.
enum class GraphQLQueryError { InvalidVariableJson };

// `query` with its template tokens resolved. Query tokens are replaced by their text as it is.
// In the variables, a token inside a JSON string is replaced by its text escaped for that
// string, and a token elsewhere by its text when that is a JSON value, else by a JSON string of
// it, so a value never breaks the variables' JSON. The result has no operation name.
GraphQLQuery resolveGraphQLTemplates(const GraphQLQuery &query,
                                     const UlvoCtx::ManifestEntry &context);
// The variables parsed: absent when the text is blank or is valid JSON but no object;
// InvalidVariableJson when it does not parse.
Result<std::optional<OrderedJson>, GraphQLQueryError>
parseGraphQLVariables(const GraphQLQuery &query);
// The POST body: {"query", "operationName" when there is one, "variables" when they parse to an
// object}, two-space indented. The query keeps its line breaks.
QString encodeGraphQLPostBody(const GraphQLQuery &query,
                              const std::optional<OrderedJson> &variables);
// The GET parameters: "query" and "variables" ("{}" when blank) as they are, and
// "operationName" when it is not blank.
QvCollection buildGraphQLGetParameters(const GraphQLQuery &query);

// Composes a GraphQL request without sending it: its POST body as a JSON document on the
// Document output and its GET parameters as a collection on the Parameters output.
class GraphQLNode : public Node
{
public:
    explicit GraphQLNode(Token token);

    NodeType nodeType() const override { return NodeType::GraphQL; }
    NodeResult execute(Project &project, RunDelegate *delegate) override;
    void remapNodeIds(const QHash<QString, QString> &newIds) override;

    std::shared_ptr<GraphQLNodeProperty> graphQLProperty() const { return m_property; }

private:
    std::shared_ptr<GraphQLNodeProperty> m_property;
};

} // namespace ulvo
