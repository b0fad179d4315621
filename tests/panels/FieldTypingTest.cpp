// Brackets typed into the panel kit's text fields, a key at a time: what the field stores is what
// was typed, with no closer doubled by the pairing of the field editor.
#include "panels/RowEditTextField.h"
#include "panels/UIPropertyHelper.h"
#include "panels/UlvoTextField.h"
#include "records/OptionHolder.h"

#include "editor/ui/FieldEditorView.h"

#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace ulvo;

namespace {

// One key serves both sides: the field is bound to it, and the holder is read back under it after
// typing.
const QString urlKey = QStringLiteral("request.options.url");

// Each text has at least one opener whose closer is typed by hand as well: in `$.a[*].b` the `]`
// typed after `[*` must land once, not as `]]`.
const char *const typedTexts[] = {
    "{{env.baseUrl}}/echo",
    R"({"a": 1})",
    "$.a[*].b",
    "query Q($id: ID!) { user(id: $id) { name } }",
};

TEST(FieldTyping, AVariableFieldStoresWhatWasTyped)
{
    auto holder = std::make_shared<OptionHolder>();
    UIPropertyHelper binder(holder);
    QWidget window;
    UlvoTextField *field = binder.textField(urlKey, true, {OptionFlag::variable}, {});
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(field);
    window.resize(480, 60);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    for (const char *text : typedTexts) {
        const QString typed = QString::fromUtf8(text);
        // One field and one holder serve all the texts, so the field is emptied first and a text
        // isn't added to the one before it.
        field->setText(QString());
        // The click opens the field editor, and the keys go to that editor rather than to the
        // field itself.
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(10, field->height() / 2));
        FieldEditorView *editor = field->fieldEditor();
        ASSERT_TRUE(editor);
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        EXPECT_EQ(holder->stringValue(urlKey), typed);
        EXPECT_EQ(field->text(), typed);
    }
}

TEST(FieldTyping, ACollectionCellWithCompletionStoresWhatWasTyped)
{
    for (const char *text : typedTexts) {
        const QString typed = QString::fromUtf8(text);
        // A fresh cell for each text starts empty, so nothing has to be cleared here.
        RowEditTextField cell({OptionFlag::variable});
        cell.setCompletionSources({});
        // Without pairing the comparison below would hold trivially, so the test stops if pairing
        // is off.
        ASSERT_TRUE(cell.autoPair());
        cell.show();
        cell.setFocus();
        QTest::keyClicks(&cell, typed);
        EXPECT_EQ(cell.text(), typed);
    }
}

} // namespace
