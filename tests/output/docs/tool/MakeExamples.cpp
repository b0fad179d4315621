// Writes the example projects the application ships (resources/examples) with the project's
// own writer, so that they load as every saved project does. Run it once after changing them:
//     build/test/tests/output/docs/tool/ulvo_make_examples resources/examples

#include "documents/UlvoDocumentFormat.h"
#include "graph/Link.h"
#include "graph/Project.h"
#include "nodes/data/CollectionNode.h"
#include "nodes/data/DocumentNode.h"
#include "nodes/data/PathNode.h"
#include "nodes/request/AuthNode.h"
#include "nodes/request/GraphQLNode.h"
#include "nodes/request/RequestNode.h"
#include "nodes/request/RequestOptionKeys.h"
#include "nodes/transform/EncoderNode.h"
#include "nodes/transform/GeneratorNode.h"
#include "nodes/transform/HashNode.h"
#include "nodes/transform/OutNode.h"
#include "nodes/transform/ScriptNode.h"
#include "records/Configuration.h"
#include "tests/support/ProjectSketch.h"
#include "transfer/ClientNode.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

#include <cstdio>

using namespace ulvo;

namespace {

// One example project under construction. A builder function below creates it, adds nodes and
// links and returns it by value; main then calls write() on the result. The constructor sets the
// title, the description and baseUrl, which leaves the builders just the graph to make.
struct Example : test::ProjectSketch
{
    Example(const QString &title, const QString &description)
    {
        project->options()->setValue(title.toUtf8(), QStringLiteral("project.options.title"));
        project->options()->setValue(description.toUtf8(),
                                     QStringLiteral("project.options.description"));
        // The graphs refer to this variable by name, as {{env.baseUrl}}, so a rename here must be
        // made in kEcho and in the body of jsonPost too. ExamplesTest swaps the whole dictionary
        // for one that names its own server.
        auto variable = std::make_shared<QvCollectionElement>(
            QStringLiteral("baseUrl"), QStringLiteral("http://127.0.0.1:8080"),
            QStringLiteral("Where the example's requests go"));
        QList<QvCollectionElementPtr> variables{variable};
        project->configurations().first()->setVariables(
            QvCollection{QvCollectionType::dictionary, variables});
    }

    // Turns the project into a container, the container into bytes and the bytes into a file, and
    // returns false at the first step that fails.
    bool write(const QString &path)
    {
        auto container = UlvoDocumentFormat::makeContainer(*project, false);
        if (!container)
            return false;
        auto bytes = UlvoDocumentFormat::encodeProject(container.value(), std::nullopt);
        if (!bytes)
            return false;
        // QSaveFile collects the bytes in a temporary file and replaces the target in commit().
        // The && chain reaches commit() only after a complete write, so a failed or short write
        // leaves an existing example as it was.
        QSaveFile file(path);
        return file.open(QIODevice::WriteOnly) &&
               file.write(bytes.value()) == bytes.value().size() && file.commit();
    }
};

// The placeholder goes into the saved project as it stands, so whoever opens an example can
// redirect its requests by changing the one variable.
const QString kEcho = QStringLiteral("{{env.baseUrl}}/echo");

// Beside the graph of every example that sends a request, so that it says on its canvas what it
// needs before Run (the index page says the same).
const QString kBeforeYouRun = QStringLiteral(
    "Before you run: this example sends its requests to the variable baseUrl, "
    "http://127.0.0.1:8080 (Project \u25B8 Configurations\u2026).\n\n"
    "Start the example server there first, in a terminal:\n"
    "python3 echo_server.py\n"
    "in the share/ulvo/examples folder beside Ulvo's bin folder. It answers /echo with what it "
    "received. Or set baseUrl to a server of yours that does.");

// Right of the widest first-column node (a Request node grows to 400 points with its URL).
constexpr qreal noteX = 38 + 400 + 38;

// Called by the five builders whose graphs send a request; generatorsAndHash and transforms need
// no server and go without the note. noteX comes to 476, which keeps the note clear of a Request
// node at x 38 that has grown to 438.
void beforeYouRun(Example &example)
{
    example.note(kBeforeYouRun, noteX, 38, 340, 250);
}

// The smallest graph: it builds just the request and leaves what follows to send(). pathAndScript
// adds its Client node itself instead, because it has to link further nodes to the response.
Example getToOut()
{
    Example example(QStringLiteral("GET to Out"),
                    QStringLiteral("A GET request whose response body is printed. Needs the "
                                   "example server (see above)."));
    example.send(
        example.request(kEcho + QStringLiteral("?greeting=hello"), QvHttpMethod::Get, 38, 38));
    beforeYouRun(example);
    return example;
}

// Two nodes in the top row feed one request below them: the document goes to its Body port, the
// collection to its Headers port. The body contains the baseUrl placeholder inside a JSON string,
// which shows that variables work in bodies as well as in URLs.
Example jsonPost()
{
    Example example(QStringLiteral("JSON POST"),
                    QStringLiteral("Posts a JSON body that uses a configuration variable. Needs "
                                   "the example server (see above)."));
    auto body = example.document(DocumentLang::JSON,
                                 QStringLiteral("{\n  \"server\": \"{{env.baseUrl}}\",\n"
                                                "  \"items\": [1, 2, 3]\n}"),
                                 38, 38);
    auto headers = example.add<CollectionNode>(38 + Example::column, 38);
    // value() is taken into a local copy, so the new collection reaches the node only through the
    // setValue() call below. The other builders change node settings by the same three steps:
    // read, edit, write back.
    auto rows = headers->collectionProperty()->value();
    QList<QvCollectionElementPtr> elements{std::make_shared<QvCollectionElement>(
        QStringLiteral("Accept"), QStringLiteral("application/json"), QString())};
    rows.collection = QvCollection{QvCollectionType::dictionary, elements};
    headers->collectionProperty()->setValue(rows);
    auto request = example.request(kEcho, QvHttpMethod::Post, 38, 38 + Example::row);
    example.link(body, PortType::Document, request, PortType::Body);
    example.link(headers, PortType::Collection, request, PortType::Headers);
    example.send(request);
    beforeYouRun(example);
    return example;
}

// The Auth node takes the place the header collection has in jsonPost: its output is linked to the
// request's Headers port, so the request itself holds no token.
Example bearerAuth()
{
    Example example(QStringLiteral("Bearer token"),
                    QStringLiteral("An Auth node adds an Authorization header to a request. Needs "
                                   "the example server (see above)."));
    auto auth = example.add<AuthNode>(38, 38);
    auto wrapper = auth->authProperty()->value();
    // The selected scheme and the option key belong together: the token is stored under the bearer
    // key, so choosing another scheme means setting that scheme's options as well.
    wrapper.selectedScheme = AuthType::BearerToken;
    wrapper.optionHolder->setValue("example-token", AuthOptions::bearerToken);
    auth->authProperty()->setValue(wrapper);
    auto request = example.request(kEcho, QvHttpMethod::Get, 38, 38 + Example::row);
    example.link(auth, PortType::Headers, request, PortType::Headers);
    example.send(request);
    beforeYouRun(example);
    return example;
}

// The generator's single output is linked twice, to the hash and to an Out node, so the UUID is
// printed beside its digest. Nothing here sends a request.
Example generatorsAndHash()
{
    Example example(QStringLiteral("Generators and hashes"),
                    QStringLiteral("A new UUID at every run and its SHA-256 digest"));
    auto generator = example.add<GeneratorNode>(38, 38);
    auto settings = generator->generatorProperty()->value();
    settings.generator = UUIDGenerator{};
    generator->generatorProperty()->setValue(settings);
    auto hash = example.add<HashNode>(38, 38 + Example::row);
    auto digest = hash->hashProperty()->value();
    // SHA-256 gives 32 bytes, so the hexadecimal form that gets printed has 64 digits.
    digest.algorithm = HashAglorithm::SHA256;
    digest.encodingMode = EncodingMode::Hex;
    hash->hashProperty()->setValue(digest);
    example.link(generator, PortType::Output, hash, PortType::Input);
    auto uuidOut = example.add<OutNode>(38 + Example::column, 38 + Example::row);
    example.link(generator, PortType::Output, uuidOut, PortType::AnyValue);
    auto hashOut = example.add<OutNode>(38, 38 + 2 * Example::row);
    example.link(hash, PortType::Output, hashOut, PortType::AnyValue);
    return example;
}

// One chain down the first column: request, client, path, script, Out. A second Out node beside
// the script prints the bare result of the Path node, so both the picked value and the sentence
// made from it can be seen.
Example pathAndScript()
{
    Example example(QStringLiteral("Path and Script on a response"),
                    QStringLiteral("Picks a value out of a JSON response and checks it in a "
                                   "script. Needs the example server (see above)."));
    auto request = example.request(kEcho + QStringLiteral("?page=2"), QvHttpMethod::Get, 38, 38);
    auto client = example.add<ClientNode>(38, 38 + Example::row);
    example.link(request, PortType::Request, client, PortType::Request);
    auto path = example.add<PathNode>(38, 38 + 2 * Example::row);
    // The script below reads method.Output, and the first part of that name is this id. Changing
    // one without the other would leave the script without its value.
    path->setId(QStringLiteral("method"));
    auto query = path->pathProperty()->value();
    // Selects the member "method" at the top of the JSON that the echo server returns, which is
    // GET for this request.
    query.path = Document(DocumentLang::RegEx, QStringLiteral("$.method"), StringEncoding::utf8);
    path->pathProperty()->setValue(query);
    example.link(client, PortType::Payload, path, PortType::Input);
    auto pathOut = example.add<OutNode>(38 + Example::column, 38 + 3 * Example::row);
    example.link(path, PortType::Output, pathOut, PortType::AnyValue);
    auto script = example.add<ScriptNode>(38, 38 + 3 * Example::row);
    auto code = script->scriptProperty()->value();
    // The assertion expects exactly one match. With found[0] being GET, the script prints "The
    // server saw a GET request", the very text ExamplesTest looks for, so a change of wording has
    // to be made there too.
    code.script =
        Document(DocumentLang::Javascript,
                 QStringLiteral("// The Path node's results are in the global named by its id,\n"
                                "// under the name of its output: one value per match.\n"
                                "const found = method.Output;\n"
                                "assert(found && found.length === 1, \"no method in the "
                                "response\");\n"
                                "out(\"The server saw a \" + found[0] + \" request\");\n"),
                 StringEncoding::utf8);
    script->scriptProperty()->setValue(code);
    // Links the script to the Path node whose results it reads; the script's code names that node
    // by id and not by this port.
    example.link(path, PortType::Output, script, PortType::Aux);
    auto scriptOut = example.add<OutNode>(38, 38 + 4 * Example::row);
    example.link(script, PortType::Output, scriptOut, PortType::AnyValue);
    beforeYouRun(example);
    return example;
}

// The GraphQL node supplies the request body, as the JSON document does in jsonPost. The echo
// server sends back what it received and does not run the query, so the output shows the posted
// query and not an item.
Example graphQL()
{
    Example example(QStringLiteral("GraphQL query"),
                    QStringLiteral("Posts a GraphQL query with its variables. Needs the example "
                                   "server (see above)."));
    auto graphql = example.add<GraphQLNode>(38, 38);
    auto wrapper = graphql->graphQLProperty()->value();
    wrapper.queryHolder.query = Document(
        DocumentLang::GraphQL,
        QStringLiteral("query Item($id: ID!) {\n  item(id: $id) {\n    id\n    name\n  }\n}"),
        StringEncoding::utf8);
    // The query declares $id as ID!, which may not be null, so the variables have to supply an id.
    wrapper.queryHolder.variables =
        Document(DocumentLang::JSON, QStringLiteral("{ \"id\": \"42\" }"), StringEncoding::utf8);
    graphql->graphQLProperty()->setValue(wrapper);
    auto request = example.request(kEcho, QvHttpMethod::Post, 38, 38 + Example::row);
    example.link(graphql, PortType::Document, request, PortType::Body);
    example.send(request);
    beforeYouRun(example);
    return example;
}

// One text feeds two independent branches side by side, each with its own Out node, and no server
// is involved.
Example transforms()
{
    Example example(QStringLiteral("Transforms"),
                    QStringLiteral("Encodes a text as Base64 and as a hexadecimal digest"));
    auto text = example.document(DocumentLang::Text, QStringLiteral("Hello from Ulvo"), 38, 38);
    // The encoder keeps the settings it is created with, and the description above promises
    // Base64. The 15 ASCII characters of the text make 20 characters in Base64, with no padding.
    auto encoder = example.add<EncoderNode>(38, 38 + Example::row);
    example.link(text, PortType::Document, encoder, PortType::Input);
    auto encodedOut = example.add<OutNode>(38, 38 + 2 * Example::row);
    example.link(encoder, PortType::Output, encodedOut, PortType::AnyValue);
    auto hash = example.add<HashNode>(38 + Example::column, 38 + Example::row);
    auto digest = hash->hashProperty()->value();
    // SHA-1 gives 20 bytes, printed as 40 hexadecimal digits.
    digest.algorithm = HashAglorithm::SHA1;
    digest.encodingMode = EncodingMode::Hex;
    hash->hashProperty()->setValue(digest);
    example.link(text, PortType::Document, hash, PortType::Input);
    auto hashOut = example.add<OutNode>(38 + Example::column, 38 + 2 * Example::row);
    example.link(hash, PortType::Output, hashOut, PortType::AnyValue);
    return example;
}

} // namespace

// Returns 0 when all examples are written, 2 for a wrong number of arguments and 1 at the first
// file that fails. Files written before that failure stay in place. The folder must already exist,
// since nothing here creates it.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <examples folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Each name becomes the file name without its suffix. ExamplesTest finds the expected text of
    // path_and_script by the same name, taken from the link, so a rename here also concerns the
    // index page and that test.
    const std::pair<const char *, Example (*)()> examples[] = {
        {"get_to_out", getToOut},           {"json_post", jsonPost},
        {"bearer_auth", bearerAuth},        {"generators_hash", generatorsAndHash},
        {"path_and_script", pathAndScript}, {"graphql_query", graphQL},
        {"transforms", transforms},
    };
    for (const auto &[name, make] : examples) {
        const QString path = folder.filePath(QString::fromLatin1(name) + QStringLiteral(".ulvo"));
        // The project is built when its turn comes and lives just until write() returns, so the
        // examples share no state.
        if (!make().write(path)) {
            std::fprintf(stderr, "could not write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
