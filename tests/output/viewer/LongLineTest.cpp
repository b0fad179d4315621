#include "OutputFixture.h"

#include "editor/LongLinePieces.h"
#include "output/viewer/OutputHighlighter.h"
#include "output/viewer/OutputTextView.h"
#include "records/GlobalSettings.h"
#include "records/Media.h"
#include "records/MediaPayload.h"
#include "tests/support/ScreenGrab.h"
#include "tests/support/WaitTimeout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// Printable units with no break and no blank, as Base64 (its URL form, which JSON writes as it
// is) is; no stretch of a dozen repeats.
QString base64Like(qsizetype units)
{
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    QString text(units, Qt::Uninitialized);
    quint32 seed = 2024;
    for (QChar &c : text) {
        seed = seed * 1103515245u + 12345u;
        c = QLatin1Char(alphabet[(seed >> 16) % 64]);
    }
    return text;
}

// A response body of `contentType` holding `bytes`, in a file of `folder`.
std::shared_ptr<const PayloadType> responseBody(const QTemporaryDir &folder,
                                                const QByteArray &bytes, const QString &contentType)
{
    const QString path = folder.filePath(QStringLiteral("body"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return nullptr;
    return std::make_shared<MediaPayload>(std::make_shared<Media>(
        std::nullopt, contentType, QUrl::fromLocalFile(path), std::nullopt, bytes.size()));
}

// Runs a project whose source posts `payload` to an Out node, as a document window shows it.
void runAndShow(TextViewOutputController &viewer, std::shared_ptr<const PayloadType> payload)
{
    auto project = std::make_shared<Project>();
    auto source = Node::make<PostingNode>(NodeType::Document, PortType::Body, std::move(payload));
    auto out = Node::make<TestOutNode>();
    project->insert(source);
    project->insert(out);
    connect(*project, source->output(), out->input());
    ShownRun run(viewer, project);
}

// Every paragraph of the document is short enough for Qt to lay out within a frame.
void expectBoundedParagraphs(const OutputTextStorage &storage)
{
    int pieces = 0;
    for (QTextBlock b = storage.document()->begin(); b.isValid(); b = b.next()) {
        ASSERT_LE(b.length() - 1, LongLinePieces::splitLength) << "paragraph " << b.blockNumber();
        pieces += LongLinePieces::continuesLine(b) ? 1 : 0;
    }
    EXPECT_GT(pieces, 0);
}

// The first piece of a long line that continues the one before it, from `position` on.
QTextBlock firstContinuation(const OutputTextStorage &storage, int position)
{
    QTextBlock b = storage.document()->findBlock(position);
    while (b.isValid() && !LongLinePieces::continuesLine(b))
        b = b.next();
    return b;
}

void lookAt(OutputTextView *view, const QTextBlock &block)
{
    QTextCursor cursor(block);
    view->setTextCursor(cursor);
    view->ensureCursorVisible();
    QApplication::processEvents();
}

// Whether anything but the view's background is painted in its viewport.
bool showsText(OutputTextView *view)
{
    const QImage shown = view->viewport()->grab().toImage();
    const QRgb background = view->palette().color(QPalette::Base).rgb();
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != background)
                return true;
        }
    }
    return false;
}

// Tokens as the highlighter gives them for markup: each tag, and inside it its "<" or "</" and
// its ">" as punctuation.
HighlightTokens markupTokens(const QString &text)
{
    HighlightTokens tokens;
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        const qsizetype close = text.indexOf(u'>', at);
        if (close < 0)
            break;
        const qsizetype opener = text.at(at + 1) == u'/' ? 2 : 1;
        tokens.emplace_back(at, close + 1 - at, QStringLiteral("tag"));
        tokens.emplace_back(at, opener, QStringLiteral("punctuation"));
        tokens.emplace_back(close, 1, QStringLiteral("punctuation"));
    }
    return tokens;
}

// The characters of `block` that its layout formats colour.
QString colouredText(const QTextBlock &block)
{
    QString coloured;
    for (const QTextLayout::FormatRange &range : block.layout()->formats())
        coloured += block.text().mid(range.start, range.length);
    return coloured;
}

} // namespace

// A minified page: markup on one line with a token every few characters, hundreds of thousands of
// them. They are laid on in slices with turns of the event loop between them, the start of the
// line (the first screen) before its end, and in the end the whole line is coloured.
TEST(LongLineTest, DenseMarkupOnOneLineIsColouredInSlicesBetweenTurnsOfTheEventLoop)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray page = QByteArray("<p>x</p>").repeated(300 * 1024 / 8);
    TextViewOutputController viewer;
    viewer.resize(700, 400);
    viewer.show();
    viewer.highlighter()->setHighlightFunction([](const QString &text, const QString &language) {
        EXPECT_EQ(language, QStringLiteral("markup"));
        return std::optional<HighlightTokens>(markupTokens(text));
    });

    // A timer of no interval fires once a turn of the event loop; it counts the turns taken
    // while the tokens are being laid on, and checks what is coloured at each of them.
    const OutputTextStorage &storage = *viewer.textStorage();
    QString tag;
    QTextBlock first;
    QTextBlock last;
    int turnsWhileApplying = 0;
    bool endBeforeStart = false;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (tag.isEmpty() || !viewer.highlighter()->hasTokens(tag) ||
            !viewer.highlighter()->isBusy())
            return;
        ++turnsWhileApplying;
        if (!last.layout()->formats().isEmpty() && first.layout()->formats().isEmpty())
            endBeforeStart = true;
    });
    QObject::connect(&viewer, &TextViewOutputController::printed, [&] {
        if (!tag.isEmpty() || storage.printedBlocks().empty())
            return;
        const auto &block = storage.printedBlocks().front();
        tag = block.block.tag;
        first = storage.document()->findBlock(block.start);
        last = storage.document()->findBlock(block.start + block.length - 1);
    });
    turn.start();
    runAndShow(viewer, responseBody(folder, page, QStringLiteral("text/html")));
    ASSERT_FALSE(tag.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(
        viewer.highlighter()->hasTokens(tag) && !viewer.highlighter()->isBusy(), waitTimeoutMs);
    turn.stop();
    expectBoundedParagraphs(storage);

    EXPECT_GT(turnsWhileApplying, 2) << "the spans went on in one piece";
    EXPECT_FALSE(endBeforeStart) << "the end of the line was coloured before its start";
    // Whole tags are coloured from the first character of the line to its last.
    ASSERT_NE(first, last);
    EXPECT_TRUE(colouredText(first).startsWith(QStringLiteral("<p><></p></>")));
    EXPECT_TRUE(colouredText(last).endsWith(QStringLiteral("</p></>")));
    const auto &block = storage.printedBlocks().front();
    EXPECT_TRUE(storage.text(block.start, block.length) == QString::fromLatin1(page));
}

// A text of one line of megabytes (a WebSocket message, say) comes in as a run prints it, in
// paragraphs Qt lays out quickly; it reads, numbers, finds and copies as the one line it is,
// wrapped or not.
TEST(LongLineTest, AOneLineTextOfMegabytesShowsInPiecesAndCopiesWhole)
{
    const QString line = base64Like(3 * 1024 * 1024);
    const QString body = line + QStringLiteral("\nsecond line");
    TextViewOutputController viewer;
    viewer.resize(700, 400);
    viewer.show();
    runAndShow(viewer, document(DocumentLang::Text, body));

    const OutputTextStorage &storage = *viewer.textStorage();
    ASSERT_EQ(storage.printedBlocks().size(), 1u);
    const auto &block = storage.printedBlocks().front();
    EXPECT_TRUE(storage.text(block.start, block.length) == body);
    expectBoundedParagraphs(storage);

    // One number for the long line, wherever in it, and the next line's after it.
    const QTextBlock middle = storage.document()->findBlock(block.start + block.length / 2);
    EXPECT_TRUE(LongLinePieces::continuesLine(middle));
    EXPECT_EQ(storage.lineNumberAtCharIndex(block.start), 1);
    EXPECT_EQ(storage.lineNumberAtCharIndex(middle.position() + 10), 1);
    EXPECT_EQ(storage.lineNumberAtCharIndex(block.start + block.length - 1), 2);
    EXPECT_EQ(storage.largestLineNumber(), 2);

    // A match across the break between two pieces is found and selected whole.
    const QTextBlock piece = firstContinuation(storage, block.start);
    ASSERT_TRUE(piece.isValid());
    const int textOffset = piece.position() - block.start - 1;
    const QString across = line.mid(textOffset - 6, 12);
    ASSERT_EQ(line.indexOf(across), line.lastIndexOf(across));
    OutputTextView *view = viewer.textView();
    ASSERT_TRUE(viewer.findInText(across.toLower()));
    view->copy();
    EXPECT_EQ(QApplication::clipboard()->text(), across);
    ASSERT_TRUE(viewer.findInText(across, QTextDocument::FindBackward));
    EXPECT_EQ(view->textCursor().selectionStart(), block.start + textOffset - 6);

    // Unwrapped, the pieces still lay out one by one; the strip numbers what is shown.
    viewer.findChild<QToolButton *>(QStringLiteral("wrapButton"))->click();
    ASSERT_FALSE(viewer.wrapping());
    lookAt(view, middle);
    grabToScreens(&viewer, QStringLiteral("output-viewer-long-line-unwrapped"));
    viewer.findChild<QToolButton *>(QStringLiteral("wrapButton"))->click();
    lookAt(view, storage.document()->findBlock(block.start));
    grabToScreens(&viewer, QStringLiteral("output-viewer-long-line"));

    // Select All of the block under the caret, then Copy, give the body itself.
    const auto options = GlobalSettings::shared().options();
    options->setBool(true, globaloptions::kGlobalCopySelectAllActiveBlock);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text() == body) << "read at once";
    // Left to the event loop, the copy is read in slices and comes out the same.
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(storage.isCopying());
    QTRY_VERIFY(!storage.isCopying());
    EXPECT_TRUE(QApplication::clipboard()->text() == body) << "read in slices";
    // Clearing the output while a copy is read leaves the clipboard whole.
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    options->setBool(false, globaloptions::kGlobalCopySelectAllActiveBlock);
    viewer.clearOutput();
    EXPECT_FALSE(storage.isCopying());
    EXPECT_TRUE(QApplication::clipboard()->text() == body) << "output cleared meanwhile";
}

// The long Base64 string of a JSON body is one line of its own once prettified: its pieces are
// indented as its wrapped lines are, and highlighting colours the characters its tokens name.
TEST(LongLineTest, AHighlightedJSONBodyColoursTheCharactersOfItsTokensAcrossPieces)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString data = base64Like(300 * 1024);
    const QString json = QStringLiteral("{\"id\":1,\"data\":\"") + data + QStringLiteral("\"}");
    TextViewOutputController viewer;
    viewer.resize(700, 400);
    viewer.show();
    // The data's string and the closing brace, found in the text the highlighter is given.
    viewer.highlighter()->setHighlightFunction([&](const QString &text, const QString &) {
        const qsizetype string = text.indexOf(QLatin1Char('"') + data.left(10));
        const qsizetype brace = text.lastIndexOf(QLatin1Char('}'));
        return std::optional<HighlightTokens>(
            HighlightTokens{{string, data.size() + 2, QStringLiteral("string")},
                            {brace, 1, QStringLiteral("punctuation")}});
    });
    runAndShow(viewer, responseBody(folder, json.toUtf8(), QStringLiteral("application/json")));

    const OutputTextStorage &storage = *viewer.textStorage();
    ASSERT_EQ(storage.printedBlocks().size(), 1u);
    const auto &block = storage.printedBlocks().front();
    const QString shown = storage.text(block.start, block.length);
    EXPECT_TRUE(shown.contains(QStringLiteral("    \"data\": \"") + data + QLatin1Char('"')));
    expectBoundedParagraphs(storage);
    QTRY_VERIFY_WITH_TIMEOUT(
        viewer.highlighter()->hasTokens(block.block.tag) && !viewer.highlighter()->isBusy(), 60000);

    // Each paragraph's coloured characters are exactly those of the tokens: the string's
    // quotes and Base64 units, and the brace.
    QString coloured;
    for (QTextBlock b = storage.document()->findBlock(block.start);
         b.isValid() && b.position() < block.start + block.length; b = b.next()) {
        for (const QTextLayout::FormatRange &range : b.layout()->formats())
            coloured += b.text().mid(range.start, range.length);
    }
    EXPECT_TRUE(coloured == QLatin1Char('"') + data + QStringLiteral("\"}"));

    // The pieces go on where the line's wrapped lines start.
    OutputTextView *view = viewer.textView();
    const QTextBlock firstPiece = firstContinuation(storage, block.start).previous();
    const QTextBlock piece = firstPiece.next().next();
    ASSERT_TRUE(LongLinePieces::continuesLine(piece));
    lookAt(view, firstPiece);
    lookAt(view, piece);
    ASSERT_GT(firstPiece.layout()->lineCount(), 1);
    const qreal wrapped = firstPiece.layout()->lineAt(1).x();
    EXPECT_GT(wrapped, firstPiece.layout()->lineAt(0).x());
    for (int i = 0; i < piece.layout()->lineCount(); ++i)
        EXPECT_EQ(piece.layout()->lineAt(i).x(), wrapped) << "line " << i;
    grabToScreens(&viewer, QStringLiteral("output-viewer-long-json-string"));
}

// Unwrapped, a match at the end of a long line is scrolled to and shown. The horizontal range
// and the area painted follow the widest line laid out, which the pieces laid out before a
// scroll bar shows (making the viewport lower, not narrower) or before the wrapping changes
// still count in.
TEST(LongLineTest, UnwrappedAMatchAtTheEndOfALongLineIsShown)
{
    const QString line = base64Like(300 * 1024) + QStringLiteral("~END~");
    TextViewOutputController viewer;
    viewer.resize(700, 400);
    viewer.show();
    runAndShow(viewer, document(DocumentLang::Text, line));
    OutputTextView *view = viewer.textView();
    QToolButton *wrap = viewer.findChild<QToolButton *>(QStringLiteral("wrapButton"));

    wrap->click();
    ASSERT_FALSE(viewer.wrapping());
    ASSERT_TRUE(viewer.findInText(QStringLiteral("~END~")));
    QApplication::processEvents();
    EXPECT_GT(view->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(view->viewport()->rect().contains(view->cursorRect().center()));
    EXPECT_TRUE(showsText(view));
    grabToScreens(&viewer, QStringLiteral("output-viewer-long-line-unwrapped-match"));

    // Unwrapped again with the match selected: the view stays on it.
    wrap->click();
    ASSERT_TRUE(viewer.wrapping());
    QApplication::processEvents();
    wrap->click();
    QApplication::processEvents();
    EXPECT_EQ(view->textCursor().selectedText(), QStringLiteral("~END~"));
    EXPECT_TRUE(view->viewport()->rect().contains(view->cursorRect().center()));
    EXPECT_TRUE(showsText(view));
}
