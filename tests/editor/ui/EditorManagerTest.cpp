#include "editor/ui/EditorManager.h"

#include "editor/HighlightServiceManager.h"
#include "editor/ui/EditorRuler.h"
#include "editor/ui/EditorView.h"
#include "graph/Notifications.h"
#include "records/GlobalSettings.h"
#include "tests/support/ScreenGrab.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using namespace ulvo;

namespace {

QColor colourAt(const QTextDocument &document, int position)
{
    const QTextBlock block = document.findBlock(position);
    const int column = position - block.position();
    QColor colour;
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        if (range.start <= column && column < range.start + range.length &&
            range.format.hasProperty(QTextFormat::ForegroundBrush))
            colour = range.format.foreground().color();
    }
    return colour;
}

QColor hex(const char *text)
{
    return EditorTheme::colorFromHex(QString::fromLatin1(text));
}

// An editor with its ruler, highlighted by the real service.
struct EditorWithRuler
{
    EditorWithRuler()
    {
        GlobalSettings::shared().options()->setString(QStringLiteral("Default dark theme"),
                                                      globaloptions::kEditorTheme);
        view = EditorView::makeCodeEditorView(&window);
        manager = new EditorManager(DocumentLang::JSON, view);
        manager->highlighter().setServiceProvider(
            [service = service] { return service->service(); });
        ruler = new EditorRuler(view, &window);
        manager->setRuler(ruler);
        auto *layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(ruler);
        layout->addWidget(view);
        window.resize(640, 360);
    }

    std::shared_ptr<HighlightServiceManager> service =
        std::make_shared<HighlightServiceManager>(QStringLiteral(ULVO_HIGHLIGHTER_EXECUTABLE));
    QWidget window;
    EditorView *view = nullptr;
    EditorManager *manager = nullptr;
    EditorRuler *ruler = nullptr;
};

const QString sample = QStringLiteral(R"({
  "name": "Ulvo",
  "count": 42,
  "url": "{{env.host}}/items",
  "tags": ["a", "b"],
  "nested": {"ok": true, "none": null}
}
)");

TEST(EditorManager, TheServiceColoursTheTextAndTheFullEditorIsGrabbed)
{
    EditorWithRuler editor;
    editor.window.show();
    editor.view->setPlainText(sample);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return colourAt(*editor.view->document(), sample.indexOf(u'4')).isValid(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.manager->highlighter().hasPendingRequests(); },
                                20000));
    const QTextDocument &document = *editor.view->document();
    EXPECT_EQ(colourAt(document, sample.indexOf(QStringLiteral("\"name\""))), hex("#f8c555"))
        << "property";
    EXPECT_EQ(colourAt(document, sample.indexOf(u'4')), hex("#f08d49")) << "number";
    EXPECT_EQ(colourAt(document, sample.indexOf(QStringLiteral("\"Ulvo\""))), hex("#7ec699"))
        << "string";
    EXPECT_EQ(colourAt(document, sample.indexOf(QStringLiteral("{{env"))), QColor(Qt::white))
        << "the variable's pill text";
    EXPECT_FALSE(colourAt(document, 1).isValid()) << "the line feed after the brace";

    editor.view->restoreCursor(sample.indexOf(u'['), true);
    editor.view->highlightMatchingBraces();
    const QString path = test::grabToScreens(&editor.window, QStringLiteral("editor-full-dark"));
    EXPECT_FALSE(path.isEmpty());
}

TEST(EditorManager, ThemeChangesRecolourAndWrappingFollowsTheSwitch)
{
    EditorWithRuler editor;
    editor.window.show();
    editor.view->setPlainText(sample);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return colourAt(*editor.view->document(), sample.indexOf(u'4')).isValid(); }, 20000));

    GlobalSettings::shared().options()->setString(QStringLiteral("Ulvo"),
                                                  globaloptions::kEditorTheme);
    emit Notifications::shared().interfaceThemeChanged();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return colourAt(*editor.view->document(), sample.indexOf(u'4')) == hex("#e2777a"); },
        20000));
    EXPECT_EQ(editor.view->palette().color(QPalette::Base), hex("#282237"));
    test::grabToScreens(&editor.window, QStringLiteral("editor-full-ulvo"));

    editor.manager->setWrapping(false);
    EXPECT_EQ(editor.view->lineWrapMode(), QPlainTextEdit::NoWrap);
    editor.manager->setWrapping(true);
    EXPECT_EQ(editor.view->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    GlobalSettings::shared().options()->setString(QStringLiteral("Default dark theme"),
                                                  globaloptions::kEditorTheme);
}

// Where the second line of the wrapped first line starts, as laid out for display.
qreal continuationX(EditorView *view)
{
    const QTextBlock block = view->document()->firstBlock();
    if (!QTest::qWaitFor([&] { return block.layout()->lineCount() > 1; }, 2000))
        return -1;
    (void)view->blockRect(block);
    return block.layout()->lineAt(1).x();
}

void announceIndentWrappedLines(bool on)
{
    GlobalSettings::shared().options()->setBool(on, globaloptions::kIndentWrappedLines);
    emit Notifications::shared().globalSettingChanged(globaloptions::kIndentWrappedLines);
}

TEST(EditorManager, WrappedLinesContinueUnderTheirIndentWhileTheSettingIsOn)
{
    announceIndentWrappedLines(true);
    EditorWithRuler editor;
    editor.window.resize(300, 200);
    editor.window.show();
    editor.view->setPlainText(QStringLiteral("    \"long\": \"") + QString(80, u'x') +
                              QStringLiteral("\""));
    const QTextBlock block = editor.view->document()->firstBlock();
    const qreal margin = editor.view->document()->documentMargin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return block.layout()->lineCount() > 1; }, 2000));
    const qreal indentX = block.layout()->lineAt(0).cursorToX(4);
    EXPECT_TRUE(editor.manager->shouldIndent());
    EXPECT_NEAR(continuationX(editor.view), indentX + codeCharacterWidth(), 1.0);
    test::grabToScreens(&editor.window, QStringLiteral("editor-wrapped"));

    // The setting is followed live, in the text already shown.
    announceIndentWrappedLines(false);
    EXPECT_FALSE(editor.manager->shouldIndent());
    EXPECT_NEAR(continuationX(editor.view), margin, 1.0);
    test::grabToScreens(&editor.window, QStringLiteral("editor-wrapped-unindented"));
    announceIndentWrappedLines(true);
    EXPECT_NEAR(continuationX(editor.view), indentX + codeCharacterWidth(), 1.0);

    // A host that chose for its editor keeps its choice.
    editor.manager->setShouldIndent(false);
    EXPECT_NEAR(continuationX(editor.view), margin, 1.0);
    announceIndentWrappedLines(true);
    EXPECT_FALSE(editor.manager->shouldIndent());
    EXPECT_NEAR(continuationX(editor.view), margin, 1.0);

    // A manager made while the setting is off starts without the indent.
    announceIndentWrappedLines(false);
    EditorWithRuler off;
    off.window.resize(300, 200);
    off.window.show();
    off.view->setPlainText(editor.view->text());
    EXPECT_NEAR(continuationX(off.view), margin, 1.0);
    announceIndentWrappedLines(true);
    EXPECT_NEAR(continuationX(off.view), indentX + codeCharacterWidth(), 1.0);
}

} // namespace
