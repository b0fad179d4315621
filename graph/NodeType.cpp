/*
 * Answers questions about node kinds from one constant table: which integers are kinds, which
 * kinds exist, and what they are called and described as. The name and picker functions compute a
 * row's place from the raw value instead of searching, so the order of the rows matters as much as
 * their content. Texts become new strings on each call, while the list of kinds is built once and
 * shared.
 */
#include "graph/NodeType.h"

#include <array>

namespace ulvo {

namespace {

struct KindRow
{
    // Read only when the list of kinds is built. The row lookup never compares it, so a row out of
    // place would give another kind's texts without an error.
    NodeType type;
    const char *caseName;
    const char *name;
    const char *description;
    const char *keywords;
};

// clang-format off
constexpr std::array<KindRow, 23> kinds{{
    {NodeType::Request, "Request", "request", "Compose HTTP requests", "request http get post put"},
    {NodeType::Auth, "Auth", "auth", "Generate headers for various authentication schemes", "auth header utility token digest basic"},
    {NodeType::Collection, "Collection", "collection", "Collection of key-value pairs with optional description", "headers cookies key value"},
    {NodeType::GraphQL, "GraphQL", "graphql", "Construct GraphQL queries and associated variables", "graphql query"},
    {NodeType::Print, "Print", "out", "Print output to the output console", "output console"},
    {NodeType::Document, "Document", "document", "Textual documents of various types and encodings", "document json html xml text content body"},
    {NodeType::File, "File", "file", "Read and write files", "file write read upload"},
    {NodeType::Encoder, "Encoder", "encoder", "Encode input with various encoding schemes", "encode base64 hex url"},
    {NodeType::Generator, "Generator", "generator", "Generate dates, nonces, signatures and others", "generate date nonce"},
    {NodeType::Form, "Form", "form", "Construct a multipart form payload", "form body"},
    {NodeType::Regex, "Regex", "regex", "Perform a regular expression search", "regex regular expression"},
    {NodeType::Browser, "Browser", "browser", "Load a request in the internal web browser", "oauth token client request"},
    {NodeType::Script, "Script", "script", "Execute arbitrary Javascript", "javascript script assert transform test"},
    {NodeType::Hash, "Hash", "hash", "Hash input with various hashing schemes", "hash hmac md5 sha"},
    {NodeType::Client, "Client", "client", "Load a request", "rest http https request"},
    {NodeType::Signer, "Signer", "signer", "Signs a request for various authentication schemes (OAuth1, AWS, HAWK)", "oauth aws hawk token amazon s3"},
    {NodeType::Label, "Label", "label", "Add a label", "label note annotate describe comment"},
    {NodeType::Path, "Path", "path", "Execute a JSONPath or XPath query", "xpath jsonpath query"},
    {NodeType::Tidy, "Tidy", "tidy", "Clean-up and prettify HTML input", "clean html xml"},
    {NodeType::WebSocket, "WebSocket", "websocket", "A WebSocket client", "wss websocket ws"},
    {NodeType::Query, "Query", "query", "Parse query variables into a collection", "query parse"},
    {NodeType::Task, "Task", "task", "Invoke a shell script", "task shell script"},
    {NodeType::Undefined, "Undefined", "undefined", "Undefined", "Undefined"},
}};
// clang-format on

const KindRow &row(NodeType type)
{
    // Raw values 1 to 22 sit at places 0 to 21: Hash is 14 and gets kinds[13]. Every other value,
    // Undefined's 100 included, gets the last row, which therefore has to stay Undefined's. A new
    // kind needs its row before that one and a higher bound both here and in
    // nodeTypeFromRawValue().
    const int raw = rawValue(type);
    return raw >= 1 && raw <= 22 ? kinds[raw - 1] : kinds.back();
}

} // namespace

std::optional<NodeType> nodeTypeFromRawValue(int raw)
{
    // Checked before the cast, so no value without a named case gets through: 22 gives Task and
    // 100 gives Undefined, while 0, 23 and 99 give none.
    if ((raw >= 1 && raw <= 22) || raw == rawValue(NodeType::Undefined))
        return static_cast<NodeType>(raw);
    return std::nullopt;
}

const QList<NodeType> &allNodeTypes()
{
    // The lambda runs once, on the first call, even when several threads arrive together; callers
    // then share the one list by reference.
    static const QList<NodeType> all = [] {
        QList<NodeType> list;
        for (const KindRow &r : kinds)
            list.append(r.type);
        return list;
    }();
    return all;
}

QString nodeTypeName(NodeType type)
{
    return QString::fromLatin1(row(type).name);
}

QString nodeTypeCaseName(NodeType type)
{
    return QString::fromLatin1(row(type).caseName);
}

NodePickerEntry nodeTypePickerEntry(NodeType type)
{
    const KindRow &r = row(type);
    return {QString::fromLatin1(r.description), QString::fromLatin1(r.keywords)};
}

} // namespace ulvo
