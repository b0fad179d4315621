// Writes the snippets the application ships (resources/snippets) with the snippet store, so that
// they load as every saved snippet does. Run it once after changing them:
//     build/test/tests/app/snippets/ulvo_make_snippets resources/snippets

#include "documents/SnippetStore.h"
#include "graph/Link.h"
#include "graph/Project.h"
#include "nodes/data/DocumentNode.h"
#include "nodes/request/RequestNode.h"
#include "nodes/transform/EncoderNode.h"
#include "nodes/transform/GeneratorNode.h"
#include "nodes/transform/HashNode.h"
#include "nodes/transform/OutNode.h"
#include "tests/support/ProjectSketch.h"
#include "transfer/ClientNode.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace ulvo;

namespace {

using Snippet = test::ProjectSketch;

// Saved with the placeholder unexpanded, so the address comes from the configuration of the
// project the snippet lands in. The slash stands here, so baseUrl itself should end without one.
const QString kEcho = QStringLiteral("{{env.baseUrl}}/echo");

// A snippet lands in a project of the user's, whose configuration need not have baseUrl: the
// snippets that send a request say on the canvas what to set and start first.
const QString kBeforeYouRun = QStringLiteral(
    "Before you run: add the variable baseUrl to this project's configuration "
    "(Project \u25B8 Configurations\u2026), e.g. http://127.0.0.1:8080, and start a server there "
    "that answers /echo.\n\n"
    "Ulvo's example server does, in a terminal:\n"
    "python3 echo_server.py\n"
    "in the share/ulvo/examples folder beside Ulvo's bin folder.");

// Shared by the two snippets that send a request to kEcho; the other two need no server and go
// without the note.
void beforeYouRun(Snippet &snippet)
{
    snippet.note(kBeforeYouRun, 438, 0, 340, 250);
}

// Builds only the request itself and relies on send() for the nodes that send it and print the
// response, which the texts in main() promise.
void getAndPrint(Snippet &snippet)
{
    snippet.send(snippet.request(kEcho, QvHttpMethod::Get, 0, 0));
    beforeYouRun(snippet);
}

// Puts the document one row above the request that takes it as its body. The link is what joins
// them: without it the request would be sent without the JSON.
void postJson(Snippet &snippet)
{
    auto body =
        snippet.document(DocumentLang::JSON, QStringLiteral("{\n  \"name\": \"value\"\n}"), 0, 0);
    auto request = snippet.request(kEcho, QvHttpMethod::Post, 0, Snippet::row);
    snippet.link(body, PortType::Document, request, PortType::Body);
    snippet.send(request);
    beforeYouRun(snippet);
}

// Chains generator, hash and Out node, one row apart. Only the hash is linked to the Out node, so
// the digest is printed and the UUID itself is not.
void uuidDigest(Snippet &snippet)
{
    auto generator = snippet.add<GeneratorNode>(0, 0);
    // A local copy: changing it does nothing to the node until setValue() stores it back. Reading
    // the current value first keeps the settings that are not assigned here, and the hash below is
    // set up the same way.
    auto settings = generator->generatorProperty()->value();
    settings.generator = UUIDGenerator{};
    generator->generatorProperty()->setValue(settings);
    auto hash = snippet.add<HashNode>(0, Snippet::row);
    auto digest = hash->hashProperty()->value();
    digest.algorithm = HashAglorithm::SHA256;
    digest.encodingMode = EncodingMode::Hex;
    hash->hashProperty()->setValue(digest);
    snippet.link(generator, PortType::Output, hash, PortType::Input);
    auto out = snippet.add<OutNode>(0, 2 * Snippet::row);
    snippet.link(hash, PortType::Output, out, PortType::AnyValue);
}

// The encoder keeps the settings it is constructed with, so this snippet depends on their being
// Base64 encoding. If that default changed, the title and description in main() would no longer
// match what it prints.
void base64Text(Snippet &snippet)
{
    auto text = snippet.document(DocumentLang::Text, QStringLiteral("Text to encode"), 0, 0);
    auto encoder = snippet.add<EncoderNode>(0, Snippet::row);
    snippet.link(text, PortType::Document, encoder, PortType::Input);
    auto out = snippet.add<OutNode>(0, 2 * Snippet::row);
    snippet.link(encoder, PortType::Output, out, PortType::AnyValue);
}

} // namespace

// Returns 2 when the folder argument is missing or there are too many, 1 when a snippet could not
// be saved, and 0 once all are written.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <snippets folder>\n", argv[0]);
        return 2;
    }
    // A relative argument is resolved against the working directory, so the paths in error
    // messages are complete.
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    struct Entry
    {
        const char *file;
        SnippetTexts texts;
        // Fills an empty sketch with the snippet's nodes and links; saving is left to the loop
        // below.
        void (*make)(Snippet &);
    };
    // A new snippet needs a builder above and an entry here. The bundled snippets test expects a
    // description, keywords and at least one Out node from each, and a run without errors.
    const Entry entries[] = {
        {"get_and_print.snp",
         {QStringLiteral("GET and print"),
          QStringLiteral("A GET request to `{{env.baseUrl}}/echo`, sent by a Client node, whose "
                         "response an Out node prints. Before running it, add `baseUrl` to the "
                         "project's configuration (Project \u25B8 Configurations\u2026) and start "
                         "a server there that answers `/echo`: `python3 echo_server.py` in "
                         "Ulvo's share/ulvo/examples folder answers on http://127.0.0.1:8080."),
          QStringLiteral("get request client out")},
         getAndPrint},
        {"post_json.snp",
         {QStringLiteral("POST JSON"),
          QStringLiteral("A JSON document posted to `{{env.baseUrl}}/echo`; the response is "
                         "printed. Before running it, add `baseUrl` to the project's "
                         "configuration (Project \u25B8 Configurations\u2026) and start a server "
                         "there that answers `/echo`: `python3 echo_server.py` in Ulvo's "
                         "share/ulvo/examples folder answers on http://127.0.0.1:8080."),
          QStringLiteral("post json body request")},
         postJson},
        {"uuid_digest.snp",
         {QStringLiteral("UUID digest"),
          QStringLiteral("A new UUID at every run and its SHA-256 digest in hexadecimal."),
          QStringLiteral("uuid generator hash sha256")},
         uuidDigest},
        {"base64_text.snp",
         {QStringLiteral("Base64 text"),
          QStringLiteral("A text encoded as Base64 by an Encoder node."),
          QStringLiteral("base64 encode text")},
         base64Text},
    };
    SnippetStore store(folder);
    for (const Entry &entry : entries) {
        // A new sketch for each entry, so that no nodes of one snippet end up in the next file.
        Snippet snippet;
        entry.make(snippet);
        const QString path = QDir(folder).filePath(QString::fromLatin1(entry.file));
        const auto saved = store.save(*snippet.project, entry.texts, path);
        // The first failure ends the program, leaving the files before it written and those after
        // it untouched: if post_json.snp fails, get_and_print.snp has been saved, while
        // uuid_digest.snp and base64_text.snp have not been tried.
        if (!saved) {
            std::fprintf(stderr, "could not write %s: %s\n", qPrintable(path),
                         qPrintable(saved.error()));
            return 1;
        }
    }
    return 0;
}
