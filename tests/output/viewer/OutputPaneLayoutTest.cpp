#include "OutputFixture.h"

#include "editor/EditorTheme.h"
#include "output/viewer/AccessoryStrip.h"
#include "output/viewer/OutputHighlighter.h"
#include "output/viewer/OutputLayoutManager.h"
#include "output/viewer/OutputTextView.h"
#include "platform/theme/Fonts.h"
#include "records/CollectionPayload.h"
#include "records/Media.h"
#include "records/MediaPayload.h"
#include "tests/support/ScreenGrab.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>

using namespace ulvo;
using namespace ulvo::test;

namespace {

void noHighlighting(TextViewOutputController &viewer)
{
    viewer.highlighter()->setHighlightFunction(
        [](const QString &, const QString &) { return std::optional<HighlightTokens>(); });
}

// The lines of the paragraphs of a printed block that start a line of the rendering (not wrapped
// continuations), laid out as the view shows them.
std::vector<QTextLine> startingLines(const TextViewOutputController &viewer, int start, int end)
{
    std::vector<QTextLine> lines;
    QTextDocument *document = viewer.textStorage()->document();
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        viewer.textView()->document()->documentLayout()->blockBoundingRect(block);
        const QString text = block.text();
        const QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            if (line.textStart() == 0 || text.at(line.textStart() - 1) == QChar::LineSeparator)
                lines.push_back(line);
        }
    }
    return lines;
}

} // namespace

// The gutter is as wide as the largest line number needs, and narrow again once cleared.
TEST(OutputPaneLayoutTest, TheGutterWidensForLineNumbersOfSevenDigits)
{
    TextViewOutputController viewer;
    viewer.resize(600, 300);
    viewer.show();
    noHighlighting(viewer);
    AccessoryStrip *strip = viewer.accessoryStrip();
    const int narrow = strip->width();
    auto node = Node::make<PostingNode>(NodeType::Document, PortType::Body, nullptr);

    viewer.runWillStart();
    viewer.printMessage(document(DocumentLang::Text, QStringLiteral("short\n").repeated(9)),
                        node->output(), nullptr);
    QTRY_VERIFY(!viewer.isPrinting());
    EXPECT_EQ(strip->width(), narrow) << "few lines keep the usual width";

    viewer.printMessage(document(DocumentLang::Text, QStringLiteral("line\n").repeated(1200000)),
                        node->output(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!viewer.isPrinting(), 60000);
    const int digits =
        QFontMetrics(Fonts::codeFont(11)).horizontalAdvance(QStringLiteral("1200000"));
    // The numbers end 8 points before the strip's edge and must not touch its left side.
    EXPECT_GE(strip->width(), digits + 8 + 4);
    EXPECT_EQ(viewer.textStorage()->largestLineNumber(), 1200000);

    QScrollBar *bar = viewer.textView()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QTRY_COMPARE(bar->value(), bar->maximum());
    grabToScreens(&viewer, QStringLiteral("output-viewer-big-line-numbers"));

    viewer.clearOutput();
    EXPECT_EQ(strip->width(), narrow);
}

// A collection prints as a table: every row starts at the same place, the first as the rest,
// however many rows share a paragraph.
TEST(OutputPaneLayoutTest, EveryRowOfATableStartsInTheSameColumn)
{
    TextViewOutputController viewer;
    viewer.resize(700, 400);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    QvCollection rows;
    for (const auto &[key, value] : std::initializer_list<std::pair<const char *, const char *>>{
             {"page", "2"}, {"q", "ulvo output"}, {"sort", "name"}, {"a-longer-key", "x"}})
        rows.elements.append(std::make_shared<QvCollectionElement>(
            QString::fromLatin1(key), QString::fromLatin1(value), QString()));
    auto node = Node::make<PostingNode>(NodeType::Query, PortType::Collection, nullptr);
    viewer.runWillStart();
    viewer.printMessage(std::make_shared<CollectionPayload>(rows), node->output(), nullptr);
    QTRY_VERIFY(!viewer.isPrinting());

    const auto &printed = viewer.textStorage()->printedBlocks().at(0);
    const std::vector<QTextLine> lines =
        startingLines(viewer, printed.start, printed.start + printed.length);
    ASSERT_EQ(lines.size(), 4u);
    for (const QTextLine &line : lines)
        EXPECT_DOUBLE_EQ(line.x(), lines.front().x());
    grabToScreens(&viewer, QStringLiteral("output-viewer-query-table"));
}

// The text keeps 20 points from the pane's sides and 10 from its top; wrapped, a long line breaks
// at the pane's width less twice 20.
TEST(OutputPaneLayoutTest, TheTextKeepsItsInsetAndWrapsInsideIt)
{
    TextViewOutputController viewer;
    viewer.resize(500, 300);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    noHighlighting(viewer);
    ASSERT_TRUE(viewer.wrapping());
    auto node = Node::make<PostingNode>(NodeType::Document, PortType::Body, nullptr);
    viewer.runWillStart();
    viewer.printMessage(document(DocumentLang::Text, QStringLiteral("0123456789").repeated(40)),
                        node->output(), nullptr);
    QTRY_VERIFY(!viewer.isPrinting());

    OutputTextView *view = viewer.textView();
    QTextDocument *text = viewer.textStorage()->document();
    EXPECT_DOUBLE_EQ(view->blockRect(text->firstBlock()).top(), 10);
    const QTextBlock digits = text->find(QStringLiteral("0123456789")).block();
    ASSERT_TRUE(digits.isValid());
    view->document()->documentLayout()->blockBoundingRect(digits);
    const QTextLayout *layout = digits.layout();
    ASSERT_GT(layout->lineCount(), 2);
    const QTextBlockFormat paragraph = digits.blockFormat();
    const qreal room =
        view->viewport()->width() - 2 * 20 - paragraph.leftMargin() - paragraph.rightMargin();
    const qreal digit = QFontMetricsF(digits.charFormat().font()).horizontalAdvance(u'0');
    for (int i = 0; i + 1 < layout->lineCount(); ++i) {
        SCOPED_TRACE(i);
        const QTextLine line = layout->lineAt(i);
        EXPECT_DOUBLE_EQ(line.x(), 20 + paragraph.leftMargin());
        // Full: the line holds what fits in the room and not a digit more.
        EXPECT_LE(line.naturalTextWidth(), room);
        EXPECT_GT(line.naturalTextWidth() + digit, room);
    }
    grabToScreens(&viewer, QStringLiteral("output-viewer-wrapped-inset"));
}

// An image response stands at the right where it fits the pane. Wider than the pane, it starts at
// the left margin, where the scroll bar reaches, not beyond it; a sliver of an image still gets a
// place of its own and a point across.
TEST(OutputPaneLayoutTest, ImagesStandRightWhereTheyFitAndNeverLeftOfTheMargin)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto node = Node::make<PostingNode>(NodeType::Document, PortType::Body, nullptr);
    const QColor colour(0x2a, 0x7a, 0xb8);
    struct Case
    {
        const char *name;
        QSize natural;
        int paneWidth;
        bool fits;
    };
    for (const Case &c :
         {Case{"fits", {160, 90}, 600, true}, Case{"wider than the pane", {300, 200}, 240, false},
          Case{"one pixel thin", {4000, 1}, 600, true},
          Case{"one pixel thin and wider than the pane", {4000, 1}, 240, false},
          Case{"a column of one pixel", {1, 4000}, 600, true}}) {
        SCOPED_TRACE(c.name);
        QImage image(c.natural, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = folder.filePath(
            QStringLiteral("%1x%2.png").arg(c.natural.width()).arg(c.natural.height()));
        ASSERT_TRUE(image.save(path));
        TextViewOutputController viewer;
        viewer.resize(c.paneWidth, 500);
        viewer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
        viewer.runWillStart();
        viewer.printMessage(std::make_shared<MediaPayload>(
                                std::make_shared<Media>(std::nullopt, QStringLiteral("image/png"),
                                                        QUrl::fromLocalFile(path), std::nullopt,
                                                        double(QFileInfo(path).size()))),
                            node->output(), nullptr);
        QTRY_VERIFY(!viewer.isPrinting());

        OutputTextView *view = viewer.textView();
        const QTextCursor object =
            view->document()->find(QString(QChar::ObjectReplacementCharacter));
        ASSERT_FALSE(object.isNull());
        const QTextBlock block = object.block();
        const QRectF rect = view->blockRect(block);
        const int offset = object.selectionStart() - block.position();
        const QTextLine line = block.layout()->lineForTextPosition(offset);
        ASSERT_TRUE(line.isValid());
        const qreal left = rect.left() + line.cursorToX(offset);
        const qreal right = rect.left() + line.cursorToX(offset + 1);
        ASSERT_TRUE(std::isfinite(left) && std::isfinite(right));
        EXPECT_GE(right - left, 1);
        EXPECT_GE(left, 20);
        if (c.fits)
            EXPECT_DOUBLE_EQ(right, view->viewport()->width() - 20);
        else
            EXPECT_DOUBLE_EQ(left, 20);

        // What is drawn is where the layout says: the image's leftmost pixels are at its left.
        if (c.natural.width() > 1 && c.natural.height() > 1) {
            QImage shown = view->viewport()->grab().toImage();
            const qreal ratio = shown.devicePixelRatio();
            int leftmost = shown.width();
            for (int y = 0; y < shown.height(); ++y) {
                for (int x = 0; x < leftmost; ++x) {
                    if (shown.pixelColor(x, y) == colour)
                        leftmost = x;
                }
            }
            EXPECT_NEAR(leftmost / ratio, left, 1);
        }
        grabToScreens(
            &viewer,
            QStringLiteral("output-viewer-image-%1-%2").arg(c.natural.width()).arg(c.paneWidth));
    }
}

// Prettified JSON nested twelve deep in a narrow pane: each line's text starts within the pane's
// left half and its first row holds text, not only its indentation; wrapped rows continue there.
TEST(OutputPaneLayoutTest, DeepIndentationNeverEatsANarrowPane)
{
    QString json = QStringLiteral("\"a long value that has to wrap in a narrow pane\"");
    for (int depth = 0; depth < 12; ++depth)
        json = QStringLiteral("{\"level%1\":%2,\"name\":\"item %1 with some words\"}")
                   .arg(depth)
                   .arg(json);
    auto node = Node::make<PostingNode>(NodeType::Document, PortType::Body, nullptr);
    for (const int width : {260, 1400}) {
        SCOPED_TRACE(width);
        TextViewOutputController viewer;
        viewer.resize(width, 500);
        viewer.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
        noHighlighting(viewer);
        viewer.runWillStart();
        viewer.printMessage(document(DocumentLang::JSON, json), node->output(), nullptr);
        QTRY_VERIFY(!viewer.isPrinting());
        const auto &printed = viewer.textStorage()->printedBlocks().at(0);
        ASSERT_TRUE(printed.indentEnabled);

        const qreal margin = viewer.textStorage()->layoutManager()->textContainerInset().width();
        const qreal available = viewer.textView()->viewport()->width() - 2 * margin;
        const qreal deepest = std::max(available / 2, available - 40 * codeCharacterWidth());
        int deepLines = 0;
        QTextDocument *text = viewer.textStorage()->document();
        for (QTextBlock block = text->findBlock(printed.start);
             block.isValid() && block.position() < printed.start + printed.length;
             block = block.next()) {
            viewer.textView()->document()->documentLayout()->blockBoundingRect(block);
            const QString text = block.text();
            const QTextLayout *layout = block.layout();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QTextLine row = layout->lineAt(i);
                const int from = row.textStart();
                if (from > 0 && text.at(from - 1) != QChar::LineSeparator) {
                    EXPECT_LE(row.x() - margin, deepest + 1) << "a wrapped row";
                    continue;
                }
                int first = from;
                while (first < text.size() && text.at(first) == u' ')
                    ++first;
                if (first == text.size() || text.at(first) == QChar::LineSeparator)
                    continue;
                EXPECT_GT(from + row.textLength(), first) << "the first row holds text";
                EXPECT_LE(row.cursorToX(first) - margin, deepest + 1);
                if (row.x() < margin - 0.5)
                    ++deepLines;
            }
        }
        // Only the narrow pane has lines whose blanks it had to run off to the left; the wide one
        // shows every indentation as it is.
        EXPECT_EQ(deepLines > 0, width < 400);
        QScrollBar *bar = viewer.textView()->verticalScrollBar();
        bar->setValue(bar->maximum() / 3);
        grabToScreens(&viewer, QStringLiteral("output-viewer-deep-json-%1").arg(width));
    }
}
