/*
 * Drives a TextViewOutputController with single messages and with whole runs, and checks what the
 * pane then holds: text, folding, scrolling, links, highlighting, notices and images. Printing
 * goes on in the event loop after printMessage() returns, so the tests wait for isPrinting() to
 * turn false before they rely on the finished text. The start and length of a printed block index
 * the same characters that allText() returns, which lets positions found by a text search be
 * compared with block positions. Work done on the worker pool is waited for separately, through
 * outputWorkers().
 */
#include "OutputFixture.h"

#include "graph/Notifications.h"
#include "output/viewer/AccessoryStrip.h"
#include "output/viewer/OutputFindBar.h"
#include "output/viewer/OutputHighlighter.h"
#include "output/viewer/OutputTextView.h"
#include "output/viewer/OutputWorkers.h"
#include "records/ByteCount.h"
#include "records/GlobalSettings.h"
#include "records/Media.h"
#include "records/MediaPayload.h"
#include "records/OptionHolder.h"
#include "tests/support/ScreenGrab.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QThreadPool>
#include <QTimer>
#include <QToolTip>

#include <atomic>
#include <cmath>
#include <optional>
#include <thread>
#include <utility>

#include <future>
#include <sys/stat.h>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// abc123 posts a JSON body to out001 and to md0001 (labelled "Summary"), which reports an error
// and posts markdown to out002. Out nodes never run; the viewer prints what reached them.
struct FourNodeRun
{
    std::shared_ptr<Project> project = std::make_shared<Project>();
    std::shared_ptr<PostingNode> source;
    std::shared_ptr<PostingNode> markdown;

    FourNodeRun()
    {
        // The body is compact JSON on purpose: line breaks and indentation in the printed block
        // can then only come from formatting.
        source = Node::make<PostingNode>(
            NodeType::Document, PortType::Body,
            document(DocumentLang::JSON,
                     QStringLiteral("{\"name\":\"ulvo\",\"list\":[1,true,null]}")));
        source->setId(QStringLiteral("abc123"));
        source->setCanvasOrigin({0, 0});
        markdown = Node::make<PostingNode>(
            NodeType::Script, PortType::Output,
            document(DocumentLang::MarkDown, QStringLiteral("# Summary\n\nAll *good* here.")));
        markdown->setId(QStringLiteral("md0001"));
        markdown->setCanvasOrigin({200, 0});
        markdown->property<StringProperty>(Node::labelKey)->setValue(QStringLiteral("Summary"));
        markdown->issue = QStringLiteral("Response was slow");
        auto out1 = Node::make<TestOutNode>();
        out1->setId(QStringLiteral("out001"));
        auto out2 = Node::make<TestOutNode>();
        out2->setId(QStringLiteral("out002"));
        // The list's type is spelled out because its elements are pointers to different node
        // classes, from which no common type could be deduced.
        for (const auto &node :
             std::initializer_list<std::shared_ptr<Node>>{source, markdown, out1, out2})
            project->insert(node);
        connect(*project, source->output(), out1->input());
        connect(*project, source->output(), markdown->input());
        connect(*project, markdown->output(), out2->input());
    }
};

// A clock that answers the given times in turn.
RunSession::Clock steps(std::vector<double> times)
{
    // The position lives behind a shared pointer, so copies of the clock advance together instead
    // of each starting again at the first time.
    auto state = std::make_shared<std::pair<std::vector<double>, size_t>>(std::move(times), 0);
    return [state] {
        auto &[values, next] = *state;
        // Once the list is used up the last time repeats. With {100.0, 103.254} the first call
        // gives 100.0 and each later one 103.254.
        return values[std::min(next++, values.size() - 1)];
    };
}

// The shown (not folded) lines, packed ones included.
QStringList shownParagraphs(const TextViewOutputController &viewer)
{
    QStringList shown;
    for (QTextBlock b = viewer.textStorage()->document()->begin(); b.isValid(); b = b.next()) {
        // One text block can pack several lines, joined by U+2028, and its visibility holds for
        // all of them. Splitting turns them back into single entries that contains() can match
        // exactly.
        if (b.isVisible())
            shown.append(b.text().split(QChar::LineSeparator));
    }
    return shown;
}

QString allText(const TextViewOutputController &viewer)
{
    return viewer.textStorage()->text(0, viewer.textStorage()->length());
}

} // namespace

// Runs the whole fixture and compares the positions of the printed pieces, then the metadata the
// storage keeps for them, and last the status line, which goes out by signal and not into the
// text.
TEST(TextViewOutputControllerTest, OutNodesEchoWhatReachedThemInReportOrder)
{
    TextViewOutputController viewer;
    viewer.resize(700, 500);
    viewer.show();
    // No service in this test: nothing is highlighted, the colours stay the rendering's.
    viewer.highlighter()->setHighlightFunction(
        [](const QString &, const QString &) { return std::optional<HighlightTokens>(); });
    FourNodeRun fixture;
    ShownRun run(viewer, fixture.project, steps({100.0, 103.254}));

    const QString text = allText(viewer);
    // Blocks and sources go by the node's label, or its kind and id while it has none.
    const qsizetype header1 = text.indexOf(QStringLiteral("document~abc123.Body\n"));
    // A search that finds nothing gives -1, which breaks the strictly rising chain checked below.
    // That check therefore proves that each piece exists as well as that they are in order.
    const qsizetype json = text.indexOf(QStringLiteral("\"name\""));
    const qsizetype notice = text.indexOf(QStringLiteral("Response was slow\n"));
    const qsizetype source = text.indexOf(QStringLiteral("\nsource: Summary\n"));
    const qsizetype header2 = text.indexOf(QStringLiteral("\nSummary.Output\n"));
    // The label "Summary" also occurs in the source line and in the second header. The line breaks
    // around it and the start after header2 make this match the rendered heading alone.
    const qsizetype markdown = text.indexOf(QStringLiteral("\nSummary\n"), header2 + 1);
    EXPECT_TRUE(text.startsWith(QLatin1Char('\n'))) << "a run starts with an empty line";
    EXPECT_TRUE(0 < header1 && header1 < json && json < notice && notice < source &&
                source < header2 && header2 < markdown)
        << text.toStdString();
    // The JSON was prettified, the markdown rendered (no "#" left).
    EXPECT_TRUE(text.contains(QStringLiteral("\n    \"list\"")));
    EXPECT_FALSE(text.contains(QStringLiteral("# Summary")));
    EXPECT_FALSE(text.contains(QStringLiteral("Finished"))) << "the status goes to the window";
    // The session's clock gave 100.0 and then 103.254, so 3.254 seconds have passed, shown with
    // two decimals. A tab separates the text from the time.
    EXPECT_EQ(run.statusLines, QStringList{QStringLiteral("Finished\t3.25s")});
    EXPECT_TRUE(fixture.project->messageBus().messages().isEmpty());

    // Two printed blocks, each with the language the highlighter would get.
    const auto &blocks = viewer.textStorage()->printedBlocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].block.highlightLanguage, QStringLiteral("json"));
    EXPECT_EQ(blocks[1].block.highlightLanguage, QStringLiteral("markdown"));
    EXPECT_TRUE(blocks[0].indentEnabled);
    // Document blocks number their own lines from 1; headers and notices have none.
    EXPECT_EQ(viewer.textStorage()->lineNumberAtCharIndex(blocks[0].start), 1);
    EXPECT_EQ(viewer.textStorage()->lineNumberAtCharIndex(blocks[1].start), 1);
    EXPECT_EQ(viewer.textStorage()->lineNumberAtCharIndex(blocks[0].titleStart), 0);
    // The notice's position serves twice: it has line number 0, meaning none, and it maps back to
    // the level the notice was reported with.
    EXPECT_EQ(viewer.textStorage()->lineNumberAtCharIndex(int(notice)), 0);
    EXPECT_EQ(viewer.textStorage()->noticeAt(int(notice)), ErrorLevel::Error);

    // A report of the end of a run that never started has no status line.
    QSignalSpy finished(&run.session, &RunSession::runDidFinish);
    run.session.delegate()->runDidFinish(*fixture.project, nullptr);
    ASSERT_TRUE(finished.wait());
    // The count is still the one line from the real run, so the second report added nothing.
    EXPECT_EQ(run.statusLines.size(), 1);

    grabToScreens(&viewer, QStringLiteral("output-viewer-run"));
}

// Covers the two ways a folded block opens again: a second click on its arrow, and a search whose
// match lies inside it. The notice printed after the block shows that folding stops at the block's
// end.
TEST(TextViewOutputControllerTest, FoldingFromTheStripAndFindingIntoAFoldedBlock)
{
    TextViewOutputController viewer;
    viewer.resize(600, 400);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    auto node = Node::make<PostingNode>(NodeType::Document, PortType::Body, nullptr);
    node->setId(QStringLiteral("abc123"));
    viewer.runWillStart();
    viewer.printMessage(document(DocumentLang::Text, QStringLiteral("alpha\nbeta\nneedle\n")),
                        node->output(), nullptr);
    viewer.printIssue(QStringLiteral("after the block"), ErrorLevel::Error, nullptr);
    QTRY_VERIFY(!viewer.isPrinting());
    // The tag is copied out because it identifies the block in all later calls, for the strip's
    // arrow as well as for toggling.
    const QString tag = viewer.textStorage()->printedBlocks().at(0).block.tag;

    // The arrow sits on the header line; a real click folds, a second one unfolds.
    AccessoryStrip *strip = viewer.accessoryStrip();
    std::optional<QRect> arrow;
    // The rectangle may be missing until the strip has been laid out. Assigning inside the polled
    // condition leaves arrow with the value from the latest attempt.
    QTRY_VERIFY((arrow = strip->arrowRect(tag)).has_value());
    QTest::mouseClick(strip, Qt::LeftButton, {}, arrow->center());
    EXPECT_TRUE(viewer.isBlockHidden(tag));
    // Folding hides lines from view but keeps them in the document, so the check goes through the
    // shown paragraphs; allText() would still contain "beta".
    const QStringList folded = shownParagraphs(viewer);
    EXPECT_FALSE(folded.contains(QStringLiteral("beta")));
    EXPECT_TRUE(folded.contains(QStringLiteral("document~abc123.Body")));
    EXPECT_TRUE(folded.contains(QStringLiteral("after the block")));
    grabToScreens(&viewer, QStringLiteral("output-viewer-folded"));
    // The arrow's rectangle is asked for again instead of reusing the one taken before the fold
    // changed the layout.
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->arrowRect(tag)->center());
    EXPECT_FALSE(viewer.isBlockHidden(tag));
    EXPECT_TRUE(shownParagraphs(viewer).contains(QStringLiteral("beta")));

    // Fold again, then find text inside the block: the block opens and the match is selected.
    viewer.toggleBlock(tag);
    ASSERT_TRUE(viewer.isBlockHidden(tag));
    viewer.openFind();
    QLineEdit *field = viewer.findBar()->field();
    // Key events go to the field directly, but the bar must have given it focus first, as it would
    // for a user who starts typing at once.
    QTRY_VERIFY(field->hasFocus());
    // No Enter follows: the search has to run while the text is being typed.
    QTest::keyClicks(field, QStringLiteral("needle"));
    EXPECT_FALSE(viewer.isBlockHidden(tag));
    EXPECT_EQ(viewer.textView()->textCursor().selectedText(), QStringLiteral("needle"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(viewer.findBar()->isVisible());
}

// A big block can be folded from its first lines on; what still comes in stays folded with it.
TEST(TextViewOutputControllerTest, ABlockFoldedWhileItComesInHidesTheRestToo)
{
    TextViewOutputController viewer;
    viewer.resize(600, 300);
    viewer.show();
    auto node = Node::make<PostingNode>(NodeType::Document, PortType::Body, nullptr);
    // Folded in the turn after the block's first lines went in.
    bool foldedWhilePrinting = false;
    // Watching the document's changes catches the block as soon as its first lines are in, without
    // guessing at a delay. The viewer as context object ends the connection when it is destroyed.
    QObject::connect(viewer.textStorage()->document(), &QTextDocument::contentsChange, &viewer,
                     [&] {
                         const auto &blocks = viewer.textStorage()->printedBlocks();
                         // There may be changes before a block exists, such as the run's first
                         // line, and more after it was folded. Neither may schedule another fold.
                         if (blocks.empty() || blocks.at(0).block.hidden)
                             return;
                         // The fold waits for the next turn of the event loop because this slot
                         // runs in the middle of a document edit. The tag is captured by value, as
                         // the reference to the blocks need not be valid by then.
                         QTimer::singleShot(0, &viewer, [&, tag = blocks.at(0).block.tag] {
                             // Several changes can queue several timers before the first one
                             // fires. Without this check the second would toggle the block open
                             // again.
                             if (viewer.isBlockHidden(tag))
                                 return;
                             // Read before the toggle, this records that lines were still coming
                             // in. Were the block already complete, the test would show nothing
                             // about later lines, hence the assertion on it below.
                             foldedWhilePrinting = viewer.isPrinting();
                             viewer.toggleBlock(tag);
                         });
                     });
    viewer.runWillStart();
    // 150000 lines of seven characters make about a million characters, enough for printing to be
    // spread over many turns of the event loop.
    viewer.printMessage(document(DocumentLang::Text, QStringLiteral("a line\n").repeated(150000)),
                        node->output(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!viewer.isPrinting(), 60000);
    ASSERT_TRUE(foldedWhilePrinting);

    const auto &printed = viewer.textStorage()->printedBlocks().at(0);
    const QString tag = printed.block.tag;
    int shown = 0;
    // Walks the text blocks from the one at the body's start up to, but not including, the
    // position just after its last character, adding one for each visible block. Lines before and
    // after the body stay out of the count.
    for (QTextBlock b = viewer.textStorage()->document()->findBlock(printed.start);
         b.isValid() && b.position() < printed.start + printed.length; b = b.next())
        shown += b.isVisible();
    EXPECT_EQ(shown, 0);
    viewer.toggleBlock(tag);
    EXPECT_TRUE(shownParagraphs(viewer).contains(QStringLiteral("a line")));
}

// Checks that keys cannot change the output and that copying returns the characters exactly as
// they were appended, then how far Select All reaches with the block setting on.
TEST(TextViewOutputControllerTest, ReadOnlyKeysSelectAllAndCopyTakeTheAppendedCharacters)
{
    TextViewOutputController viewer;
    viewer.resize(600, 300);
    viewer.show();
    auto node = Node::make<PostingNode>(NodeType::Document, PortType::Body, nullptr);
    // A plain text payload renders its text as it is, CR LF included.
    viewer.printMessage(std::make_shared<Payload<QString>>(QStringLiteral("one\r\ntwo\r\n")),
                        node->output(), nullptr);
    QTRY_VERIFY(!viewer.isPrinting());
    const QString before = allText(viewer);

    OutputTextView *view = viewer.textView();
    view->setFocus();
    // Both inserting and deleting are tried, since either alone would leave the other way of
    // editing unchecked.
    QTest::keyClicks(view, QStringLiteral("typed"));
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(allText(viewer), before);

    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    // Qt's own copying from a text document gives a single LF per paragraph, so equality with the
    // stored text shows that the CR LF pairs survive the way to the clipboard.
    EXPECT_EQ(QApplication::clipboard()->text(), before);
    EXPECT_TRUE(before.contains(QStringLiteral("one\r\ntwo\r\n")));

    // With the setting on, Select All inside a block selects just that block.
    const auto &printed = viewer.textStorage()->printedBlocks().at(0);
    auto options = GlobalSettings::shared().options();
    // The option belongs to the shared settings and outlasts this viewer. It is switched off
    // straight after the key press so that later tests start from the whole-document behaviour.
    options->setBool(true, globaloptions::kGlobalCopySelectAllActiveBlock);
    QTextCursor inside = view->textCursor();
    // One character past the start puts the cursor clearly inside the body and not on the border
    // with the header.
    inside.setPosition(printed.start + 1);
    view->setTextCursor(inside);
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    options->setBool(false, globaloptions::kGlobalCopySelectAllActiveBlock);
    EXPECT_EQ(view->textCursor().selectionStart(), printed.start);
    EXPECT_EQ(view->textCursor().selectionEnd(), printed.start + printed.length);
}

// Steps through a list of key presses and compares only the direction in which the scroll bar
// moved, since the exact distance depends on the font.
TEST(TextViewOutputControllerTest, SpacePagesDownAndShiftSpaceUp)
{
    TextViewOutputController viewer;
    viewer.resize(500, 200);
    viewer.show();
    auto node = Node::make<PostingNode>(NodeType::Document, PortType::Body, nullptr);
    QString lines;
    for (int i = 0; i < 200; ++i)
        lines += QStringLiteral("line %1\n").arg(i);
    viewer.printMessage(document(DocumentLang::Text, lines), node->output(), nullptr);
    QTRY_VERIFY(!viewer.isPrinting());
    OutputTextView *view = viewer.textView();
    QScrollBar *bar = view->verticalScrollBar();
    // The keys go down twice, up once and down once. More than three pages of room keep the bar
    // away from its end, where a press could no longer move it.
    QTRY_VERIFY(bar->maximum() > 3 * bar->pageStep());
    view->setFocus();
    // Shift alone reverses the direction, while Shift together with Alt pages down like the plain
    // key.
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        int direction;
    } keys[] = {{Qt::NoModifier, 1},
                {Qt::NoModifier, 1},
                {Qt::ShiftModifier, -1},
                {Qt::ShiftModifier | Qt::AltModifier, 1}};
    for (const auto &key : keys) {
        const int before = bar->value();
        QTest::keyClick(view, Qt::Key_Space, key.modifiers);
        // A bar that did not move counts as -1, so each downward key has to make real progress.
        EXPECT_EQ(bar->value() > before ? 1 : -1, key.direction) << int(key.modifiers);
    }
    // Each of the 200 lines has one space, between "line" and its number, and the header has none.
    // A typed space would raise the count to 201 or more.
    EXPECT_EQ(allText(viewer).count(QLatin1Char(' ')), 200) << "no space was typed";
}

// Scrolling to the end is animated, so the test looks at the bar twice: right after the call, when
// it must not have moved, and once it has come to rest.
TEST(TextViewOutputControllerTest, ScrollToEndGlidesToTheLastLine)
{
    TextViewOutputController viewer;
    viewer.resize(500, 200);
    viewer.show();
    auto node = Node::make<PostingNode>(NodeType::Document, PortType::Body, nullptr);
    QString lines;
    for (int i = 0; i < 500; ++i)
        lines += QStringLiteral("line %1\n").arg(i);
    viewer.printMessage(document(DocumentLang::Text, lines), node->output(), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer.isPrinting(); }));
    QScrollBar *bar = viewer.textView()->verticalScrollBar();
    // The document needs some distance to scroll. With a maximum of 0 the bar would be at its end
    // already and the glide could not be seen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->maximum() > 10; }));

    viewer.scrollToEnd();
    EXPECT_EQ(bar->value(), 0) << "it glides, it does not jump";
    // The maximum is read anew at each poll, so the target stays right even if the layout still
    // grows during the glide.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar->value() == bar->maximum(); }));
    const int lastLine = int(allText(viewer).indexOf(QStringLiteral("line 499")));
    QTextCursor last(viewer.textStorage()->document());
    // Reaching the bar's maximum is not enough by itself. The cursor rectangle, in viewport
    // coordinates, shows that the last line is really within the visible area.
    last.setPosition(lastLine);
    EXPECT_TRUE(
        viewer.textView()->viewport()->rect().contains(viewer.textView()->cursorRect(last)));
    EXPECT_EQ(viewer.textStorage()->lineNumberAtCharIndex(lastLine), 500);
}

// Clicks a block's header and a notice's source line, and checks that each one announces its own
// id through the shared notifications.
TEST(TextViewOutputControllerTest, LinksLocateTheirPortOrNode)
{
    TextViewOutputController viewer;
    viewer.resize(600, 300);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    auto node = Node::make<PostingNode>(NodeType::Document, PortType::Body, nullptr);
    node->setId(QStringLiteral("abc123"));
    viewer.printMessage(document(DocumentLang::Text, QStringLiteral("x")), node->output(), nullptr);
    viewer.printIssue(QStringLiteral("failed"), ErrorLevel::Error, node);
    QTRY_VERIFY(!viewer.isPrinting());

    QSignalSpy located(&Notifications::shared(), &Notifications::highlightOutputPath);
    OutputTextView *view = viewer.textView();
    // A failed ASSERT in this lambda leaves only the lambda, not the test. The count of
    // announcements after both clicks catches that case as well.
    const auto clickOn = [&](const QString &text) {
        QTextCursor cursor = view->document()->find(text);
        ASSERT_FALSE(cursor.isNull());
        // Two characters into the match the point lies well within the link; at the first
        // character it would be on its edge.
        cursor.setPosition(cursor.selectionStart() + 2);
        const QPoint point = view->cursorRect(cursor).center() + QPoint(0, 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, point);
    };
    clickOn(QStringLiteral("document~abc123.Body"));
    clickOn(QStringLiteral("source: "));
    ASSERT_EQ(located.size(), 2);
    // The header stands for an output port and so passes the port's id, while the source line
    // passes the id of the node that reported the issue.
    EXPECT_EQ(located.at(0).at(0).toString(), node->output()->id());
    EXPECT_EQ(located.at(1).at(0).toString(), QStringLiteral("abc123"));
}

// Highlighting is asked for when the run finishes, not for each print, and its tokens are kept. A
// counter in the replacement function shows how many times the text was sent.
TEST(TextViewOutputControllerTest, HighlightsOnceAtTheEndAndRecoloursWithoutAskingAgain)
{
    TextViewOutputController viewer;
    // The highlight function runs on a worker thread while the test reads the counter on the main
    // thread, hence the atomic.
    std::atomic<int> requests = 0;
    viewer.highlighter()->setHighlightFunction([&](const QString &text, const QString &language) {
        ++requests;
        EXPECT_EQ(language, QStringLiteral("json"));
        // The highlighter sees the characters that were printed, line breaks as LF.
        EXPECT_TRUE(text.contains(QLatin1Char('\n')));
        // A token past the end is clipped, not applied out of bounds.
        return std::optional<HighlightTokens>(
            HighlightTokens{{0, 1, QStringLiteral("punctuation")},
                            {5, 6, QStringLiteral("property")},
                            {text.size() - 1, 50, QStringLiteral("punctuation")}});
    });
    auto node = Node::make<PostingNode>(NodeType::Document, PortType::Body, nullptr);
    viewer.runWillStart();
    viewer.printMessage(document(DocumentLang::JSON, QStringLiteral("{\"name\":1}")),
                        node->output(), nullptr);
    QTRY_VERIFY(!viewer.isPrinting());
    EXPECT_EQ(requests, 0) << "printing does not highlight";
    viewer.runDidFinish();
    const QString tag = viewer.textStorage()->printedBlocks().at(0).block.tag;
    // Both conditions are needed: tokens must have arrived for this block, and no colouring may
    // still be under way when the formats are read.
    QTRY_VERIFY(viewer.highlighter()->hasTokens(tag) && !viewer.highlighter()->isBusy());
    EXPECT_EQ(requests, 1);
    const auto &printed = viewer.textStorage()->printedBlocks().at(0);
    const QTextBlock first = viewer.textStorage()->document()->findBlock(printed.start);
    // The colours sit in the layout's additional formats, apart from the character formats stored
    // in the document, so this is where a highlighted line shows them.
    EXPECT_FALSE(first.layout()->formats().isEmpty());

    viewer.applyTheme(EditorTheme::darkEditorTheme());
    QTRY_VERIFY(!viewer.highlighter()->isBusy());
    // A request caused by the theme change could still be waiting in the pool. Letting the workers
    // finish first makes the count below final.
    outputWorkers().waitForDone();
    EXPECT_EQ(requests, 1) << "a theme change re-colours from the kept tokens";
}

// Holds a highlight reply back on its worker, replaces the output meanwhile, and then lets the
// reply arrive. The new text must come out without any of the old colours.
TEST(TextViewOutputControllerTest, AReplyForClearedOutputIsDropped)
{
    TextViewOutputController viewer;
    std::promise<void> release;
    // A shared future can be copied into the function object, and more than one call could wait on
    // it; a plain future allows neither.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> asked = false;
    viewer.highlighter()->setHighlightFunction([&, released](const QString &text, const QString &) {
        asked = true;
        released.wait();
        // Tokens for text that is no longer there.
        return std::optional<HighlightTokens>(
            HighlightTokens{{0, text.size(), QStringLiteral("string")}});
    });
    auto node = Node::make<PostingNode>(NodeType::Document, PortType::Body, nullptr);
    viewer.runWillStart();
    viewer.printMessage(document(DocumentLang::JSON, QStringLiteral("[\"a long value\"]")),
                        node->output(), nullptr);
    QTRY_VERIFY(!viewer.isPrinting());
    viewer.runDidFinish();
    // The request has to be in progress before the output is cleared. Otherwise no outdated reply
    // would exist and the test would pass without checking anything.
    QTRY_VERIFY(asked.load());

    // Cleared and printed anew (shorter) before the old reply arrives.
    viewer.clearOutput();
    // The run is not finished a second time, so nothing asks for highlighting of the new block. A
    // format found below can then only come from the old reply.
    viewer.printMessage(document(DocumentLang::JSON, QStringLiteral("1")), node->output(), nullptr);
    QTRY_VERIFY(!viewer.isPrinting());
    // From here the worker can return its tokens, whose range was measured on the longer text that
    // has been cleared.
    release.set_value();
    // The old reply is delivered to the main thread and handled there.
    outputWorkers().waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    for (QTextBlock b = viewer.textStorage()->document()->begin(); b.isValid(); b = b.next())
        EXPECT_TRUE(b.layout()->formats().isEmpty()) << b.text().toStdString();
}

// A response body shown otherwise than it was asked for has a notice saying why between its header
// and its text, where it is seen before the text, however long: bytes its encoding does not allow
// (shown as U+FFFD, never as an empty block) and JSON left as received (too deep to format, here).
TEST(TextViewOutputControllerTest, ANoticeAboutABodyStandsBetweenItsHeaderAndItsText)
{
    struct Case
    {
        const char *name;
        const char *contentType;
        QByteArray body;
        QString shown;
        QString notice; // empty: none
    };
    const QString replaced(QChar::ReplacementCharacter);
    // Far longer than a screen, on one line.
    const QByteArray deep = QByteArray("[").repeated(600) + QByteArray("0,").repeated(50000) + "0" +
                            QByteArray("]").repeated(600);
    // In the first case the pair C3 A9 is valid and becomes one letter, while the lone FF becomes
    // U+FFFD: a bad byte costs only itself and not the text around it.
    const std::vector<Case> cases{
        {"plain text, invalid UTF-8", "text/plain; charset=utf-8",
         QByteArray("caf\xC3\xA9 ok\n\xFF bad"), "caf\u00e9 ok\n" + replaced + " bad",
         "not valid in the encoding Unicode (UTF-8)"},
        {"JSON, invalid UTF-8", "application/json", QByteArray("{\"a\":\"\xFF\"}"),
         "{\"a\":\"" + replaced + "\"}", "not formatted: its bytes are not valid UTF-8"},
        {"JSON, valid", "application/json", QByteArray("{\"a\":1}"), "{\n    \"a\": 1\n}", {}},
        {"JSON too deep to format, long", "application/json", deep, QString::fromLatin1(deep),
         "not formatted: it is nested more than 512 levels deep"},
    };
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TextViewOutputController viewer;
    viewer.resize(700, 300);
    viewer.show();
    viewer.highlighter()->setHighlightFunction(
        [](const QString &, const QString &) { return std::optional<HighlightTokens>(); });
    auto node = Node::make<PostingNode>(NodeType::Document, PortType::Body, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(c.body), c.body.size());
        // Closing flushes the bytes to disk, which has to happen before the viewer reads the body
        // by its path.
        file.close();
        auto payload = std::make_shared<MediaPayload>(
            std::make_shared<Media>(std::nullopt, QString::fromLatin1(c.contentType),
                                    QUrl::fromLocalFile(path), std::nullopt, c.body.size()));

        // One viewer serves all cases, so the previous output goes first. That is why exactly one
        // block is expected below.
        viewer.clearOutput();
        viewer.runWillStart();
        viewer.printMessage(payload, node->output(), nullptr);
        QTRY_VERIFY(!viewer.isPrinting());
        const QString text = allText(viewer);
        const auto &blocks = viewer.textStorage()->printedBlocks();
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(viewer.textStorage()->text(blocks[0].start, blocks[0].length), c.shown);
        // The notice is found by its opening word. No body or header here contains "This ", so -1
        // means that there is no notice.
        const qsizetype notice = text.indexOf(QStringLiteral("This "));
        if (c.notice.isEmpty()) {
            EXPECT_EQ(notice, -1) << text.toStdString();
            continue;
        }
        EXPECT_TRUE(text.contains(c.notice)) << text.toStdString();
        EXPECT_EQ(text.indexOf(QStringLiteral("This "), notice + 1), -1) << "one notice";
        // Under the header, before the text, and so on the first screen.
        EXPECT_GT(notice, blocks[0].titleStart);
        EXPECT_LT(notice, blocks[0].start);
        EXPECT_EQ(viewer.textStorage()->noticeAt(int(notice)), ErrorLevel::Info);
        OutputTextView *view = viewer.textView();
        // Printing may have left the pane scrolled, so it is moved to the top before asking
        // whether the notice is on the first screen.
        view->verticalScrollBar()->setValue(0);
        QTextCursor at(viewer.textStorage()->document());
        at.setPosition(int(notice));
        EXPECT_TRUE(view->viewport()->rect().contains(view->cursorRect(at).center()));
        // Only the plain text case names the encoding this way; the notice for invalid JSON says
        // UTF-8 without the word "Unicode".
        if (c.notice.contains(QStringLiteral("Unicode"))) {
            // What downstream nodes read stays the strict decoding.
            EXPECT_TRUE(payload->text().isEmpty());
            grabToScreens(&viewer, QStringLiteral("output-viewer-invalid-bytes"));
        }
        if (c.notice.contains(QStringLiteral("deep")))
            grabToScreens(&viewer, QStringLiteral("output-viewer-json-as-received"));
    }
}

// A pane closed while the application quits leaves its document to the process's exit instead of
// freeing it paragraph by paragraph; before that, closing a pane frees it.
TEST(TextViewOutputControllerTest, PanesClosedWhileQuittingLeaveTheirTextToTheExit)
{
    auto node = Node::make<PostingNode>(NodeType::Document, PortType::Body, nullptr);
    // Prints a pane to the end, closes it and returns a guarded pointer to its document. QPointer
    // turns null when its object is destroyed, so the result tells whether the document went with
    // the pane.
    const auto closedPane = [&] {
        auto viewer = std::make_unique<TextViewOutputController>();
        viewer->runWillStart();
        viewer->printMessage(document(DocumentLang::Text, QStringLiteral("line\n").repeated(100)),
                             node->output(), nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !viewer->isPrinting(); }));
        QPointer<QTextDocument> text = viewer->textStorage()->document();
        viewer.reset();
        return text;
    };
    // The ordinary case has to come first, because the next call changes what closing a pane does.
    EXPECT_TRUE(closedPane().isNull());
    TextViewOutputController::leaveTextToProcessExit();
    const QPointer<QTextDocument> left = closedPane();
    ASSERT_FALSE(left.isNull());
    // The 100 lines of five characters make 500, and the header and line breaks around them add
    // more. A count above 500 means the document was left with its text, not emptied.
    EXPECT_GT(left->characterCount(), 500);
}

// A body that takes long to render: the run says "Finished" long before the block can show. The
// body file is a pipe, so the rendering worker reads it only once the test writes it.
TEST(TextViewOutputControllerTest, ABodyStillBeingLaidOutShowsProgressAndTheStatusSaysSo)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("body"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // 19 bytes times 150000 gives 2850000 bytes, far more than a pipe buffers, so the writer can
    // finish only while the worker is reading.
    const QByteArray body = QByteArray("a line of the body\n").repeated(150000);
    // The size is passed in because a pipe has none to ask for; the progress line below is built
    // from the same number.
    auto media = std::make_shared<Media>(std::nullopt, QStringLiteral("text/plain"),
                                         QUrl::fromLocalFile(path), std::nullopt, body.size());
    media->setStringEncoding(StringEncoding::utf8); // nothing reads the pipe to detect it
    auto project = std::make_shared<Project>();
    auto client = Node::make<PostingNode>(NodeType::Document, PortType::Body,
                                          std::make_shared<MediaPayload>(media));
    client->setId(QStringLiteral("cli001"));
    auto out = Node::make<TestOutNode>(false);
    project->insert(client);
    project->insert(out);
    connect(*project, client->output(), out->input());

    TextViewOutputController viewer;
    viewer.resize(700, 300);
    viewer.show();
    RunSession session;
    // The run starts at 10 s and has finished at 11.5 s; the test moves the clock on from there.
    double now = 11.5;
    bool started = false;
    // The first reading returns 10.0 and sets the flag; later ones return now. Since now is
    // captured by reference, the test moves time by assigning to it: 11.5 gives 1.50s, 12.25 gives
    // 2.25s and 13.0 gives 3.00s.
    session.setClock([&] { return std::exchange(started, true) ? now : 10.0; });
    QStringList statusLines;
    QObject::connect(&session, &RunSession::statusTextChanged,
                     [&](const AttributedText &line) { statusLines.append(line.text()); });
    viewer.clear();
    // The viewer is attached before the runner starts, so that it receives the run's messages from
    // the first one on.
    viewer.showRun(&session);
    auto runner = std::make_shared<ProjectRunner>(project, session.delegate());
    ASSERT_TRUE(runner->start());
    // This returns although the body is still unread: the nodes only pass the payload on, and it
    // is the viewer's worker that waits at the pipe.
    runner->wait();

    const QString progress =
        QStringLiteral("Laying out this block (%1)\u2026")
            .arg(formatByteCount(body.size(), ByteCountUnits::kilobytesAndMegabytes));
    QTRY_VERIFY(allText(viewer).contains(progress));
    EXPECT_EQ(statusLines.last(), QStringLiteral("Laying out the output\u2026\t1.50s"));
    EXPECT_TRUE(viewer.isPrinting());
    grabToScreens(&viewer, QStringLiteral("output-viewer-laying-out"));
    // The seconds go on counting while the output is laid out.
    now = 12.25;
    // Checked without returning early: the worker waits for the body until it is written.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return statusLines.last() == QStringLiteral("Laying out the output\u2026\t2.25s");
    })) << statusLines.last().toStdString();
    // Set before any of the body is written, so the final status must count up to this time and
    // not up to the moment when the nodes were done.
    now = 13.0;

    // Opening a pipe for writing waits for its reader, and the write waits each time the pipe is
    // full. On the main thread this would stop the event loop that has to insert the rendered
    // text.
    std::thread writer([&] {
        QFile pipe(path);
        if (pipe.open(QIODevice::WriteOnly))
            pipe.write(body);
    });
    QTRY_VERIFY_WITH_TIMEOUT(!viewer.isPrinting(), 30000);
    writer.join();
    const QString text = allText(viewer);
    EXPECT_FALSE(text.contains(QStringLiteral("Laying out"))) << "the line gives way to the body";
    const auto &blocks = viewer.textStorage()->printedBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    // The comparison covers the entire body, so a piece lost or repeated while the block came in
    // would show.
    EXPECT_EQ(viewer.textStorage()->text(blocks[0].start, blocks[0].length),
              QString::fromUtf8(body));
    // The run's opening line break takes position 0. A title at 1 means the progress line was
    // removed together with its own line break.
    EXPECT_EQ(blocks[0].titleStart, 1)
        << "nothing is left between the run's first line and the block";
    // The run took until its output showed.
    EXPECT_EQ(statusLines.last(), QStringLiteral("Finished\t3.00s"));
}

// A header names the node as the user labelled it; its tooltip gives the id that the variables of
// other nodes name it by, as the port help panel's badge does.
TEST(TextViewOutputControllerTest, AHeadersTooltipGivesItsNodesId)
{
    TextViewOutputController viewer;
    viewer.resize(600, 300);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    auto node = Node::make<PostingNode>(NodeType::Document, PortType::Body, nullptr);
    // The id and the label differ, so the tooltip text shows which of the two it was taken from.
    node->setId(QStringLiteral("abc123"));
    node->property<StringProperty>(Node::labelKey)->setValue(QStringLiteral("Summary"));
    viewer.printMessage(document(DocumentLang::Text, QStringLiteral("x")), node->output(), nullptr);
    QTRY_VERIFY(!viewer.isPrinting());

    OutputTextView *view = viewer.textView();
    QTextCursor header = view->document()->find(QStringLiteral("Summary.Body"));
    ASSERT_FALSE(header.isNull());
    header.setPosition(header.selectionStart() + 2);
    const QPoint point = view->cursorRect(header).center();
    QTest::mouseMove(view->viewport(), point);
    // Qt sends a tooltip event only after the pointer has rested for a while. Sending one by hand
    // skips that delay; it carries the point in viewport coordinates and again in screen
    // coordinates.
    QHelpEvent hover(QEvent::ToolTip, point, view->viewport()->mapToGlobal(point));
    QApplication::sendEvent(view->viewport(), &hover);
    // Polled because the tooltip's text may be set only after the event has been handled.
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("abc123"));
}

// An image response fits 300 × 300 points in its shape, and the document holds only the pixels
// the screen shows of it; a small image keeps its own size.
TEST(TextViewOutputControllerTest, AnImageBodyShowsFittedAndHoldsOnlyItsShownPixels)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TextViewOutputController viewer;
    viewer.resize(700, 500);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    auto node = Node::make<PostingNode>(NodeType::Document, PortType::Body, nullptr);
    node->setId(QStringLiteral("img001"));
    const qreal ratio = viewer.devicePixelRatioF();

    struct Case
    {
        const char *name;
        QSize natural;
        QSizeF shown;
    };
    // The photo is scaled by 300 / 4000 = 0.075, which makes its height 3000 × 0.075 = 225. The
    // icon already fits within 300 × 300 and must not be enlarged.
    for (const Case &c :
         {Case{"photo", {4000, 3000}, {300, 225}}, Case{"icon", {48, 32}, {48, 32}}}) {
        SCOPED_TRACE(c.name);
        QImage image(c.natural, QImage::Format_RGB32);
        image.fill(QColor(0x2a, 0x7a, 0xb8));
        QPainter painter(&image);
        painter.setBrush(QColor(0xf5, 0xb0, 0x2e));
        // The ellipse is inset by an eighth of the size on each side, 500 and 375 pixels for the
        // photo. The fill colour stays visible around it, and that colour is what gets counted in
        // the pane below.
        painter.drawEllipse(QRect(QPoint(), c.natural)
                                .adjusted(c.natural.width() / 8, c.natural.height() / 8,
                                          -c.natural.width() / 8, -c.natural.height() / 8));
        // Painting has to end before the image is saved, as the painter holds on to it until then.
        painter.end();
        const QString path = folder.filePath(QString::fromLatin1(c.name) + ".png");
        ASSERT_TRUE(image.save(path));
        auto payload = std::make_shared<MediaPayload>(std::make_shared<Media>(
            std::nullopt, QStringLiteral("image/png"), QUrl::fromLocalFile(path), std::nullopt,
            double(QFileInfo(path).size())));

        viewer.clearOutput();
        viewer.runWillStart();
        viewer.printMessage(payload, node->output(), nullptr);
        QTRY_VERIFY(!viewer.isPrinting());

        QTextDocument *text = viewer.textStorage()->document();
        std::optional<QTextImageFormat> shown;
        // An image in a text document is a character with an image format, so the formats of each
        // text block are searched until one is found.
        for (QTextBlock block = text->begin(); block.isValid() && !shown; block = block.next()) {
            for (const QTextLayout::FormatRange &range : block.textFormats()) {
                if (range.format.isImageFormat())
                    shown = range.format.toImageFormat();
            }
        }
        ASSERT_TRUE(shown);
        EXPECT_EQ(QSizeF(shown->width(), shown->height()), c.shown);
        // The format holds only a name and the shown size; the pixels are a resource of the
        // document, kept under that name.
        const QImage held =
            text->resource(QTextDocument::ImageResource, QUrl(shown->name())).value<QImage>();
        ASSERT_FALSE(held.isNull());
        // At a pixel ratio of 1 the photo may hold at most 300 × 225 = 67500 pixels instead of its
        // 12 million. Rounding up allows for fractional ratios: at 1.5 the height of 337.5 becomes
        // 338.
        EXPECT_LE(qint64(held.width()) * held.height(),
                  qint64(std::ceil(c.shown.width() * ratio)) *
                      qint64(std::ceil(c.shown.height() * ratio)));
        // It shows: the pane has pixels of the image's colour, about as many as its shown size.
        QImage pane = viewer.textView()->viewport()->grab().toImage();
        pane.setDevicePixelRatio(1);
        qint64 imagePixels = 0;
        for (int y = 0; y < pane.height(); ++y) {
            for (int x = 0; x < pane.width(); ++x)
                imagePixels += pane.pixelColor(x, y) == QColor(0x2a, 0x7a, 0xb8) ? 1 : 0;
        }
        // The ellipse covers about 44 percent of the image and leaves some 56 percent in the
        // counted colour. Asking for a quarter, 16875 pixels for the photo at ratio 1, leaves room
        // for smoothed edges but not for a missing or much smaller image.
        EXPECT_GT(imagePixels, qint64(c.shown.width() * c.shown.height() * ratio * ratio / 4));
        if (c.natural.width() > 300)
            grabToScreens(&viewer, QStringLiteral("output-viewer-image"));
    }
}
