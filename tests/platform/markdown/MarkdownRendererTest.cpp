#include "platform/markdown/MarkdownRenderer.h"
#include "platform/theme/Fonts.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

using namespace ulvo;

namespace {

// Looks at the first occurrence of the piece, so a short piece such as "c" must not appear earlier
// in the rendered text. Callers keep the text in a named variable for as long as they use the
// returned reference.
const AttributedText::Run &runOf(const AttributedText &text, const QString &piece)
{
    const qsizetype at = text.text().indexOf(piece);
    // EXPECT does not leave the function, so a piece that is not found is reported and the lookup
    // still goes on with -1.
    EXPECT_GE(at, 0) << piece.toStdString() << " in " << text.text().toStdString();
    // Static because it is returned by reference: a local fallback would be gone when the caller
    // reads it.
    static const AttributedText::Run none;
    const AttributedText::Run *run = text.runAt(at);
    return run ? *run : none;
}

AttributedText render(const QString &markdown)
{
    // The renderer is a temporary, so each call starts with default styles and with list counters
    // that have counted nothing.
    return MarkdownRenderer(markdown).makeAttributedText();
}

} // namespace

// Numbers come from counters and not from the source: "1. a", "1. b", "1. c" give 1, 2 and 3. A
// plain line between items starts again at 1, while deeper items leave the outer counter alone, so
// "1. d" after two nested lines becomes 2. The marker and the item text are separated by a tab,
// which the paragraph's tab stops later turn into an indent.
TEST(MarkdownRendererTest, LinesAreJoinedAndMarkupRemoved)
{
    const struct
    {
        const char *what;
        QString markdown;
        QString text;
    } rows[] = {
        {"empty", QString(), QString()},
        {"trailing line feed stays", QStringLiteral("a\n"), QStringLiteral("a\n")},
        {"ordered items are numbered", QStringLiteral("1. a\n1. b\n1. c"),
         QStringLiteral("1.\ta\n2.\tb\n3.\tc")},
        {"a plain line restarts numbering", QStringLiteral("1. a\nx\n1. b"),
         QStringLiteral("1.\ta\nx\n1.\tb")},
        {"nesting levels share counters", QStringLiteral("1. a\n\t1. b\n\t- c\n1. d"),
         QStringLiteral("1.\ta\n\t1.\tb\n\t\u30FB\tc\n2.\td")},
        {"bullet", QStringLiteral("- a"), QStringLiteral("\u30FB\ta")},
        {"second level bullet", QStringLiteral("\t\t- a"), QStringLiteral("\t\t\u30FB\ta")},
        {"reference definitions are not shown", QStringLiteral("[text][r]\n[r]: target"),
         QStringLiteral("text")},
        {"setext heading", QStringLiteral("Title\n==="), QStringLiteral("Title")},
        {"front matter is stripped", QStringLiteral("---\nk: v\n---\nBody"),
         QStringLiteral("Body")},
        {"missing image shows its text", QStringLiteral("a ![no such image](nothing) b"),
         QStringLiteral("a no such image b")},
        {"code block keeps inline markup", QStringLiteral("    **b** c"), QStringLiteral("b c")},
    };
    // Each row is rendered on its own, so numbering in one row cannot shift the numbers expected
    // in the next.
    for (const auto &row : rows)
        EXPECT_EQ(render(row.markdown).text(), row.text) << row.what;
}

// The left margin moves the whole paragraph and an equal negative text indent pulls its first line
// back to 0. Tabs in the text then carry the first line forward: for "\t1.\ta" the first tab
// reaches 30, where the number stands, and the second reaches 60, the left margin of the wrapped
// lines.
TEST(MarkdownRendererTest, ListParagraphsHangTheirText)
{
    const struct
    {
        const char *what;
        QString markdown;
        qreal headIndent;
    } rows[] = {
        {"top level", QStringLiteral("- a"), 30},
        {"first nesting level", QStringLiteral("\t1. a"), 60},
        {"second nesting level", QStringLiteral("\t\t* a"), 90},
    };
    for (const auto &row : rows) {
        // Held in a variable because the paragraph reference taken next is used through the rest
        // of the loop body.
        const AttributedText text = render(row.markdown);
        const QTextBlockFormat &paragraph = runOf(text, QStringLiteral("a")).paragraph;
        EXPECT_DOUBLE_EQ(paragraph.leftMargin(), row.headIndent) << row.what;
        EXPECT_DOUBLE_EQ(paragraph.textIndent(), -row.headIndent) << row.what;
        // The positions alone are collected, so the comparison leaves out the other fields of a
        // tab stop.
        QList<qreal> stops;
        for (const QTextOption::Tab &tab : paragraph.tabPositions())
            stops << tab.position;
        // The stops are the same at each nesting level; the level shows in the number of leading
        // tabs and in the margin.
        EXPECT_EQ(stops, QList<qreal>({30, 60, 90, 120})) << row.what;
    }
    // A quote is moved as a block: the margin is 20 and the first line has no indent of its own.
    const AttributedText quote = render(QStringLiteral("> q"));
    EXPECT_DOUBLE_EQ(runOf(quote, QStringLiteral("q")).paragraph.leftMargin(), 20);
    EXPECT_DOUBLE_EQ(runOf(quote, QStringLiteral("q")).paragraph.textIndent(), 0);
    // A code line is the reverse of a quote: its first line is indented by 20 and the margin stays
    // 0, so a wrapped part would start at the left edge.
    const AttributedText code = render(QStringLiteral("    c"));
    EXPECT_DOUBLE_EQ(runOf(code, QStringLiteral("c")).paragraph.leftMargin(), 0);
    EXPECT_DOUBLE_EQ(runOf(code, QStringLiteral("c")).paragraph.textIndent(), 20);
}

// The formats are checked elsewhere as numbers; here the document is laid out, to show that the
// margin, the negative indent and the tab stops together put the first word exactly above the
// start of the second line.
TEST(MarkdownRendererTest, ListTextStartsWhereItsWrappedLinesStart)
{
    // Eight copies of 16 characters make 128, meant to be too long for one line at the width set
    // below.
    const QString words = QStringLiteral("words that wrap ").repeated(8);
    const struct
    {
        const char *what;
        QString markdown;
        qreal indent;
    } rows[] = {
        {"top level", QStringLiteral("- ") + words, 30},
        {"first nesting level", QStringLiteral("\t1. ") + words, 60},
        {"second nesting level", QStringLiteral("\t\t* ") + words, 90},
    };
    for (const auto &row : rows) {
        const AttributedText text = render(row.markdown);
        const auto document = text.toDocument();
        // Without a document margin the full text width of 300 is available to the paragraph.
        document->setDocumentMargin(0);
        document->setTextWidth(300);
        const QTextBlock block = document->firstBlock();
        // The result is not needed. Asking for the rectangle makes the document layout lay out the
        // block, and the lines read below exist only after that.
        document->documentLayout()->blockBoundingRect(block);
        const QTextLayout *layout = block.layout();
        // An assertion that ends the test, because the second line is read further down.
        ASSERT_GE(layout->lineCount(), 2) << row.what;
        // The first block begins at document position 0, so an offset in the attributed text is
        // also a position in this block's layout.
        const int start = int(text.text().indexOf(QStringLiteral("words")));
        const QTextLine first = layout->lineForTextPosition(start);
        // Measured at the first word and not at the line start, where the marker or its leading
        // tabs stand. Half a unit of tolerance allows for rounding in the layout.
        EXPECT_NEAR(first.cursorToX(start), row.indent, 0.5) << row.what;
        EXPECT_NEAR(layout->lineAt(1).x(), row.indent, 0.5) << row.what;
    }
}

// Gives each kind of line its own settings and checks that they reach the paragraph format of that
// line and not of its neighbours.
TEST(MarkdownRendererTest, LineStylesSetAlignmentAndSpacing)
{
    MarkdownRenderer renderer(QStringLiteral("# centred\nbody\n> quote"));
    renderer.h1.alignment = TextAlignment::center;
    renderer.body.lineSpacing = 3;
    renderer.body.paragraphSpacing = 4;
    renderer.blockquotes.alignment = TextAlignment::left;
    const AttributedText text = renderer.makeAttributedText();

    const QTextBlockFormat &heading = runOf(text, QStringLiteral("centred")).paragraph;
    EXPECT_EQ(heading.alignment(), Qt::AlignHCenter);
    const QTextBlockFormat &body = runOf(text, QStringLiteral("body")).paragraph;
    // The alignment of the body was left alone, so the property must be absent. An explicit left
    // alignment would fail here.
    EXPECT_FALSE(body.hasProperty(QTextFormat::BlockAlignment));
    // Line spacing is a distance added between lines, not a fixed or proportional height, so the
    // type matters as much as the value 3.
    EXPECT_EQ(body.lineHeightType(), QTextBlockFormat::LineDistanceHeight);
    EXPECT_DOUBLE_EQ(body.lineHeight(), 3);
    EXPECT_DOUBLE_EQ(body.bottomMargin(), 4);
    // A quote takes its paragraph settings from the quote style, not from the body.
    EXPECT_DOUBLE_EQ(runOf(text, QStringLiteral("quote")).paragraph.bottomMargin(), 0);
}

// Covers an inline target and one named by reference. The definition of "r" stands in a list item
// after its use, so definitions have to be gathered before the links are resolved.
TEST(MarkdownRendererTest, LinksCarryTheirTargets)
{
    MarkdownRenderer renderer(QStringLiteral("see [text](https://example.com/a) and [ref][r]\n"
                                             "- [r]: ulvo://docs/node/request"));
    renderer.link.color = Qt::darkCyan;
    renderer.link.setUnderlineColor(Qt::magenta);
    renderer.underlineLinks = true;
    const AttributedText text = renderer.makeAttributedText();
    // The definition line vanishes together with the line feed before it, and no bullet is left
    // behind.
    EXPECT_EQ(text.text(), QStringLiteral("see text and ref"));

    const auto &inlineLink = runOf(text, QStringLiteral("text")).format;
    EXPECT_TRUE(inlineLink.isAnchor());
    EXPECT_EQ(inlineLink.anchorHref(), QStringLiteral("https://example.com/a"));
    EXPECT_EQ(inlineLink.foreground().color(), QColor(Qt::darkCyan));
    EXPECT_EQ(inlineLink.underlineStyle(), QTextCharFormat::SingleUnderline);
    EXPECT_EQ(inlineLink.underlineColor(), QColor(Qt::magenta));

    EXPECT_EQ(runOf(text, QStringLiteral("ref")).format.anchorHref(),
              QStringLiteral("ulvo://docs/node/request"));
    // The text between the two links shows that neither the anchor nor the underline spills over
    // into the next run.
    const auto &plain = runOf(text, QStringLiteral(" and ")).format;
    EXPECT_FALSE(plain.isAnchor());
    EXPECT_EQ(plain.underlineStyle(), QTextCharFormat::NoUnderline);

    // This renderer keeps the default for underlineLinks: a link is then not underlined.
    MarkdownRenderer quiet(QStringLiteral("[text](u)"));
    EXPECT_EQ(quiet.makeAttributedText().runs()[0].format.underlineStyle(),
              QTextCharFormat::NoUnderline);
}

// Several styles on one run each bring a font, and a font set later could wipe out the underline
// or strike-out set before it. The pieces combine code with strike-out, code with a link, and a
// link with strike-out.
TEST(MarkdownRendererTest, FontsOfLaterStylesKeepUnderlineAndStrikeOut)
{
    MarkdownRenderer renderer(
        QStringLiteral("~~`struck code`~~ [`linked code`](u) ~~[struck link](v)~~"));
    renderer.underlineLinks = true;
    const AttributedText text = renderer.makeAttributedText();
    const struct
    {
        const char *piece;
        bool underlined;
        bool struck;
    } rows[] = {
        {"struck code", false, true},
        {"linked code", true, false},
        {"struck link", true, true},
    };
    for (const auto &row : rows) {
        const QTextCharFormat &format = runOf(text, QLatin1String(row.piece)).format;
        EXPECT_EQ(format.underlineStyle() == QTextCharFormat::SingleUnderline, row.underlined)
            << row.piece;
        EXPECT_EQ(format.fontStrikeOut(), row.struck) << row.piece;
    }
    // Keeping the underline must not cost the code font either. The expected family comes from the
    // renderer's own lineFont(), so the test does not depend on which fonts are installed.
    EXPECT_EQ(
        runOf(text, QStringLiteral("linked code")).format.font().family(),
        renderer.lineFont(MarkdownLine{QString(), MarkdownLineStyle::body}, CharacterStyle::code)
            .family());
}

// The first read fixes the underline colour: it stays red although the link turns blue afterwards.
// An explicit set still replaces it.
TEST(MarkdownRendererTest, LinkUnderlineColourIsTheLinkColourWhenFirstRead)
{
    LinkStyles link;
    link.color = Qt::red;
    EXPECT_EQ(link.underlineColor(), QColor(Qt::red));
    link.color = Qt::blue;
    EXPECT_EQ(link.underlineColor(), QColor(Qt::red));
    link.setUnderlineColor(Qt::green);
    EXPECT_EQ(link.underlineColor(), QColor(Qt::green));
}

TEST(MarkdownRendererTest, CharacterStylesChooseFontAndColour)
{
    MarkdownRenderer renderer(QStringLiteral("***x*** *i* ~~s~~ `c`\n# H `hc` [hl](u)"));
    // Comes before the single sizes below, because it writes the size of each style and would
    // overwrite them.
    renderer.applyFontSize(15);
    renderer.bold.color = Qt::red;
    renderer.italic.color = Qt::green;
    renderer.strikethrough.color = Qt::gray;
    renderer.code.color = Qt::blue;
    renderer.code.fontName = Fonts::codeFontName();
    renderer.code.fontSize = 11;
    renderer.h1.fontSize = 22;
    renderer.h1.color = Qt::darkYellow;
    // A size of 0 falls back to the system font size. The link stands in a heading of size 22, and
    // the row for "hl" shows that it does not take that size.
    renderer.link.fontSize = 0;
    const AttributedText text = renderer.makeAttributedText();

    const struct
    {
        const char *piece;
        QColor color;
        qreal size;
        bool bold;
        bool italic;
        bool struck;
    } rows[] = {
        // Bold is applied after italic and takes the plain bold face.
        {"x", Qt::red, 15, true, false, false},
        {"i", Qt::green, 15, false, true, false},
        {"s", Qt::gray, 15, false, false, true},
        {"c", Qt::blue, 11, false, false, false},
        {"H ", Qt::darkYellow, 22, false, false, false},
        {"hc", Qt::blue, 11, false, false, false},
        {"hl", renderer.link.color, Fonts::systemFontSize(), false, false, false},
    };
    for (const auto &row : rows) {
        const QTextCharFormat &format = runOf(text, QLatin1String(row.piece)).format;
        const QFont font = format.font();
        EXPECT_EQ(format.foreground().color(), row.color) << row.piece;
        EXPECT_DOUBLE_EQ(font.pointSizeF(), row.size) << row.piece;
        // Compared as a yes or no, so a row without bold accepts any other weight.
        EXPECT_EQ(font.weight() == QFont::Bold, row.bold) << row.piece;
        EXPECT_EQ(font.italic(), row.italic) << row.piece;
        EXPECT_EQ(format.fontStrikeOut(), row.struck) << row.piece;
    }
    EXPECT_EQ(runOf(text, QStringLiteral("c")).format.font().family(), Fonts::codeFontFamily());
}

TEST(MarkdownRendererTest, StyleObjectsShareSizeColourAndName)
{
    // Braces are needed here: with round brackets the line would declare a function.
    MarkdownRenderer renderer{QString()};
    renderer.applyFontSize(15);
    renderer.applyTextColor(Qt::cyan);
    renderer.applyFontName(QStringLiteral("Face"));
    // Pointers to the base type let one loop check the five character styles; the second table
    // does the same for the eight line styles.
    const BasicStyles *characterStyles[] = {&renderer.link, &renderer.bold, &renderer.italic,
                                            &renderer.code, &renderer.strikethrough};
    for (const BasicStyles *style : characterStyles) {
        EXPECT_EQ(style->fontSize, 15);
        EXPECT_EQ(style->color, QColor(Qt::cyan));
        EXPECT_EQ(style->fontName, QStringLiteral("Face"));
    }
    const LineStyles *lineStyles[] = {&renderer.h1,   &renderer.h2,         &renderer.h3,
                                      &renderer.h4,   &renderer.h5,         &renderer.h6,
                                      &renderer.body, &renderer.blockquotes};
    for (const LineStyles *style : lineStyles) {
        EXPECT_EQ(style->fontSize, 15);
        EXPECT_EQ(style->color, QColor(Qt::cyan));
        EXPECT_EQ(style->fontName, QStringLiteral("Face"));
    }
}

// An image that is found becomes the single object character U+FFFC with an attachment on its run.
// Here the name "test-dot" resolves to an image of 8 by 4.
TEST(MarkdownRendererTest, ImagesAreBundledAttachmentsOrNothing)
{
    const QString markdown = QStringLiteral("a ![dot](test-dot) b");
    MarkdownRenderer renderer(markdown);
    const AttributedText text = renderer.makeAttributedText();
    EXPECT_EQ(text.text(), QStringLiteral("a \uFFFC b"));
    const auto &run = runOf(text, QStringLiteral("\uFFFC"));
    ASSERT_TRUE(run.attachment);
    EXPECT_EQ(run.attachment->bounds.size(), QSizeF(8, 4));

    const auto document = text.toDocument();
    // A text document counts one more character for its last block, so one is taken off. The
    // equality shows that the image takes up one position in both forms.
    EXPECT_EQ(document->characterCount() - 1, text.size());

    MarkdownRenderer withoutImages(markdown);
    // With attachments switched off the image leaves nothing, not even its text "dot", so the
    // spaces on both sides meet. A missing image with attachments on shows its text instead.
    withoutImages.applyAttachments = false;
    EXPECT_EQ(withoutImages.makeAttributedText().text(), QStringLiteral("a  b"));
}

// The first call uses up number 1, so the item "1. b" in the second call on the same renderer
// becomes 2. The new source also replaces the renderer's string.
TEST(MarkdownRendererTest, CountersCarryOverToTheNextRendering)
{
    MarkdownRenderer renderer(QStringLiteral("1. a"));
    renderer.makeAttributedText();
    EXPECT_EQ(renderer.makeAttributedText(QStringLiteral("1. b")).text(), QStringLiteral("2.\tb"));
    EXPECT_EQ(renderer.string, QStringLiteral("1. b"));
}

TEST(MarkdownRendererTest, FileRenderingNeedsAReadableFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("page.md"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The last two bytes are the UTF-8 form of U+00E9, so the test fails if the file is read in a
    // single-byte encoding.
    file.write("# T\xc3\xa9");
    // Closing flushes the buffered bytes, which have to be on disk before the renderer reads the
    // path.
    file.close();
    auto renderer = MarkdownRenderer::fromFile(path);
    ASSERT_TRUE(renderer);
    EXPECT_EQ(renderer->makeAttributedText().text(), QStringLiteral("T\u00E9"));
    EXPECT_FALSE(MarkdownRenderer::fromFile(dir.filePath(QStringLiteral("missing.md"))));
}
