#include "OutputFixture.h"

#include "editor/EditorTheme.h"
#include "output/viewer/OutputBlocks.h"
#include "output/viewer/OutputTextView.h"
#include "output/viewer/PreviewController.h"
#include "panels/Labels.h"
#include "platform/theme/NamedColors.h"
#include "records/CollectionPayload.h"
#include "records/FormPayload.h"
#include "tests/support/Readability.h"
#include "tests/support/ScreenGrab.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace ulvo;
using namespace ulvo::test;

namespace {

// The faintest named colour printed (the "No values" placeholder's) keeps about 1.9 on either
// background; black on a dark theme's measures about 1.2 and white on white 1.
constexpr double readable = 1.8;

// Every printed piece of text that is drawn less readable than that, with its contrast: text
// without a colour of its own is drawn in the view's text colour.
QStringList unreadableText(const TextViewOutputController &viewer)
{
    const QPalette palette = viewer.textView()->palette();
    const QColor background = palette.color(QPalette::Base);
    QStringList unreadable;
    const QTextDocument *document = viewer.textStorage()->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.text().trimmed().isEmpty())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const QColor colour = format.hasProperty(QTextFormat::ForegroundBrush)
                                      ? format.foreground().color()
                                      : palette.color(QPalette::Text);
            const double ratio = contrast(colour, background);
            if (ratio < readable)
                unreadable << QStringLiteral("\"%1\" %2 on %3: %4")
                                  .arg(fragment.text().left(30), colour.name(QColor::HexArgb),
                                       background.name())
                                  .arg(ratio, 0, 'f', 2);
        }
    }
    return unreadable;
}

std::shared_ptr<const PayloadType> headerTable()
{
    QvCollection rows;
    rows.elements.append(std::make_shared<QvCollectionElement>(QStringLiteral("Content-Type"),
                                                               QStringLiteral("application/json"),
                                                               QStringLiteral("from the server")));
    rows.elements.append(std::make_shared<QvCollectionElement>(
        QStringLiteral("Set-Cookie"), QStringLiteral("id=7; Path=/"), QString()));
    return std::make_shared<CollectionPayload>(rows);
}

std::shared_ptr<const PayloadType> formWithHeading()
{
    Form form;
    form.formValues.append(FormElement{QStringLiteral("name"), QStringLiteral("ulvo")});
    return std::make_shared<FormPayload>(form);
}

// One of everything the output prints in named colours, and a plain body.
void printEverything(TextViewOutputController &viewer, const std::shared_ptr<Port> &port,
                     const std::shared_ptr<Node> &source)
{
    viewer.printMessage(
        document(DocumentLang::MarkDown,
                 QStringLiteral("# Summary\n\n## Details\n\nAll *good* and **bold**, `code` and "
                                "[a link](https://example.test).\n\n> quoted\n\n- an item\n")),
        port, nullptr);
    viewer.printMessage(headerTable(), port, nullptr);
    viewer.printMessage(formWithHeading(), port, nullptr);
    viewer.printMessage(std::make_shared<CollectionPayload>(QvCollection{}), port, nullptr);
    viewer.printMessage(document(DocumentLang::Text, QStringLiteral("a plain body\nof two lines")),
                        port, nullptr);
    viewer.printIssue(QStringLiteral("Response was slow"), ErrorLevel::Warning, source);
}

} // namespace

// The output takes its editor theme's background, whatever the desktop's appearance: tables,
// headings, "No values", markdown, headers, notices and plain bodies must read on it, also
// after the theme is switched to the other kind, for what was printed before the switch and
// for what was still being rendered when it came.
TEST(OutputThemeTest, PrintedTextReadsOnTheThemeOfEitherKindAndAfterASwitch)
{
    const NamedColors::Appearance desktopBefore = NamedColors::appearance();
    const struct
    {
        const char *name;
        EditorTheme theme;
        NamedColors::Appearance desktop;
        EditorTheme switchedTo;
    } rows[] = {
        {"dark-theme-on-light-desktop", EditorTheme::darkEditorTheme(),
         NamedColors::Appearance::Light, EditorTheme::lightEditorTheme()},
        {"light-theme-on-dark-desktop", EditorTheme::lightEditorTheme(),
         NamedColors::Appearance::Dark, EditorTheme::darkEditorTheme()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        NamedColors::setAppearance(row.desktop);
        TextViewOutputController viewer;
        viewer.applyTheme(row.theme);
        viewer.resize(760, 900);
        viewer.show();
        auto source = Node::make<PostingNode>(NodeType::Document, PortType::Body, nullptr);
        source->setId(QStringLiteral("abc123"));
        viewer.runWillStart();
        printEverything(viewer, source->output(), source);
        QTRY_VERIFY(!viewer.isPrinting());
        ASSERT_TRUE(viewer.textStorage()
                        ->text(0, viewer.textStorage()->length())
                        .contains(QStringLiteral("No values")));
        EXPECT_EQ(unreadableText(viewer), QStringList());
        grabToScreens(&viewer, QStringLiteral("output-theme-") + QLatin1String(row.name));

        // Printed again just before the switch: rendered for the old theme, it goes in after.
        printEverything(viewer, source->output(), source);
        viewer.applyTheme(row.switchedTo);
        QTRY_VERIFY(!viewer.isPrinting() && !viewer.isRecolouring());
        EXPECT_EQ(unreadableText(viewer), QStringList());
        grabToScreens(&viewer, QStringLiteral("output-theme-") + QLatin1String(row.name) +
                                   QStringLiteral("-switched"));
    }
    NamedColors::setAppearance(desktopBefore);
}

// Recolouring a long text after a switch goes a bounded slice at a time, each one ending where
// the next goes on, and the slices together leave every named colour right.
TEST(OutputThemeTest, NamedColoursAreResolvedAgainInSlices)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat named;
    NamedColors::setForeground(named, QStringLiteral("labelColor"), NamedColors::Appearance::Light);
    QTextCharFormat plain;
    for (int i = 0; i < 1000; ++i) {
        cursor.insertText(QStringLiteral("key: "), named);
        cursor.insertText(QStringLiteral("value\n"), plain);
    }
    const int end = document.characterCount() - 1;
    const QColor dark =
        NamedColors::color(QStringLiteral("labelColor"), NamedColors::Appearance::Dark);

    NamedColorChanges changes{NamedColors::Appearance::Dark};
    int from = 0;
    int slices = 0;
    while (from < end) {
        // An expired deadline still moves on, by a paragraph.
        const int next = resolveNamedColors(&document, from, changes, QDeadlineTimer(0));
        ASSERT_GT(next, from);
        from = next;
        ++slices;
    }
    EXPECT_GT(slices, 1);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (it.fragment().text().startsWith(QLatin1String("key")))
                ASSERT_EQ(format.foreground().color(), dark) << block.blockNumber();
            else
                ASSERT_FALSE(format.hasProperty(QTextFormat::ForegroundBrush));
        }
    }
}

// The preview lies over the output: its bar and the line said in place of the page take the
// output theme's colours, and take them again when the theme changes while it is open.
TEST(OutputThemeTest, ThePreviewReadsOnTheThemeItLiesIn)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto payload = htmlBody(folder, QStringLiteral("https://example.test/index.html"));

    const NamedColors::Appearance desktopBefore = NamedColors::appearance();
    NamedColors::setAppearance(NamedColors::Appearance::Light);
    TextViewOutputController viewer;
    viewer.applyTheme(EditorTheme::darkEditorTheme());
    viewer.resize(700, 300);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    viewer.openPreview(*payload->preview());
    PreviewController *preview = viewer.previewController();
    ASSERT_TRUE(preview);
    QTRY_VERIFY(preview->view()->graphicsEffect() == nullptr);
    for (const EditorTheme &theme :
         {EditorTheme::darkEditorTheme(), EditorTheme::lightEditorTheme()}) {
        SCOPED_TRACE(theme.themeName().toStdString());
        viewer.applyTheme(theme);
        const QImage shown = preview->view()->grab().toImage();
        EXPECT_EQ(shown.pixelColor(2, shown.height() - 3).name(), theme.backgroundColor().name());
        for (const QWidget *line : std::initializer_list<const QWidget *>{
                 preview->infoLabel(), preview->messageLabel()}) {
            const QRect area(line->mapTo(preview->view(), QPoint(0, 0)), line->size());
            EXPECT_GT(strongestContrast(shown, area, theme.backgroundColor()), 3.0)
                << line->objectName().toStdString();
        }
        grabToScreens(&viewer, QStringLiteral("output-preview-") +
                                   theme.themeName().toLower().replace(u' ', u'-'));
    }
    NamedColors::setAppearance(desktopBefore);
}
