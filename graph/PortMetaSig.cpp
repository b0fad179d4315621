/*
 * Gives the help sentence of a port. A constant list of rows is turned, on first use, into a hash
 * keyed by kind, direction and port type. The lookup tries the sentence shared by Aux inputs, then
 * the row of the port's own kind, and at last composes a sentence from the port's message types,
 * connection limit and destructive flag. A port without a row therefore still gets a text.
 */
#include "graph/PortMetaSig.h"

#include "graph/Node.h"
#include "graph/Port.h"

#include <QHash>
#include <QHashFunctions>

namespace ulvo {

namespace {

using D = PortDirection;
using P = PortType;
using K = NodeType;

struct Row
{
    // None is not a wildcard in the lookup but a key of its own, which documentation() asks for
    // only with an Aux input. A row without a kind for any other port would never be found.
    std::optional<NodeType> kind;
    PortDirection direction;
    PortType port;
    const char *text;
};

// clang-format off
const Row rows[] = {
    {std::nullopt, D::input, P::Aux, "Connect multiple `collection` and `document` nodes to use as variables"},
    {K::Request, D::input, P::Body, "Connect a single `collection`, `document`, `form` or `file` to use as request body"},
    {K::Request, D::input, P::Parameters, "Connect a `collection` with query parameters to append to the url"},
    {K::Request, D::input, P::Headers, "Connect a `collection` with request headers"},
    {K::Request, D::output, P::Request, "A constructed request. Connect to a `client`, `browser`, or `websocket` node to load"},
    {K::Document, D::output, P::Document, "Outputs a `document` in the configured character encoding"},
    {K::Print, D::input, P::AnyValue, "Connect `any` output from multiple nodes to direct it to the console"},
    {K::GraphQL, D::output, P::Document, "`document` containing the GraphQL query in JSON format for use in **POST** requests"},
    {K::GraphQL, D::output, P::Parameters, "`collection` containing the GraphQL query parameters for use in **GET** requests"},
    {K::GraphQL, D::input, P::Schema, "`document` containing the GraphQL schema in either SDL or an introspection query result"},
    {K::Encoder, D::output, P::Output, "`document` with the encoded content"},
    {K::Generator, D::output, P::Output, "`document` with the generated content"},
    {K::Regex, D::output, P::Output, "`document` in JSON format with the regex result"},
    {K::Form, D::output, P::Form, "`form` to be used as input body for a `request`"},
    {K::Browser, D::output, P::ResponseInfo, "`collection` containing response status information"},
    {K::Browser, D::output, P::Parameters, "`collection` with the parameters of the final response location"},
    {K::Browser, D::output, P::Headers, "`collection` containing the response headers"},
    {K::Browser, D::output, P::Cookies, "`collection` containing the cookies that were set during the browser session"},
    {K::Browser, D::output, P::Payload, "`document` with the contents of the response"},
    {K::Browser, D::output, P::Log, "`document` containing an accumulation of everything that was logged in the `exit condition`"},
    {K::Client, D::output, P::ResponseInfo, "`collection` containing response status information"},
    {K::Client, D::output, P::Parameters, "`collection` with the parameters of the final response location"},
    {K::Client, D::output, P::Headers, "`collection` containing the response headers"},
    {K::Client, D::output, P::Cookies, "`collection` containing the cookies that were set in this session"},
    {K::Client, D::output, P::Payload, "The response payload. Outputs either a `document` or a `file`"},
    {K::Client, D::output, P::Log, "`document` containing a verbose log of the request"},
    {K::Script, D::output, P::Output, "`document` in the specified output format, containing anything that was logged with `out` or `console.log`"},
    {K::Hash, D::output, P::Output, "`document` containing the hashed input"},
    {K::Path, D::output, P::Output, "`document` (JSON) containing the result of the path query"},
    {K::Path, D::input, P::Namespaces, "`collection` provide a list of prefixes and namespaces that relate to the content of the document"},
    {K::Signer, D::output, P::Request, "signed `request` to be connected to a `client` or `browser`"},
    {K::Signer, D::output, P::OAuthHeader, "`collection` containing the request authorization header(s) for the specified scheme"},
    {K::Tidy, D::output, P::Output, "`document` in the specified output format"},
    {K::Auth, D::output, P::Headers, "`collection` containing the request headers for the specified scheme"},
    {K::Auth, D::input, P::Request, "`request` to use with **digest authentication**"},
    {K::Auth, D::input, P::Headers, "`collection` headers to use with **digest authentication**"},
    {K::WebSocket, D::output, P::Payload, "`document` in the specified payload format"},
    {K::Task, D::output, P::Output, "`document` in the specified output format, containing the output of the script that was invoked"},
    {K::Query, D::output, P::Collection, "`collection` containing the url query variables"},
    {K::File, D::output, P::Meta, "`collection` containing information about the file such as path and size"},
};
// clang-format on

const QHash<PortMetaSig, QString> &table()
{
    // Built on first use; a function-local static is initialised once, also across threads.
    static const QHash<PortMetaSig, QString> built = [] {
        // Inserting replaces an equal key, so if two rows had the same kind, direction and port
        // type, the later one would win.
        QHash<PortMetaSig, QString> map;
        for (const Row &row : rows)
            map.insert(PortMetaSig{row.kind, row.direction, row.port}, QString::fromUtf8(row.text));
        return map;
    }();
    return built;
}

QString codeSpan(PortMessageType type)
{
    // Lower case makes composed sentences spell a type as the rows above do: Document becomes
    // document between backquotes.
    return QLatin1Char('`') + caseName(type).toLower() + QLatin1Char('`');
}

} // namespace

// Stands in the namespace of its key, outside the unnamed one, so that QHash finds it by
// argument-dependent lookup. It has to mix in only fields that the key's equality compares, or
// equal keys could hash apart and lookups would miss.
size_t qHash(const PortMetaSig &key, size_t seed)
{
    // A key without a kind hashes as -1, which is no kind's raw value.
    const int kind = key.nodeType ? rawValue(*key.nodeType) : -1;
    return qHashMulti(seed, kind, rawValue(key.direction), rawValue(key.port));
}

QString PortMetaSig::documentation(const Port &port)
{
    const auto &help = table();
    // Aux inputs share one sentence whatever their node is, so they are answered before the node
    // is looked at. A row for the Aux input of a single kind would be hidden by this one.
    if (port.direction() == PortDirection::input && port.portType() == PortType::Aux) {
        const auto any =
            help.constFind(PortMetaSig{std::nullopt, PortDirection::input, PortType::Aux});
        if (any != help.constEnd())
            return *any;
    }

    // A port whose node is gone counts as Undefined. No row has that kind, so such a port goes on
    // to the composed sentences below.
    const std::shared_ptr<Node> node = port.node();
    const NodeType kind = node ? node->nodeType() : NodeType::Undefined;
    const auto own = help.constFind(PortMetaSig{kind, port.direction(), port.portType()});
    if (own != help.constEnd())
        return *own;

    const PortMessageTypes &types = port.messageTypes();
    // Any direction but output, virtual included, continues to the "Accepts" wording further down.
    if (port.direction() == PortDirection::output) {
        // Every output of the kinds carries exactly one message type; an output without any is
        // described by what it is rather than by an invented type.
        if (types.empty())
            return QStringLiteral("Outputs nothing");
        // The empty set has returned above, so there is a first element to read. With several
        // types only the first in code order would be named.
        return QStringLiteral("Outputs a ") + codeSpan(*types.begin());
    }

    QString text = QStringLiteral("Accepts a");
    if (types.size() == 1)
        text += QStringLiteral(" single");
    // Assigns instead of appending, so a limit above one drops the "single" added just before: one
    // Document type gives "Accepts multiple nodes of type" and then document.
    if (port.maxConnections() > 1)
        text = QStringLiteral("Accepts multiple nodes of type");
    // With Collection and Document and a limit of one, the loop builds "Accepts a", "collection
    // or" and "document or", and the chop leaves "Accepts a collection or document", each type in
    // backquotes. Three or more types are separated by commas alone, with no "or" before the last.
    const QString separator = types.size() < 3 ? QStringLiteral(" or") : QStringLiteral(",");
    for (PortMessageType type : types)
        text += QLatin1Char(' ') + codeSpan(type) + separator;
    // The loop leaves a separator after the last type, three characters for " or" and one for the
    // comma. Without types it added none, and chopping would cut into the words themselves.
    if (!types.empty())
        text.chop(separator.size());
    // The suffix brings the full stop that ends the sentence before it; a port without the flag
    // gets a text with no full stop.
    if (port.isDestructive())
        text += QStringLiteral(". *Overwrites existing content*");
    return text;
}

} // namespace ulvo
