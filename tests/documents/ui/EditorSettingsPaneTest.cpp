#include "documents/ui/UlvoEditorSettingsController.h"
#include "tests/documents/ui/SettingsPaneTestSupport.h"

#include <QLabel>

namespace ulvo::test {
namespace {

using namespace globaloptions;

class EditorSettingsPaneTest : public SettingsPaneTest
{
protected:
    OptionHolderButton *box(QWidget *pane, const QString &key)
    {
        return pane->findChild<OptionHolderButton *>(key);
    }
};

TEST_F(EditorSettingsPaneTest, EveryCheckBoxWritesItsKeyAnnouncesItAndSurvivesAReload)
{
    auto pane = makePane<UlvoEditorSettingsController>();
    grabToScreens(pane.get(), QStringLiteral("preferences-editor-pane"));
    const std::pair<QString, QString> rows[] = {
        {kEditorEnableAdditionalFormats, "1"},
        {kEditorAlwaysOpenMaximized, "1"},
        {kEditorHighlightMatchingBraces, "0"},
        {kUsesSpaces, "0"},
        {kIndentWrappedLines, "0"},
    };
    for (const auto &[key, stored] : rows) {
        SCOPED_TRACE(key.toStdString());
        announced.clear();
        click(box(pane.get(), key));
        EXPECT_EQ(memoryValue(key), stored);
        EXPECT_EQ(fileValue(key), stored);
        EXPECT_EQ(announcedKeys(), QStringList{key});
    }
    auto reloaded = makePane<UlvoEditorSettingsController>();
    for (const auto &[key, stored] : rows)
        EXPECT_EQ(box(reloaded.get(), key)->isChecked(), stored == QLatin1String("1"))
            << key.toStdString();
}

TEST_F(EditorSettingsPaneTest, SpaceWidthTakesZeroToTenAndRefusesTheRestWithAReason)
{
    auto pane = makePane<UlvoEditorSettingsController>();
    QLineEdit *field = pane->spaceWidthField();
    ASSERT_EQ(field->text(), QStringLiteral("4"));
    QLabel *note = pane->spaceWidthNote();

    // Cleared: the empty text is stored (editors read it as 4) and announced.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(memoryValue(kIndentSize), QString());
    EXPECT_EQ(announcedKeys().constLast(), kIndentSize);

    struct Row
    {
        const char *name;
        QChar key;
        QString text;
        bool refused;
    };
    const Row rows[] = {
        {"first digit", u'1', "1", false}, {"eleven is beyond ten", u'1', "1", true},
        {"a letter", u'x', "1", true},     {"a sign", u'-', "1", true},
        {"ten", u'0', "10", false},        {"a hundred", u'0', "10", true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QTest::keyClicks(field, QString(row.key));
        EXPECT_EQ(field->text(), row.text);
        EXPECT_EQ(memoryValue(kIndentSize), row.text);
        EXPECT_EQ(note->isVisible(), row.refused);
        if (row.refused) {
            EXPECT_EQ(note->text(),
                      QStringLiteral("The space width is a whole number from 0 to 10."));
        }
    }
    grabToScreens(pane.get(), QStringLiteral("preferences-editor-space-width-refused"));

    // The edit ends: the file holds what the field shows, and a new pane shows it.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(fileValue(kIndentSize), QStringLiteral("10"));
    EXPECT_FALSE(pane->hasUnsavedTyping());
    EXPECT_EQ(makePane<UlvoEditorSettingsController>()->spaceWidthField()->text(),
              QStringLiteral("10"));
}

TEST_F(EditorSettingsPaneTest, TypingIsWrittenWhenItPausesEndsOrThePaneCloses)
{
    auto pane = makePane<UlvoEditorSettingsController>();
    QLineEdit *field = pane->spaceWidthField();
    field->setFocus();
    field->selectAll();

    // Each keystroke is in effect and announced at once; the file follows when typing pauses.
    QTest::keyClicks(field, QStringLiteral("8"));
    EXPECT_EQ(memoryValue(kIndentSize), QStringLiteral("8"));
    EXPECT_EQ(announcedKeys().constLast(), kIndentSize);
    QTRY_COMPARE(fileValue(kIndentSize), std::optional<QString>(QStringLiteral("8")));

    // Hiding the pane (another pane, or the window closing) writes what is still pending.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, QStringLiteral("2"));
    ASSERT_TRUE(pane->hasUnsavedTyping());
    pane->hide();
    EXPECT_EQ(fileValue(kIndentSize), QStringLiteral("2"));

    // So does the pane going away.
    pane->show();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, QStringLiteral("6"));
    pane.reset();
    EXPECT_EQ(fileValue(kIndentSize), QStringLiteral("6"));
}

TEST_F(EditorSettingsPaneTest, SpaceWidthShowsOnlyWhileIndentingWithSpaces)
{
    writeSettings({{kUsesSpaces, "0"}, {kIndentSize, "3"}});
    auto pane = makePane<UlvoEditorSettingsController>();
    QLineEdit *field = pane->spaceWidthField();
    EXPECT_FALSE(field->isVisible());

    click(box(pane.get(), kUsesSpaces));
    EXPECT_TRUE(field->isVisible());
    EXPECT_EQ(field->text(), QStringLiteral("3"));
    EXPECT_EQ(fileValue(kUsesSpaces), QStringLiteral("1"));

    click(box(pane.get(), kUsesSpaces));
    EXPECT_FALSE(field->isVisible());
    EXPECT_EQ(fileValue(kUsesSpaces), QStringLiteral("0"));
}

} // namespace
} // namespace ulvo::test
