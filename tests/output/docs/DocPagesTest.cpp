/*
 * Google Test cases that hold the documentation pages to the program they describe. They take
 * pages from the shared DocSitemap, render them, and compare the resulting text, tables and links
 * with the nodes, ports, algorithms and example files the code itself reports, so a change on one
 * side without the other fails here. The folders the pages are read from are shared state, which
 * the fixture resets around each test because one of them redirects it to a temporary folder. The
 * last test needs no page files and follows code sections from Markdown source to coloured
 * document.
 */
#include "tests/support/QtTry.h"

#include "editor/EditorTheme.h"
#include "graph/Node.h"
#include "graph/NodeFactory.h"
#include "nodes/data/PathNode.h"
#include "nodes/data/UlvoXPath.h"
#include "nodes/transform/HashNode.h"
#include "output/docs/DocCodeSections.h"
#include "output/docs/DocSitemap.h"
#include "platform/markdown/LinkPolicy.h"
#include "tests/nodes/NodeTestSupport.h"
#include "tests/output/docs/DocsTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTextTable>
#include <QUrl>

#include <gtest/gtest.h>

namespace ulvo::test {
namespace {

// Resetting on both sides keeps tests independent of their order: TearDown runs even after a
// failed ASSERT has ended a test early, so redirected folders don't leak into the next one.
class DocPagesTest : public ::testing::Test
{
protected:
    void SetUp() override { useBundledDocs(); }
    void TearDown() override { useBundledDocs(); }
};

// Counts text blocks that sit in column 0 of a table, summed over the whole document. A table of 3
// rows and 2 columns with one paragraph per cell has six blocks, three of them in column 0, giving
// 3. A first cell holding two paragraphs would count twice.
int tableRows(const QTextDocument &document)
{
    int rows = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // Outside a table currentTable() is null, the cast stays null and the block is skipped.
        if (auto *table = qobject_cast<QTextTable *>(QTextCursor(block).currentTable())) {
            if (table->cellAt(block.position()).column() == 0)
                ++rows;
        }
    }
    return rows;
}

TEST_F(DocPagesTest, CatalogueHoldsEveryPageInOrder)
{
    const auto &pages = DocSitemap::shared().pages();
    // An ASSERT, because the fixed index below needs the list to be long enough.
    ASSERT_EQ(pages.size(), 32);
    EXPECT_EQ(pages.first().kind(), Documentable::Kind::mainIndex);
    EXPECT_EQ(pages.first().path(), QStringLiteral("/index"));
    EXPECT_EQ(pages[8].path(), QStringLiteral("/index/contact"));
    EXPECT_EQ(pages[8].title(), QStringLiteral("Contact us"));
    // The path and the ID say "out" while the node type is Print, so this pins a page whose public
    // name differs from its enumerator.
    const Documentable out = *DocSitemap::shared().page(QStringLiteral("/index/nodes/out"));
    EXPECT_EQ(out.documentationId(), QStringLiteral("node_out"));
    EXPECT_EQ(out.nodeType(), NodeType::Print);
    EXPECT_EQ(pages.last().documentationId(), QStringLiteral("node_undefined"));
    EXPECT_EQ(pages.last().path(), QStringLiteral("/index/nodes/undefined"));
    // A path that is merely a prefix of page paths is not a page itself.
    EXPECT_FALSE(DocSitemap::shared().page(QStringLiteral("/index/nodes")));
}

TEST_F(DocPagesTest, EveryPageRendersWithItsLinksResolvingAndNoPlaceholderLeft)
{
    for (const Documentable &page : DocSitemap::shared().pages()) {
        SCOPED_TRACE(page.path().toStdString());
        const RenderedPage rendered = page.render();
        const QString text = rendered.document->toPlainText();
        EXPECT_FALSE(text.trimmed().isEmpty());
        EXPECT_FALSE(text.contains(QLatin1String("Documentation not found")));
        // The four block placeholders count as leftovers wherever they stand, but the line marker
        // only when it fills a whole line, which is what MultilineOption makes ^ and $ mean. A
        // marker inside a sentence is legitimately kept as text.
        static const QRegularExpression placeholder(
            QStringLiteral("\\{\\{(nodes|examples|inputs|outputs)\\}\\}|^\\{\\{line\\}\\}$"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
        EXPECT_FALSE(text.contains(placeholder)) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("<highlight"), Qt::CaseInsensitive));
        for (const QString &target : linkTargets(*rendered.document)) {
            SCOPED_TRACE(target.toStdString());
            switch (linkAction(target, LinkSource::bundledPage)) {
            case LinkAction::showDocumentation:
                EXPECT_TRUE(DocSitemap::shared().page(QUrl(target).path()));
                break;
            case LinkAction::openExample:
                EXPECT_TRUE(QFile::exists(resourcesFolder(QStringLiteral("examples/%1.ulvo"))
                                              .arg(*exampleLinkId(target))));
                break;
            // External targets are accepted without being fetched, so the test needs no network.
            case LinkAction::openExternally:
                break;
            case LinkAction::ignore:
                ADD_FAILURE() << "a link that does nothing";
            }
        }
    }
}

TEST_F(DocPagesTest, EveryCodeSectionNamesAKnownLanguage)
{
    static const QRegularExpression tag(QStringLiteral("<highlight(.*?)>"),
                                        QRegularExpression::CaseInsensitiveOption);
    // The leading space belongs to the pattern because the capture above starts right after
    // "<highlight". The tag name may be in any case, but the bundled files must write exactly one
    // lower-case language attribute in double quotes.
    static const QRegularExpression language(QStringLiteral("^ language=\"(.+)\"$"));
    int sections = 0;
    QDirIterator files(resourcesFolder(QStringLiteral("doc")), {QStringLiteral("*.md")});
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        auto matches = tag.globalMatch(text);
        while (matches.hasNext()) {
            const auto match = language.match(matches.next().captured(1));
            ASSERT_TRUE(match.hasMatch()) << file.fileName().toStdString();
            EXPECT_TRUE(documentLangFromTitle(match.captured(1)))
                << match.captured(1).toStdString();
            ++sections;
        }
        // Compares totals only, which catches a section left open or closed twice but not one
        // closed in the wrong place.
        EXPECT_EQ(text.count(QLatin1String("<highlight"), Qt::CaseInsensitive),
                  text.count(QLatin1String("</highlight>"), Qt::CaseInsensitive))
            << file.fileName().toStdString();
    }
    // Without this, an empty or misplaced folder would pass with nothing examined.
    EXPECT_GT(sections, 0);
}

TEST_F(DocPagesTest, NodePagesListTheirKindsPorts)
{
    for (NodeType type : allNodeTypes()) {
        const auto node = NodeFactory::makeNode(type);
        // Types for which the factory makes no node have no ports to compare with.
        if (!node)
            continue;
        SCOPED_TRACE(nodeTypeName(type).toStdString());
        const RenderedPage page = Documentable::nodePage(type).render();
        int ports = 0;
        for (const auto &port : node->ports())
            ports += port->direction() != PortDirection::virtual_ ? 1 : 0;
        // Equality leaves no room for a header row or a second table, since either would add to
        // the count. Virtual ports must stay out of the page's tables as well.
        EXPECT_EQ(tableRows(*page.document), ports);
        const QString text = page.document->toPlainText();
        for (const auto &port : node->ports()) {
            if (port->direction() != PortDirection::virtual_) {
                // Looks for the type title anywhere on the page, not in the row of this port.
                EXPECT_TRUE(text.contains(portTypeTitle(port->portType())));
            }
        }
    }
}

// The Hash page promises exactly the digests and HMACs the node computes.
TEST_F(DocPagesTest, TheHashPageNamesTheAlgorithmsTheNodeOffers)
{
    QSet<QString> offered;
    // The HMAC prefix is matched but not captured, so a digest and its HMAC form fold into one
    // name: "SHA256" and "HMACSHA256" both yield 256.
    static const QRegularExpression digestName(QStringLiteral("^(?:HMAC)?(?:(MD5)|SHA(\\d+))$"));
    // Walks the raw values from 0 until one converts to nothing, so it reaches all algorithms only
    // while their values have no gaps.
    for (qint64 raw = 0; const auto algorithm = hashAlgorithmFromRawValue(raw); ++raw) {
        const auto match = digestName.match(hashAlgorithmTitle(*algorithm));
        ASSERT_TRUE(match.hasMatch()) << hashAlgorithmTitle(*algorithm).toStdString();
        // SHA-384 is stored under the name "SHA385".
        const QString bits =
            match.captured(2) == QLatin1String("385") ? QStringLiteral("384") : match.captured(2);
        offered.insert(match.hasCaptured(1) ? match.captured(1) : QStringLiteral("SHA-") + bits);
    }

    const QString page = renderedText(Documentable::nodePage(NodeType::Hash));
    // The hyphen is optional here so that a page writing "SHA256" is still picked up; it then
    // differs from the offered "SHA-256" and fails the comparison.
    static const QRegularExpression named(QStringLiteral("\\b(MD5|SHA-?\\d+)\\b"));
    QSet<QString> promised;
    for (auto matches = named.globalMatch(page); matches.hasNext();)
        promised.insert(matches.next().captured(1));
    // Set equality works both ways: an algorithm missing from the page fails, and so does one the
    // node lacks.
    EXPECT_EQ(promised, offered) << page.toStdString();
}

// The Path page names the markup an XPath query reads as the node decides it, and quotes what the
// node says to the markup it refuses.
TEST_F(DocPagesTest, ThePathPageNamesTheMarkupXPathReads)
{
    HelperRun::setProgramPath(UlvoXPath::kHelperProgram, QStringLiteral(ULVO_XPATH_EXECUTABLE));
    auto project = std::make_shared<Project>();
    auto node = addNode<PathNode>(*project);
    auto feed = feedInto(*project, node->ports().at(0));
    PathNodePropertyWrapper settings;
    settings.type = PathType::XPath;
    settings.path.body = QStringLiteral("//p");
    node->pathProperty()->setValue(settings);
    QSet<QString> reads;
    QStringList refusals;
    for (const DocumentLang language :
         {DocumentLang::XML, DocumentLang::XHTML, DocumentLang::HTML}) {
        // Empties the bus before each round so that a run can't read the document posted for the
        // previous language.
        project->messageBus().clear();
        feed->postDocument(*project,
                           textDocument(QStringLiteral("<html><p>x</p></html>"), language));
        // The node's own behaviour sorts the languages: returning normally counts as reading the
        // markup, a NodeError as refusing it, and its message is kept for the quotation check.
        try {
            node->execute(*project, nullptr);
            reads.insert(title(language));
        } catch (const NodeError &error) {
            refusals << error.message;
        }
    }
    // With no refusals the final loop would check nothing and still pass.
    ASSERT_FALSE(refusals.isEmpty());

    const QString page = renderedText(Documentable::nodePage(NodeType::Path));
    // "...: JSON with JSONPath, <what XPath reads> with XPath."
    const QString claim = page.section(QStringLiteral(" with XPath"), 0, 0).section(u',', -1);
    // The word boundaries stop "XHTML" from also counting as HTML.
    static const QRegularExpression markup(QStringLiteral("\\b(XML|XHTML|HTML)\\b"));
    QSet<QString> named;
    for (auto matches = markup.globalMatch(claim); matches.hasNext();)
        named.insert(matches.next().captured(1));
    EXPECT_EQ(named, reads) << page.toStdString();
    for (const QString &refusal : refusals)
        EXPECT_TRUE(page.contains(u'"' + refusal + u'"')) << refusal.toStdString();
}

TEST_F(DocPagesTest, MainIndexLinksEveryKindInNameOrderAndTheExamples)
{
    const RenderedPage page = DocSitemap::shared().indexPage().render();
    QStringList kinds;
    QStringList examples;
    for (const QString &target : linkTargets(*page.document)) {
        if (target.startsWith(QLatin1String("ulvo://docs/index/nodes/")))
            kinds << target.mid(24);
        else if (target.startsWith(QLatin1String("ulvo://example/")))
            examples << target;
    }
    ASSERT_EQ(kinds.size(), 22);
    QStringList sorted = kinds;
    sorted.sort();
    EXPECT_EQ(kinds, sorted);
    // The undefined page is in the catalogue but must not be offered on the index.
    EXPECT_FALSE(kinds.contains(QStringLiteral("undefined")));
    // The targets are kept in a list, not a set, so linking one example twice would break the
    // count.
    EXPECT_EQ(examples.size(), int(DocResources::examples().size()));
    EXPECT_GE(examples.size(), 5);
}

// Missing files, placeholders and markers, in a folder of the test's own.
TEST_F(DocPagesTest, PageFilesOfTheirOwn)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto write = [&](const QString &name, const QByteArray &text) {
        QFile file(folder.filePath(name));
        // ASSERT leaves only this lambda, so a failed open is recorded while the test goes on. The
        // file closes when the lambda ends, which puts its content on disk before the next render.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    QDir(folder.path()).mkpath(QStringLiteral("examples"));
    DocResources::setFolders(folder.path(), folder.filePath(QStringLiteral("examples")));

    const auto sitemap = [](const QString &path) { return *DocSitemap::shared().page(path); };
    // A missing file shows differently by kind of page: a topic page names its ID, a node page
    // stays empty, and the index has a message of its own.
    EXPECT_EQ(renderedText(sitemap(QStringLiteral("/index/introduction"))),
              QStringLiteral("Documentation not found for ID introduction"));
    EXPECT_EQ(renderedText(sitemap(QStringLiteral("/index/nodes/request"))), QString());
    EXPECT_EQ(renderedText(sitemap(QStringLiteral("/index"))),
              QStringLiteral("Documentation not found main index!"));

    // Only the first of two input placeholders takes the table; an empty examples folder
    // leaves nothing where the examples go.
    write(QStringLiteral("node_request.md"), "A\n\n{{inputs}}\n\nB {{inputs}}\n");
    // This page was already rendered above while its file was missing, so rendering has to read
    // the folder afresh each time.
    const QString request = renderedText(sitemap(QStringLiteral("/index/nodes/request")));
    EXPECT_EQ(request.count(QLatin1String("{{inputs}}")), 1);
    EXPECT_TRUE(request.contains(QLatin1String("B {{inputs}}")));
    write(QStringLiteral("main_index.md"), "Top\n\n{{examples}}\n\nEnd\n");
    EXPECT_FALSE(renderedText(sitemap(QStringLiteral("/index"))).contains(u'{'));

    // Markers alone on their line become separators, in any case; one inside a line stays.
    write(QStringLiteral("tips.md"), "one\n\n{{line}}\n\n{{LINE}}\n\ntext {{line}}\n\n{{line}}\n");
    const QString tips = renderedText(sitemap(QStringLiteral("/index/tips")));
    // Each separator shows up as one object replacement character: two from the markers after
    // "one" and one from the last line.
    EXPECT_EQ(tips.count(QChar(QChar::ObjectReplacementCharacter)), 3);
    EXPECT_TRUE(tips.contains(QLatin1String("text {{line}}")));
}

TEST_F(DocPagesTest, CodeSectionsKeepTheirCodeAndTakeColoursWithoutMovingEachOther)
{
    QString markdown = QStringLiteral(
        "Intro\n\n<highlight language=\"json\">\n{\n  \"a\": [1, 2]\n}\n</highlight>\n\n"
        "<highlight language=\"Klingon\">x</highlight>\n\n"
        "<HIGHLIGHT LANGUAGE=\"JavaScript\">  out(1 * 2 * 3);  </HIGHLIGHT>\n");
    auto sections = DocCodeSections::extract(markdown);
    // Two of the three tags count. The one with an unknown language is no section and stays in the
    // Markdown as written.
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].language, DocumentLang::JSON);
    // Line breaks next to the tags are dropped, while the indentation inside the code is kept.
    EXPECT_EQ(sections[0].source, QStringLiteral("{\n  \"a\": [1, 2]\n}"));
    EXPECT_EQ(sections[1].language, DocumentLang::Javascript);
    EXPECT_EQ(sections[1].source, QStringLiteral("out(1 * 2 * 3);"));
    EXPECT_TRUE(markdown.contains(QLatin1String("<highlight language=\"Klingon\">x</highlight>")));

    QTextDocument document;
    QTextCursor(&document).insertText(markdown);
    const EditorTheme theme = EditorTheme::darkEditorTheme();
    // Has to come before start and length are read below, as those are offsets into the document
    // being filled here.
    DocCodeSections::insertPlain(document, sections, theme, QStringLiteral("Medium"));
    const QString plain = document.toPlainText();
    for (const auto &section : sections) {
        EXPECT_EQ(
            plain.mid(section.start, section.length).replace(QChar::ParagraphSeparator, u'\n'),
            section.source);
    }
    const auto colours = DocCodeSections::highlight(sections, theme, QStringLiteral("Medium"));
    DocCodeSections::apply(document, sections, colours);
    // Colouring may change formats only. Any inserted or removed character would shift the offsets
    // of the sections after it.
    EXPECT_EQ(document.toPlainText(), plain);
    // The JSON number is coloured differently from the brace around it.
    QTextCursor brace(&document);
    // charFormat() describes the character before the cursor, hence the + 1 to read the brace at
    // the start of the section.
    brace.setPosition(sections[0].start + 1);
    QTextCursor number(&document);
    // In this source the digit 1 is at offset 10, so the cursor goes to start + 11. Without the +
    // 1 it would read the format of the "[" instead.
    number.setPosition(sections[0].start + plain.mid(sections[0].start).indexOf(u'1') + 1);
    EXPECT_NE(brace.charFormat().foreground().color(), number.charFormat().foreground().color());
}

} // namespace
} // namespace ulvo::test
