/*
 * Checks a node that runs JavaScript over the outputs of linked nodes and the project's
 * configuration, and posts what the script wrote with out. ScriptBench keeps library files in a
 * temporary folder and turns a run into one string, either the posted body or the error's level
 * and message, so success and failure are compared alike. Its run function clears the message bus
 * first, so tests that need a linked node's output post it and execute the node themselves. Some
 * tests use ScriptRunner directly, to see output and state that a failed node doesn't post.
 */
#include "nodes/transform/ScriptNode.h"
#include "../NodeTestSupport.h"
#include "base/AppSupport.h"
#include "nodes/transform/ScriptRunner.h"
#include "records/CollectionPayload.h"
#include "records/Configuration.h"
#include "records/DocumentPayload.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <thread>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// The third field stays empty; these tests use the key and the value.
QvCollectionElementPtr row(const QString &key, const QString &value)
{
    return std::make_shared<QvCollectionElement>(key, value, QString());
}

// A project with a Script node whose library folder lives in a private data folder.
struct ScriptBench
{
    // Declared first, so the folder exists before the other members are made and is removed after
    // they are gone.
    QTemporaryDir data;
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<ScriptNode> node = addNode<ScriptNode>(*project);

    // The variable belongs to the whole process, so the bench made last decides where library
    // files are looked for. This body runs after the node has been constructed.
    ScriptBench() { qputenv("XDG_DATA_HOME", QFile::encodeName(data.path())); }

    // Asks AppSupport at each call, so the path follows the variable set by the constructor. The
    // folder need not exist yet; addLibraryFile creates it.
    QString libraryFolder() const
    {
        return QDir(AppSupport::applicationSupportURL().toLocalFile())
            .filePath(QStringLiteral("javascript"));
    }
    void addLibraryFile(const QString &name, const QByteArray &source) const
    {
        QDir().mkpath(libraryFolder());
        QFile file(QDir(libraryFolder()).filePath(name));
        // In a helper this returns from the helper alone: the test is marked as failed but goes
        // on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(source);
    }
    // The variables become the rows of a single configuration, which is given to the project as
    // its whole list. Scripts read them as properties of env.
    void setEnv(const QList<QPair<QString, QString>> &variables)
    {
        QvCollection collection;
        for (const auto &[key, value] : variables)
            collection.elements.append(row(key, value));
        project->setConfigurations(
            {std::make_shared<Configuration>("c1", std::nullopt, true, collection)});
    }
    void setScript(const QString &script, const QMap<QString, QString> &options = {})
    {
        // Default settings plus the given options, so no option of an earlier script stays in
        // force.
        ScriptNodePropertyWrapper settings;
        settings.script.body = script;
        for (auto it = options.cbegin(); it != options.cend(); ++it)
            settings.options->setString(it.value(), it.key());
        node->scriptProperty()->setValue(settings);
    }
    // The posted document's body, or the error the run threw as "<level>: <message>".
    QString run(const QString &script, const QMap<QString, QString> &options = {})
    {
        setScript(script, options);
        // Also removes what linked nodes have posted, so a script started this way gets no input
        // from them.
        project->messageBus().clear();
        try {
            const auto posted = postedDocument(node->execute(*project, nullptr));
            return posted ? posted->data().body : QStringLiteral("nothing posted");
        } catch (const NodeError &error) {
            // The same form as failed() builds, so the two have to change together. The message is
            // inserted last, which keeps a placeholder such as %1 inside it from being replaced.
            return QStringLiteral("%1: %2").arg(int(error.level)).arg(error.message);
        }
    }
};

// Lets a test name the expected error by its level, without knowing the level's number.
QString failed(ErrorLevel level, const QString &message)
{
    return QStringLiteral("%1: %2").arg(int(level)).arg(message);
}

} // namespace

// A linked node appears in the script as a global named after its id, with its payload under
// Output, where collection rows are properties: the row "user" is read as Output.user. The
// configuration appears as env.
TEST(ScriptNodeTest, GlobalsFromLinkedNodesAndTheConfiguration)
{
    ScriptBench bench;
    bench.setEnv({{"host", "api.example"}, {"port", "8080"}});
    auto feed = feedInto(*bench.project, bench.node->ports().at(0));
    // The id is used as a JavaScript name, so the test fixes one that the script text can spell
    // out.
    feed->setId(QStringLiteral("k3x9qa"));
    QvCollection rows;
    rows.elements = {row("user", "ana"), row("id", "7")};
    feed->post(*bench.project, std::make_shared<CollectionPayload>(rows));
    // Set and executed step by step because run would clear the bus and with it the rows just
    // posted.
    bench.setScript("out(env.host + ':' + env.port + ' ' + k3x9qa.Output.user);");
    const auto posted = postedDocument(bench.node->execute(*bench.project, nullptr));
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->data().body, "api.example:8080 ana");

    // Scripts get no module loader and neither of the two usual network interfaces. Each typeof
    // gives "undefined", and + joins the three.
    EXPECT_EQ(bench.run("out(typeof require + typeof XMLHttpRequest + typeof fetch);"),
              "undefinedundefinedundefined");
}

// A null is treated by where it stands. As an object member or a global it is left out, so 'n' in
// a is false and typeof gone is "undefined"; inside a list it stays, as dropping it would shift
// the elements after it. The expected text is three results run together, because out adds no
// separator.
TEST(ScriptNodeTest, ContextValuesBecomeJavaScriptValues)
{
    ScriptBench bench;
    auto root = parseJson(R"({"a": {"n": null, "x": 1, "list": [1, null, "s", true]}})").value();
    UlvoCtx::ManifestEntry context;
    ASSERT_TRUE(JSONToManifest::process(root, context).ok());
    UlvoCtx::ManifestEntry nullChild;
    nullChild.type = UlvoCtx::LeafType::null;
    nullChild.key = QStringLiteral("gone");
    context.children.push_back(nullChild);

    ScriptRunner runner(&context);
    runner.evaluate("out(a); out(typeof gone); out('n' in a);");
    EXPECT_EQ(runner.output(), R"({"x":1,"list":[1,null,"s",true]}undefinedfalse)");
    EXPECT_FALSE(runner.pendingException());

    // Output is bounded: the write that passes the limit throws where it was made.
    ScriptRunner flood(nullptr);
    // The two characters already written and the 64,000,000 new ones pass the limit by two. The
    // refused write adds nothing, and the script can catch the exception and go on writing shorter
    // text.
    flood.evaluate("out('ab');\ntry { out('x'.repeat(64000000)); } catch (e) { out(e.message); }");
    EXPECT_EQ(flood.output(), "abThe output passed its limit of 64 million characters");

    // Without a context, out and console.log still work and write to the same output. Strings
    // appear without quotes, objects as JSON, and a missing argument as undefined.
    ScriptRunner bare(nullptr);
    bare.evaluate("out(1); out('x'); console.log({a: 1}); out(null); out(true); out();");
    EXPECT_EQ(bare.output(), R"(1x{"a":1}nulltrueundefined)");
}

// A linked JSON document nested 50,000 deep reaches the script as JSON that cannot be read does,
// and a value the script nests that deep is written as one the engine cannot write out: neither
// reaches the end of the stack.
TEST(ScriptNodeTest, ValuesNestedTooDeeply)
{
    const QString script = QStringLiteral("out(typeof k3x9qa.Output);");
    // Runs the script against one JSON document in a new bench per call, so the results compared
    // below share no state.
    const auto linked = [&](const QString &body) {
        ScriptBench bench;
        auto feed = feedInto(*bench.project, bench.node->ports().at(0));
        feed->setId(QStringLiteral("k3x9qa"));
        feed->post(*bench.project, std::make_shared<DocumentPayload>(
                                       Document(DocumentLang::JSON, body, StringEncoding::utf8)));
        bench.setScript(script);
        const auto posted = postedDocument(bench.node->execute(*bench.project, nullptr));
        return posted ? posted->data().body : QStringLiteral("nothing posted");
    };
    EXPECT_EQ(linked(QStringLiteral("{\"a\":1}")), "object");
    // Compared with what unreadable JSON gives and not with a fixed word, since the rule is that
    // both are treated alike. The brackets are balanced and the JSON is valid, so the depth alone
    // decides.
    EXPECT_EQ(linked(QStringLiteral("{\"a\":") + QString(50000, QLatin1Char('[')) +
                     QString(50000, QLatin1Char(']')) + QStringLiteral(",\"b\":1}")),
              linked(QStringLiteral("{nope")));

    ScriptBench bench;
    // The loop wraps the array without recursion, so the depth first matters when the value is
    // written out.
    EXPECT_EQ(bench.run("let a = []; for (let i = 0; i < 50000; i++) a = [a];\n"
                        "console.log(a);"),
              "undefined");
}

// Library files share the script's global scope, so it can call their functions and read their
// variables.
TEST(ScriptNodeTest, LibraryFilesLoadBeforeTheScript)
{
    ScriptBench bench;
    // While a library file loads, out does not exist yet, so outAtLoad records "undefined". The
    // function greet may still use out because it is called later, from the script.
    bench.addLibraryFile("greet.js", "function greet(n) { out('hi ' + n); }\n"
                                     "var outAtLoad = typeof out;");
    // This file and the next would each replace greet if they were loaded. The answer "hi bo"
    // shows that the ending has to be exactly .js, case included.
    bench.addLibraryFile("shout.JS", "function greet() { out('HI'); }");
    bench.addLibraryFile("notes.txt", "function greet() { out('text'); }");
    EXPECT_EQ(bench.run("greet('bo'); out(' ' + outAtLoad);"), "hi bo undefined");

    // A library file that throws leaves its exception pending: the node fails even though its own
    // script ran cleanly.
    bench.addLibraryFile("broken.js", "\n\nthrow new Error('library broke');");
    // The line is counted within broken.js, where two line breaks come before the throw. What the
    // script wrote is not posted, because the run ends in an error.
    EXPECT_EQ(bench.run("out('fine');"),
              failed(ErrorLevel::Fatal, "Error at line #3:\nError: library broke"));
}

// The line comes from the thrown error object. A plain string carries none, so the message says
// #undefined and gives the string alone. Output written before the throw is not part of the
// result.
TEST(ScriptNodeTest, ExceptionsReportTheirLine)
{
    ScriptBench bench;
    EXPECT_EQ(bench.run("var a = 1;\nvar b = 2;\nthrow new TypeError('bad value');"),
              failed(ErrorLevel::Fatal, "Error at line #3:\nTypeError: bad value"));
    EXPECT_EQ(bench.run("out('x');\nthrow 'plain';"),
              failed(ErrorLevel::Fatal, "Error at line #undefined:\nplain"));
    // Just the start is compared, because the rest of a syntax error's wording belongs to the
    // engine.
    const QString syntax = bench.run("out(1);\n\nvar = ;");
    EXPECT_TRUE(syntax.startsWith(failed(ErrorLevel::Fatal, "Error at line #3:\nSyntaxError")))
        << syntax.toStdString();
}

// A failed assertion is remembered as well as thrown, so catching it does not save the node: the
// message is reported in place of the output. The condition follows JavaScript truth, so 0, '' and
// null fail like false. With the abort option at "1" the level is Stop instead of Warning; "true"
// does not switch it on.
TEST(ScriptNodeTest, AssertionsFailTheNode)
{
    ScriptBench bench;
    const QString abort = ScriptNodePropertyWrapper::abortOnExceptionKey;
    struct Case
    {
        const char *name;
        QString script;
        QMap<QString, QString> options;
        QString expected;
    };
    const Case cases[] = {
        {"true passes", "assert(1 < 2, 'no'); out('ok');", {}, "ok"},
        {"message reported, rest skipped",
         "assert(false, 'status was 500'); out('after');",
         {},
         failed(ErrorLevel::Warning, "status was 500")},
        {"no message", "assert(0);", {}, failed(ErrorLevel::Warning, "Assertion failed")},
        {"abort option stops the run",
         "assert('', 'empty');",
         {{abort, "1"}},
         failed(ErrorLevel::Stop, "empty")},
        {"abort option off unless 1",
         "assert(null, 'n');",
         {{abort, "true"}},
         failed(ErrorLevel::Warning, "n")},
        {"caught, later output kept but the node still fails",
         "try { assert(false, 'caught'); } catch (e) { out(e); }",
         {},
         failed(ErrorLevel::Warning, "caught")},
        {"one-argument call keeps the earlier message",
         "try { assert(false, 'first'); } catch (e) {} assert(false);",
         {},
         failed(ErrorLevel::Warning, "first")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bench.run(c.script, c.options), c.expected) << c.name;

    // On the runner itself the output stays readable after a failed assertion. What the script
    // catches is the fixed text "assertion failed" and not the message passed to assert.
    ScriptRunner runner(nullptr);
    runner.evaluate("try { assert(false, 'm'); } catch (e) { out(e); }");
    EXPECT_EQ(runner.output(), "assertion failed");
    EXPECT_TRUE(runner.assertionFailed());
}

TEST(ScriptNodeTest, OutputLanguageOption)
{
    ScriptBench bench;
    const QString key = ScriptNodePropertyWrapper::outputKey;
    // The option is a number kept as text. 4294967298 is 2^32 + 2, which would turn into 2 and
    // pass for JSON if it were cut to 32 bits before the range check. The other unusable texts
    // give Text as well, not an error.
    const QPair<QString, DocumentLang> cases[] = {{"2", DocumentLang::JSON},
                                                  {"99", DocumentLang::Text},
                                                  {"json", DocumentLang::Text},
                                                  {"4294967298", DocumentLang::Text},
                                                  {"-1", DocumentLang::Text}};
    for (const auto &[stored, language] : cases) {
        bench.setScript("out('x');", {{key, stored}});
        bench.project->messageBus().clear();
        const auto posted = postedDocument(bench.node->execute(*bench.project, nullptr));
        ASSERT_TRUE(posted);
        EXPECT_EQ(posted->data().language, language) << stored.toStdString();
        EXPECT_EQ(posted->data().body, "x");
    }
    // A script that writes nothing still posts a document.
    EXPECT_EQ(bench.run(""), "");
}

// A token in double braces is replaced according to where it stands, and the script must always
// see the exact value. A character left unescaped would end the surrounding literal or comment, so
// the script would fail to parse or would write "pwned".
TEST(ScriptNodeTest, TokenValuesNeverBecomeCode)
{
    ScriptBench bench;
    // Collects what can end or open something in JavaScript: all three quotes, a template
    // substitution, a backslash, a line break, the end of a block comment, and U+2028, which
    // counts as a line terminator.
    const QString hostile = QStringLiteral("x'\"`${out('pwned')}\\\n*/ /); out('pwned'); ('\u2028");
    bench.setEnv({{"v", hostile}, {"n", "42"}});
    struct Case
    {
        const char *name;
        QString script;
    };
    const Case cases[] = {
        {"single-quoted", "out('{{env.v}}');"},
        {"double-quoted", "out(\"{{env.v}}\");"},
        {"template literal", "out(`{{env.v}}`);"},
        {"outside literals", "out({{env.v}});"},
        {"in a template substitution", "out(`${ {{env.v}} }`);"},
        {"after a regex holding a quote", "var r = /'/; out({{env.v}});"},
        {"line comment", "// {{env.v}}\nout(env.v);"},
        {"block comment", "/* {{env.v}} */ out(env.v);"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(bench.run(c.script), hostile) << c.name;

    // Outside literals a value is its JSON value: the configuration's text stays text.
    EXPECT_EQ(bench.run("out(typeof {{env.n}} + {{env.n}});"), "string42");
    // Inside a literal the token's text is the content; an unknown token stays as written.
    EXPECT_EQ(bench.run("out('port {{env.n}} {{env.missing}}');"), "port 42 {{env.missing}}");
}

// The loop never hands control back, so Stop has to interrupt the engine while it is running.
TEST(ScriptNodeTest, StopEndsARunawayScript)
{
    ScriptBench bench;
    bench.setScript("while (true) {}");
    feedInto(*bench.project, bench.node->ports().at(0));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto runner = std::make_shared<ProjectRunner>(bench.project, delegate);
    ASSERT_TRUE(runner->start());
    // The stop flag belongs to the run, so one Stop once the node has begun is enough, even
    // before the engine first polls it.
    while (runner->currentNode() != bench.node && runner->isRunning())
        std::this_thread::yield();
    runner->stop();
    // The run has to be over before the delegate's lists are read.
    runner->wait();
    EXPECT_EQ(delegate->issues, QStringList{"Stopped by user"});
    EXPECT_EQ(delegate->levels, QList<ErrorLevel>{ErrorLevel::Stop});
}

// The arrays stay reachable through kept, so garbage collection can't free them and the memory
// limit is what ends the loop. It surfaces as an ordinary Fatal error of the node, and the process
// goes on.
TEST(ScriptNodeTest, AScriptThatAllocatesWithoutEndFailsWithinItsMemoryBound)
{
    ScriptBench bench;
    EXPECT_EQ(bench.run("var kept = [];\nfor (;;) kept.push(new Array(1000000).fill(1.5));"),
              failed(ErrorLevel::Fatal, "Script ran out of memory (limit 512 MB)"));
    // The node runs again once the run is over.
    EXPECT_EQ(bench.run("out(6 * 7)"), QStringLiteral("42"));
}

// Ids are replaced as whole names. Both uses of abc123, in the braces inside a string and in plain
// code, become xyz789, while abc123x merely begins with the id and is left alone.
TEST(ScriptNodeTest, RemapRewritesBracedAndPlainReferences)
{
    ScriptBench bench;
    bench.setScript("out('{{abc123.Collection.x}}' + abc123.Collection.y + abc123x);");
    bench.node->remapNodeIds({{"abc123", "xyz789"}});
    EXPECT_EQ(bench.node->scriptProperty()->value().script.body,
              "out('{{xyz789.Collection.x}}' + xyz789.Collection.y + abc123x);");
}

// The default script is executed and not just inspected, so a change to its text has to keep it
// runnable and this greeting in step.
TEST(ScriptNodeTest, NewNodeStartsWithTheDefaultScript)
{
    ScriptBench bench;
    const auto settings = bench.node->scriptProperty()->value();
    EXPECT_EQ(settings.script.language, DocumentLang::Javascript);
    EXPECT_FALSE(settings.script.body.isEmpty());
    EXPECT_EQ(settings.options->stringValue(ScriptNodePropertyWrapper::outputKey), "0");
    EXPECT_EQ(bench.run(settings.script.body), "Hello from the Script node");
}
