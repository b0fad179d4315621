/*
 * Exercises the documentation viewer on its own, without a document window, and ends with the
 * separate help windows. Tests hand the viewer a page or click links, crumbs and history buttons,
 * then read back the current path, the crumb titles, the history and the laid-out text. Links that
 * leave the documentation end up in two lists of the fixture instead of reaching the system.
 * Rendering is checked by measuring cursor rectangles and sampling pixels. The options, the page
 * cache, the documentation folders and the link openers are shared beyond a single viewer, so
 * tests that change them set them again before they end.
 */
#include "tests/support/QtTry.h"

#include "editor/EditorTheme.h"
#include "output/docs/DocLinks.h"
#include "output/docs/DocSitemap.h"
#include "output/docs/DocumentableDocController.h"
#include "output/docs/HelpWindowController.h"
#include "output/docs/SitemapView.h"
#include "output/docs/SourceBlock.h"
#include "output/viewer/OutputFindBar.h"
#include "platform/theme/Fonts.h"
#include "platform/theme/NamedColors.h"
#include "records/GlobalSettings.h"
#include "tests/output/docs/DocsTestSupport.h"
#include "tests/support/ScreenGrab.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QTextTable>
#include <QToolButton>

#include <gtest/gtest.h>

namespace ulvo::test {
namespace {

class DocViewerTest : public ::testing::Test
{
protected:
    // Both openers are shared by the process and hold this fixture's address. They only append to
    // the lists, so a test can compare exactly what was sent out and in which order.
    void SetUp() override
    {
        useBundledDocs();
        DocLinks::setExternalOpener([this](const QUrl &url) { opened << url; });
        DocLinks::setExampleOpener([this](const QUrl &url) { examples << url; });
        viewer.resize(760, 900);
    }
    // The openers must be replaced before the fixture goes away, or a later link would call into a
    // destroyed object. The bundled folders are chosen again because useOwnTipsPage may have
    // pointed them at a temporary folder that is deleted with the fixture.
    void TearDown() override
    {
        DocLinks::setExternalOpener({});
        DocLinks::setExampleOpener({});
        useBundledDocs();
    }

    QString current() const
    {
        return viewer.currentDocumentable() ? viewer.currentDocumentable()->path() : QString();
    }
    // The titles follow the order in which the crumb widgets were added as children, and the tests
    // expect that to run from the root to the page shown.
    QStringList crumbs() const
    {
        QStringList titles;
        for (auto *crumb : viewer.sitemapStack()->findChildren<SitemapView *>())
            titles << crumb->titleLabel()->text();
        return titles;
    }
    // Gives the first crumb with this title, or null when the trail has none, so callers must ask
    // for a title that the current page's trail contains.
    SitemapView *crumb(const QString &title) const
    {
        for (auto *crumb : viewer.sitemapStack()->findChildren<SitemapView *>()) {
            if (crumb->titleLabel()->text() == title)
                return crumb;
        }
        return nullptr;
    }
    // An assertion in a helper leaves the helper and not the test. After a link that is not found
    // the test goes on, and its next check of the current page is likely to fail as well.
    void click(const QString &target)
    {
        ASSERT_TRUE(clickLink(viewer.textView(), target)) << target.toStdString();
    }
    // The tips page reads `markdown`, from a folder of the test's own.
    void useOwnTipsPage(const QByteArray &markdown)
    {
        ASSERT_TRUE(pages.isValid());
        QFile page(pages.filePath(QStringLiteral("tips.md")));
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
        page.write(markdown);
        // Closing writes out the buffered text, so the viewer reads the whole page.
        page.close();
        DocResources::setFolders(pages.path(), resourcesFolder(QStringLiteral("examples")));
    }
    bool backEnabled() const { return viewer.prevHistoryButton()->isEnabled(); }
    bool forwardEnabled() const { return viewer.nextHistoryButton()->isEnabled(); }

    QTemporaryDir pages;
    // Constructed with the fixture, before SetUp runs. Its text view stays empty until show(), so
    // a test can still choose folders, options and the first page.
    DocumentableDocController viewer;
    QList<QUrl> opened;
    QList<QUrl> examples;
};

TEST_F(DocViewerTest, OpensOnTheIndexWithItsCrumbsAndNoHistory)
{
    viewer.show();
    EXPECT_EQ(current(), QStringLiteral("/index"));
    // The index is not the root of the trail: a crumb titled Ulvo stands above it.
    EXPECT_EQ(crumbs(), (QStringList{QStringLiteral("Ulvo"), QStringLiteral("Index")}));
    EXPECT_FALSE(backEnabled());
    EXPECT_FALSE(forwardEnabled());
    EXPECT_TRUE(viewer.textView()->toPlainText().contains(QLatin1String("Compose HTTP requests")));
    grabToScreens(&viewer, QStringLiteral("doc-viewer-index"));
}

TEST_F(DocViewerTest, IndexKeysStandCentredBesideLeftAlignedValues)
{
    viewer.show();
    // Cursor rectangles are meaningful once the page has been laid out at its real width, hence
    // the wait.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    QTextBrowser *view = viewer.textView();
    // Where a table cell's text starts and where its centre lies on screen.
    const auto cellText = [&](int column, const QString &key) -> std::pair<int, int> {
        QTextDocument *document = view->document();
        // Walking the document's blocks also enters table cells, so the key is found without
        // knowing which table holds it.
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            QTextTable *table = QTextCursor(block).currentTable();
            if (!table)
                continue;
            const QTextTableCell cell = table->cellAt(block.position());
            if (cell.column() != 0 || block.text() != key)
                continue;
            // For column 1 the key's row is kept and the first block of the neighbouring cell is
            // measured.
            const QTextBlock wanted =
                column == 0 ? block : table->cellAt(cell.row(), 1).firstCursorPosition().block();
            QTextCursor start(wanted);
            QTextCursor end(wanted);
            end.movePosition(QTextCursor::EndOfBlock);
            const int left = view->cursorRect(start).left();
            // The centre is midway between the cursor's place before the first character and after
            // the last: text from 40 to 60 gives {40, 50}. This holds for text that fits on one
            // line.
            return {left, (left + view->cursorRect(end).left()) / 2};
        }
        ADD_FAILURE() << "no key " << key.toStdString();
        return {0, 0};
    };
    const auto out = cellText(0, QStringLiteral("out"));
    const auto collection = cellText(0, QStringLiteral("collection"));
    // The shorter key has to start further right when both are centred; with left alignment the
    // two starts would be equal. The centres may differ by 2 pixels through rounding.
    EXPECT_GT(out.first, collection.first + 10);
    EXPECT_NEAR(out.second, collection.second, 2);
    EXPECT_EQ(cellText(1, QStringLiteral("out")).first,
              cellText(1, QStringLiteral("collection")).first);
}

TEST_F(DocViewerTest, LinksCrumbsBackAndForward)
{
    viewer.show();
    click(QStringLiteral("ulvo://docs/index/introduction"));
    EXPECT_EQ(current(), QStringLiteral("/index/introduction"));
    EXPECT_EQ(crumbs(), (QStringList{QStringLiteral("Ulvo"), QStringLiteral("Index"),
                                     QStringLiteral("Introduction")}));
    click(QStringLiteral("ulvo://docs/index/encryption"));
    EXPECT_EQ(current(), QStringLiteral("/index/encryption"));

    // Two steps back lead from encryption over introduction to the index, where the way back ends
    // and both pages lie ahead.
    QTest::mouseClick(viewer.prevHistoryButton(), Qt::LeftButton);
    QTest::mouseClick(viewer.prevHistoryButton(), Qt::LeftButton);
    EXPECT_EQ(current(), QStringLiteral("/index"));
    EXPECT_FALSE(backEnabled());
    EXPECT_TRUE(forwardEnabled());
    QTest::mouseClick(viewer.nextHistoryButton(), Qt::LeftButton);
    EXPECT_EQ(current(), QStringLiteral("/index/introduction"));
    QTest::mouseClick(viewer.nextHistoryButton(), Qt::LeftButton);
    EXPECT_EQ(current(), QStringLiteral("/index/encryption"));
    EXPECT_FALSE(forwardEnabled());

    // Following a link after going back drops what lay ahead.
    QTest::mouseClick(viewer.prevHistoryButton(), Qt::LeftButton);
    click(QStringLiteral("ulvo://docs/index/basicuse"));
    EXPECT_EQ(current(), QStringLiteral("/index/basicuse"));
    EXPECT_FALSE(forwardEnabled());
    EXPECT_TRUE(viewer.nextHistory().isEmpty());

    // The crumb of the page shown re-shows it from the top and keeps the way back.
    viewer.textView()->verticalScrollBar()->setValue(
        viewer.textView()->verticalScrollBar()->maximum());
    // Noted before the click, because showing the same page again must not add an entry.
    const auto back = viewer.prevHistory().size();
    QTest::mouseClick(crumb(QStringLiteral("Basic Use")), Qt::LeftButton);
    EXPECT_EQ(current(), QStringLiteral("/index/basicuse"));
    EXPECT_EQ(viewer.prevHistory().size(), back);
    // The view was scrolled to its end beforehand, so 0 shows that the page really started over.
    EXPECT_EQ(viewer.textView()->verticalScrollBar()->value(), 0);
    // Going up by a crumb counts as a visit like following a link, so the way back stays open.
    QTest::mouseClick(crumb(QStringLiteral("Index")), Qt::LeftButton);
    EXPECT_EQ(current(), QStringLiteral("/index"));
    EXPECT_TRUE(backEnabled());

    click(QStringLiteral("ulvo://docs/index/nodes/regex"));
    EXPECT_EQ(current(), QStringLiteral("/index/nodes/regex"));
    // The trail follows the sitemap and not the path: the nodes part of /index/nodes/regex has no
    // crumb of its own.
    EXPECT_EQ(crumbs(), (QStringList{QStringLiteral("Ulvo"), QStringLiteral("Index"),
                                     QStringLiteral("regex")}));
    grabToScreens(&viewer, QStringLiteral("doc-viewer-node-regex"));
}

TEST_F(DocViewerTest, OnlyThePolicysLinksLeadAnywhere)
{
    // The first paragraph holds targets that must do nothing: a local file, a scheme that is not
    // passed on, and a documentation path without a page. The others must reach one of the two
    // openers.
    useOwnTipsPage("[local](file:///etc/passwd) [ftp](ftp://example.org/x) "
                   "[nodes](ulvo://docs/index/nodes)\n\n"
                   "[web](https://example.org/a) [mail](mailto:team@example.org)\n\n"
                   "[example](ulvo://example/?id=get_to_out)\n");
    viewer.setDocumentable(*DocSitemap::shared().page(QStringLiteral("/index/tips")));
    viewer.show();
    ASSERT_EQ(current(), QStringLiteral("/index/tips"));

    for (const QString &ignored :
         {QStringLiteral("file:///etc/passwd"), QStringLiteral("ftp://example.org/x"),
          QStringLiteral("ulvo://docs/index/nodes")}) {
        click(ignored);
        EXPECT_EQ(current(), QStringLiteral("/index/tips")) << ignored.toStdString();
    }
    // Checked before the permitted links are clicked, so whatever the lists hold later comes from
    // those.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(examples.isEmpty());
    EXPECT_FALSE(backEnabled());

    click(QStringLiteral("https://example.org/a"));
    click(QStringLiteral("mailto:team@example.org"));
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.org/a")),
                                   QUrl(QStringLiteral("mailto:team@example.org"))}));
    // An example link goes to its own opener with the query intact, and the page shown stays where
    // it is.
    click(QStringLiteral("ulvo://example/?id=get_to_out"));
    ASSERT_EQ(examples.size(), 1);
    EXPECT_EQ(examples.first().query(), QStringLiteral("id=get_to_out"));
    EXPECT_EQ(current(), QStringLiteral("/index/tips"));
}

TEST_F(DocViewerTest, APageHandedOverBeforeShowingIsTheFirstRenderedAndNotRecordedTwice)
{
    viewer.setDocumentable(*DocSitemap::shared().page(QStringLiteral("/index/tips")));
    viewer.setDocumentable(*DocSitemap::shared().page(QStringLiteral("/index/nodes/client")));
    // Pages given to a hidden viewer are noted but not rendered.
    EXPECT_TRUE(viewer.textView()->toPlainText().isEmpty());
    viewer.show();
    EXPECT_EQ(current(), QStringLiteral("/index/nodes/client"));
    // The one entry is the tips page. The index does not appear, since a page was handed over
    // before the viewer could open on it.
    EXPECT_EQ(viewer.prevHistory().size(), 1);
    EXPECT_TRUE(viewer.textView()->toPlainText().contains(QLatin1String("Load a request")) ||
                viewer.textView()->toPlainText().contains(QLatin1String("Client")));
    QTest::mouseClick(viewer.prevHistoryButton(), Qt::LeftButton);
    EXPECT_EQ(current(), QStringLiteral("/index/tips"));
}

TEST_F(DocViewerTest, CodeShowsAtOnceAndTakesItsColoursOnceKept)
{
    // The cache is shared between viewers, so a page coloured by an earlier test would leave
    // nothing to wait for.
    DocumentableDocController::clearPageCache();
    viewer.setDocumentable(*DocSitemap::shared().page(QStringLiteral("/index/extending")));
    viewer.show();
    // The text is read without waiting, so it must be there before the colouring has finished.
    EXPECT_TRUE(viewer.textView()->toPlainText().contains(QLatin1String("assert(k2x9qa")));
    QTRY_VERIFY(!viewer.isHighlightPending());
    grabToScreens(&viewer, QStringLiteral("doc-viewer-code"));

    // Seen before in this look: coloured at once, without waiting for a worker.
    viewer.setDocumentable(DocSitemap::shared().indexPage());
    viewer.setDocumentable(*DocSitemap::shared().page(QStringLiteral("/index/extending")));
    // No waiting takes place between showing the page and this check, so the colours have to come
    // from what was kept.
    EXPECT_FALSE(viewer.isHighlightPending());
}

// Links read alike on every page and at every text size: regular system type at 14 points in the
// link colour, not underlined, the index's node and example names included.
TEST_F(DocViewerTest, LinksShowInTheViewersOwnStyleAtAnyTextSize)
{
    const auto options = GlobalSettings::shared().options();
    // setString takes the value first and the key second. The cache is emptied after the change so
    // that a page rendered at another size is not shown again.
    options->setString(QStringLiteral("Largest"), QString(globaloptions::kFontSize));
    DocumentableDocController::clearPageCache();
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    // The expected size stays 14 points although the option is at Largest, so a link that grew
    // with the text would fail.
    const QFont expected = Fonts::systemFont(14);
    QStringList seen;
    QTextDocument *index = viewer.textView()->document();
    for (QTextBlock block = index->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            // An anchor may be a mere target with a name and no address; those are not links and
            // are passed over.
            if (!format.isAnchor() || format.anchorHref().isEmpty())
                continue;
            SCOPED_TRACE(it.fragment().text().toStdString());
            seen << format.anchorHref();
            EXPECT_EQ(format.font().pointSizeF(), expected.pointSizeF());
            EXPECT_EQ(format.font().weight(), expected.weight());
            EXPECT_EQ(format.font().family(), expected.family());
            EXPECT_FALSE(format.fontUnderline());
            EXPECT_EQ(format.foreground().color(), NamedColors::color(QStringLiteral("linkColor")));
        }
    }
    // Markdown links of the page's text and the generated tables' keys alike.
    EXPECT_TRUE(seen.contains(QStringLiteral("ulvo://docs/index/introduction")));
    EXPECT_TRUE(seen.contains(QStringLiteral("ulvo://docs/index/nodes/request")));
    EXPECT_TRUE(seen.filter(QStringLiteral("ulvo://example/")).size() > 0);
    grabToScreens(&viewer, QStringLiteral("doc-viewer-index-links-largest"));

    // The option outlives this test, so the size is set to Medium and the pages rendered at
    // Largest are dropped.
    options->setString(QStringLiteral("Medium"), QString(globaloptions::kFontSize));
    DocumentableDocController::clearPageCache();
}

// A code sample sits in a rounded block filled with the editor theme's background, as wide as the
// text, its code 10 points in from the block's left and top edges and flush with its bottom; the
// block follows a change of theme.
TEST_F(DocViewerTest, CodeSamplesSitInRoundedBlocksOfTheEditorThemesBackground)
{
    useOwnTipsPage("Before\n\n<highlight language=\"JSON\">\n{\n  \"id\": 1\n}\n</highlight>\n\n"
                   "After\n");
    const auto options = GlobalSettings::shared().options();
    // The theme is named outright, so the expected colour does not depend on what was set earlier.
    options->setString(EditorTheme::darkEditorTheme().themeName(),
                       QString(globaloptions::kEditorTheme));
    DocumentableDocController::clearPageCache();
    viewer.setDocumentable(*DocSitemap::shared().page(QStringLiteral("/index/tips")));
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    QTRY_VERIFY(!viewer.isHighlightPending());

    QTextBrowser *view = viewer.textView();
    ASSERT_EQ(view->verticalScrollBar()->value(), 0);
    // Finds the first occurrence of the text and gives the cursor's rectangle before it or, with
    // end set, after it. The page is short enough that each text searched for first occurs where
    // it is meant.
    const auto at = [&](const QString &text, bool end = false) {
        QTextCursor found = view->document()->find(text);
        EXPECT_FALSE(found.isNull()) << text.toStdString();
        found.setPosition(end ? found.selectionEnd() : found.selectionStart());
        return QRectF(view->cursorRect(found));
    };
    // The view is not scrolled: the document's coordinates are the viewport's.
    const auto shownBlock = [&] {
        const auto frames = SourceBlock::framesIn(*view->document());
        EXPECT_EQ(frames.size(), 1u);
        return frames.empty() ? std::pair(SourceBlock(QColor()), QRectF()) : frames.front();
    };
    // Takes one picture of the view and returns a reader for it, so a new call is needed after the
    // view changes. Points are in logical units: at a pixel ratio of 2, the point (14, 30) reads
    // the pixel (28, 60).
    const auto pixels = [&] {
        QImage image = view->viewport()->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        image.setDevicePixelRatio(1);
        return
            [image, ratio](QPointF point) { return image.pixelColor((point * ratio).toPoint()); };
    };

    const auto [block, frame] = shownBlock();
    const QColor dark = EditorTheme::darkEditorTheme().backgroundColor();
    EXPECT_EQ(block.backgroundColor(), dark);
    const QRectF before = at(QStringLiteral("Before"));
    EXPECT_NEAR(frame.left(), before.left(), 1);
    // The margin on the right must equal the one on the left: with text starting at 12 in a
    // viewport 740 wide, the block ends at 728.
    EXPECT_NEAR(frame.right(), view->viewport()->width() - before.left(), 1);
    EXPECT_NEAR(at(QStringLiteral("{")).left() - frame.left(), 10, 1);
    EXPECT_NEAR(at(QStringLiteral("{")).top() - frame.top(), 10, 1);
    EXPECT_NEAR(at(QStringLiteral("}"), true).bottom(), frame.bottom(), 1);

    const auto pixel = pixels();
    // The code starts 10 points in, so a sample 4 points from the left or top edge meets plain
    // background and no letter.
    EXPECT_EQ(pixel({frame.left() + 4, frame.center().y()}), dark);
    EXPECT_EQ(pixel({frame.right() - 4, frame.center().y()}), dark);
    EXPECT_EQ(pixel({frame.center().x(), frame.top() + 4}), dark);
    // Rounded: the corners show the page.
    EXPECT_NE(pixel({frame.left() + 0.5, frame.top() + 0.5}), dark);
    EXPECT_NE(pixel({frame.right() - 0.5, frame.bottom() - 0.5}), dark);
    grabToScreens(&viewer, QStringLiteral("doc-viewer-code-block-dark"));

    // The light theme's background is white, not the grey of the output's code blocks.
    options->setString(EditorTheme::lightEditorTheme().themeName(),
                       QString(globaloptions::kEditorTheme));
    // The viewer is told of the change directly, and the block is fetched again afterwards because
    // the first one belongs to the earlier rendering.
    viewer.globalSettingDidChange(QString(globaloptions::kEditorTheme));
    QTRY_VERIFY(!viewer.isHighlightPending());
    const auto [lightBlock, lightFrame] = shownBlock();
    const QColor light = EditorTheme::lightEditorTheme().backgroundColor();
    EXPECT_EQ(lightBlock.backgroundColor(), light);
    EXPECT_EQ(pixels()({lightFrame.left() + 4, lightFrame.center().y()}), light);
    grabToScreens(&viewer, QStringLiteral("doc-viewer-code-block-light"));

    options->setString(QString(), QString(globaloptions::kEditorTheme));
    DocumentableDocController::clearPageCache();
}

TEST_F(DocViewerTest, FontSizeRerendersAndOtherSettingsDoNot)
{
    viewer.setDocumentable(*DocSitemap::shared().page(QStringLiteral("/index/basicuse")));
    viewer.show();
    // A new rendering puts another document into the view, so comparing the pointers tells whether
    // one took place.
    QTextDocument *shown = viewer.textView()->document();
    // No option is really changed here: the key passed in is enough to decide whether the page is
    // rendered again.
    viewer.globalSettingDidChange(QStringLiteral("global.options.wrapLines"));
    EXPECT_EQ(viewer.textView()->document(), shown);
    viewer.textView()->verticalScrollBar()->setValue(
        viewer.textView()->verticalScrollBar()->maximum());
    viewer.globalSettingDidChange(QStringLiteral("global.options.fontSize"));
    EXPECT_NE(viewer.textView()->document(), shown);
    EXPECT_EQ(viewer.textView()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(current(), QStringLiteral("/index/basicuse"));
    // Rendering the page again is not a visit, so the history stays as empty as it was.
    EXPECT_TRUE(viewer.prevHistory().isEmpty());
}

TEST_F(DocViewerTest, ListsAndTablesReadAsWrittenInANarrowViewerAtTheLargestSize)
{
    const auto options = GlobalSettings::shared().options();
    options->setString(QStringLiteral("Largest"), QString(globaloptions::kFontSize));
    DocumentableDocController::clearPageCache();
    // Narrower than the fixture's 760, so that the large type puts the key column under pressure.
    viewer.resize(520, 900);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));

    // No key of the index's tables breaks inside a word ("collectio" over "n").
    QTextDocument *index = viewer.textView()->document();
    QStringList keys;
    for (QTextBlock block = index->begin(); block.isValid(); block = block.next()) {
        QTextTable *table = QTextCursor(block).currentTable();
        if (!table || table->cellAt(block.position()).column() != 0 || block.text().isEmpty())
            continue;
        keys << block.text();
        const QTextLayout *layout = block.layout();
        // The last line ends with the block and has no character after it, so it is left out. For
        // "collection" broken after 9 letters, end is 9 and the characters at 8 and 9 are "o" and
        // "n"; neither is a space, so the check fails.
        for (int line = 0; line + 1 < layout->lineCount(); ++line) {
            const int end = layout->lineAt(line).textStart() + layout->lineAt(line).textLength();
            EXPECT_TRUE(block.text().at(end - 1).isSpace() || block.text().at(end).isSpace())
                << block.text().toStdString();
        }
    }
    EXPECT_TRUE(keys.contains(QStringLiteral("collection")));
    grabToScreens(&viewer, QStringLiteral("doc-viewer-index-largest"));

    // Every item of a numbered list is numbered, and its text follows its mark closely, at the
    // same place in every item.
    viewer.setDocumentable(*DocSitemap::shared().page(QStringLiteral("/index/basicuse")));
    QStringList marks;
    QList<int> textStarts;
    QTextDocument *page = viewer.textView()->document();
    for (QTextBlock block = page->begin(); block.isValid(); block = block.next()) {
        // The mark is ordinary text in front of a tab. In "1." followed by a tab the tab is at 2;
        // positions from 1 to 3 are accepted, which admits marks up to three characters and skips
        // blocks without a tab or starting with one.
        const qsizetype tab = block.text().indexOf(u'\t');
        if (tab < 1 || tab > 3)
            continue;
        marks << block.text().left(tab);
        QTextCursor mark(block);
        QTextCursor text(block);
        // One past the tab is the first character of the item's text: with the tab at 2, that is 3
        // after the start of the block.
        text.setPosition(block.position() + int(tab) + 1);
        EXPECT_LT(viewer.textView()->cursorRect(text).left() -
                      viewer.textView()->cursorRect(mark).left(),
                  60);
        textStarts << viewer.textView()->cursorRect(text).left();
    }
    EXPECT_EQ(marks, QStringList({"1.", "2.", "3.", "4."}));
    // Counts how many items start where the first one does. value(0) gives a default for an empty
    // list, so a page without items fails the count and does not crash.
    EXPECT_EQ(textStarts.count(textStarts.value(0)), 4);
    grabToScreens(&viewer, QStringLiteral("doc-viewer-list"));

    options->setString(QStringLiteral("Medium"), QString(globaloptions::kFontSize));
    DocumentableDocController::clearPageCache();
}

TEST_F(DocViewerTest, FindSelectsMatchesFromTheKeyboard)
{
    viewer.show();
    viewer.activateWindow();
    // Key presses for the find bar depend on focus, which a window has once it is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer));
    viewer.textView()->setFocus();
    QTest::keyClick(viewer.textView(), Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(viewer.findBar()->isVisible());
    QTest::keyClicks(viewer.findBar()->field(), QStringLiteral("websocket"));
    QTRY_COMPARE(viewer.textView()->textCursor().selectedText().toLower(),
                 QStringLiteral("websocket"));
    // Return has to move the selection elsewhere, so the index page must contain the word at least
    // twice.
    const int first = viewer.textView()->textCursor().selectionStart();
    QTest::keyClick(viewer.findBar()->field(), Qt::Key_Return);
    QTRY_VERIFY(viewer.textView()->textCursor().selectionStart() != first);
    QTest::keyClick(viewer.findBar()->field(), Qt::Key_Escape);
    QTRY_VERIFY(!viewer.findBar()->isVisible());
}

// Every call opens another help window, on the asked page or the first one. Each is wholly on
// the screen: a new one in the middle of it, one at a frame kept off the screen brought back,
// and one that would open over another moved down and right of it.
TEST_F(DocViewerTest, EachHelpWindowIsANewOneWhollyOnTheScreen)
{
    // A frame kept from an earlier run or test would decide where the first window opens.
    QSettings().remove(QStringLiteral("ulvo-help"));
    QPointer<HelpWindowController> index = HelpWindowController::showWindow();
    ASSERT_TRUE(index);
    EXPECT_EQ(index->windowTitle(), QStringLiteral("Ulvo Help"));
    EXPECT_EQ(index->docController()->currentDocumentable()->path(), QStringLiteral("/index"));
    grabToScreens(index, QStringLiteral("help-window"));
    const QRect available = index->screen()->availableGeometry();
    const auto onScreen = [&available](HelpWindowController *window) {
        // frameGeometry includes the title bar and borders, so a window whose content fits but
        // whose title bar is cut off does not pass.
        return available.contains(window->frameGeometry());
    };
    EXPECT_TRUE(onScreen(index));

    QPointer<HelpWindowController> contact =
        HelpWindowController::showWindow(QStringLiteral("/index/contact"));
    ASSERT_TRUE(contact);
    EXPECT_NE(contact, index);
    EXPECT_EQ(HelpWindowController::current(), contact);
    EXPECT_EQ(contact->docController()->currentDocumentable()->path(),
              QStringLiteral("/index/contact"));
    // Asking for another page must not lead the first window away from its own.
    EXPECT_EQ(index->docController()->currentDocumentable()->path(), QStringLiteral("/index"));
    EXPECT_NE(contact->docController(), index->docController());
    EXPECT_TRUE(onScreen(contact));
    EXPECT_NE(contact->frameGeometry().topLeft(), index->frameGeometry().topLeft());

    // The last one closed keeps its frame, here partly past the screen's bottom right corner.
    index->close();
    // With a free area of 1920 by 1040 at (0, 0) this is the point (1819, 989), which leaves most
    // of the 640 by 520 window off the screen.
    contact->setGeometry(available.right() - 100, available.bottom() - 50, 640, 520);
    contact->close();
    // Waits until both windows are destroyed, so that the next one is placed by the kept frame and
    // not by a neighbour.
    QTRY_VERIFY(!index && !contact);
    QPointer<HelpWindowController> reopened = HelpWindowController::showWindow();
    EXPECT_TRUE(onScreen(reopened));
    // The window is moved back, not shrunk, which needs a screen with room for this size and the
    // window's borders.
    EXPECT_EQ(reopened->size(), QSize(640, 520));
    // At the screen's edge the next one starts again from the top left corner.
    QPointer<HelpWindowController> next = HelpWindowController::showWindow();
    EXPECT_TRUE(onScreen(next));
    EXPECT_NE(next->frameGeometry().topLeft(), reopened->frameGeometry().topLeft());
    reopened->close();
    next->close();
    QTRY_VERIFY(!reopened && !next);
}

} // namespace
} // namespace ulvo::test
